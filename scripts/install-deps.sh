#!/usr/bin/env bash
# Installs every Debian 12 package mirel needs to build, test, benchmark and run.
# Idempotent: when everything is present it only asks dpkg and returns.
# Works as root or through sudo.
#   --bench   also the peer programs only the benchmarks run (glabels)
set -euo pipefail

bench=0
for arg in "$@"; do
    case "$arg" in
        --bench) bench=1 ;;
        *) echo "install-deps: unknown option $arg (known: --bench)" >&2; exit 2 ;;
    esac
done

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git python3
    clang libclang-rt-14-dev clang-format clang-tidy
    # Qt 6: Core, Gui, Widgets, Sql (+ drivers), PrintSupport, Test, Svg
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
    # the verification service mirel-verify: Qt HttpServer (its CMake package
    # needs Qt WebSockets' too)
    qt6-httpserver-dev qt6-websockets-dev
    libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libqt6sql6-mysql
    # the code store's bulk writes use the SQLite C API on the QSQLITE handle
    libsqlite3-dev
    # a code store on a PostgreSQL server sends its bulk rows with COPY (libpq)
    libpq-dev
    # pictures in templates
    libjpeg62-turbo-dev
    # PNG pages are deflated through zlib
    zlib1g-dev
    # print jobs go to CUPS through libcups and are followed to their end
    libcups2-dev
    # QR Code and Data Matrix symbols are encoded by libzint (the package's
    # dependency on libzint2.11 comes from dpkg-shlibdeps)
    libzint-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    libzxing-dev zint
    sqlite3 poppler-utils xvfb xauth
    # the print tests start their own CUPS scheduler with a cups-pdf queue;
    # zbar reads the printed barcodes beside zxing-cpp
    cups cups-client printer-driver-cups-pdf zbar-tools
    # plain PDFs are rasterised by Ghostscript as well as poppler in the scan tests
    ghostscript
    # a private PostgreSQL server for the external-table tests and benchmarks
    # (scripts/pg-server.sh)
    postgresql
    # bench/texttools.sh: GNU time for peak memory (split, paste, seq are coreutils)
    time
    # fonts: metric-compatible Arial / Courier New / Times New Roman, and a CJK face for 宋体
    fonts-liberation2 fonts-noto-cjk
    # Qt's own dialogs and buttons in Chinese (qtbase_zh_CN.qm)
    qt6-translations-l10n
    # the guide, Help.chm and the template folder open through xdg-open
    xdg-utils
    # the page setup's stock label sheets: glabels' product template files
    # (read as data at run time; the tests read the real files)
    glabels-data
    # install and package: make deb (cpack runs dpkg-shlibdeps and file), and
    # the checks of the installed files (desktop-file-validate, appstreamcli,
    # man -l, the shell completion)
    dpkg-dev file desktop-file-utils appstream man-db bash-completion
    # the verification service's page is loaded by headless Chromium in its tests
    chromium
    # the package is checked with lintian (tests/install/deb_test.sh); the
    # template file type is registered with shared-mime-info
    lintian shared-mime-info
)
if [ "$bench" -eq 1 ]; then
    packages+=(
        # bench/print.sh: glabels-3-batch prints the same labels beside mirel-cli
        glabels
        # bench/verify.sh: wrk drives mirel-verify over loopback
        wrk
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
