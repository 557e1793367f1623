#!/usr/bin/env bash
# The Debian package as `make deb` builds it: every installed file under /usr,
# nothing else, and the runtime packages a fresh Debian 12 needs as its
# dependencies.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/mirel_"$version"_*.deb)

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/files.txt"
sort >"$work/expected.txt" <<'FILES'
./usr/bin/mirel
./usr/bin/mirel-cli
./usr/share/applications/mirel.desktop
./usr/share/bash-completion/completions/mirel-cli
./usr/share/icons/hicolor/scalable/apps/mirel.svg
./usr/share/man/man1/mirel-cli.1
./usr/share/man/man1/mirel.1
./usr/share/man/zh_CN/man1/mirel.1
./usr/share/metainfo/mirel.metainfo.xml
./usr/share/mirel/help/index.html
./usr/share/mirel/模板/infoNO.frf
./usr/share/mirel/模板/卷标60x40.frf
FILES
diff -u "$work/expected.txt" "$work/files.txt" >&2 || fail "the package holds other files than the install"
dpkg-deb -c "$deb" | grep ' ./usr/bin/mirel$' | grep -q '^-rwxr-xr-x root/root' || fail "bin/mirel is not root's executable"

[ "$(dpkg-deb -f "$deb" Package)" = mirel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6printsupport6 libqt6sql6 libqt6sql6-sqlite qt6-qpa-plugins libqt6svg6 \
    qt6-translations-l10n fonts-noto-cjk xdg-utils libjpeg62-turbo; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$needed\( \|$\)" || fail "Depends lacks $needed: $depends"
done
echo "deb_test: $(basename "$deb") holds the install and depends on the runtime packages"
