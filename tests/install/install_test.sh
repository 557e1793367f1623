#!/usr/bin/env bash
# An install into a temporary prefix, as `make install PREFIX=...` does it, and
# the installed programs run from there the way a user runs them: files where
# the desktop looks for them and valid for its tools, man pages that render,
# --help and --version without a display, a shipped template printed by
# mirel-cli, and mirel's first start copying the shipped templates into the
# user's folder - never into the prefix, which root could write to.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'kill "${gui:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/mirel bin/mirel-cli bin/mirel-verify libexec/mirel/mirel-cli lib/systemd/system/mirel-verify.service share/mirel/模板/infoNO.frf share/mirel/模板/卷标60x40.frf \
    share/mirel/模板/infoNO手机查询.frf share/mirel/模板/卷标60x40手机查询.frf \
    share/mirel/help/index.html share/applications/mirel.desktop share/metainfo/mirel.metainfo.xml \
    share/icons/hicolor/scalable/apps/mirel.svg share/man/man1/mirel.1.gz share/man/man1/mirel-cli.1.gz \
    share/man/man1/mirel-verify.1.gz \
    share/man/zh_CN/man1/mirel.1.gz share/bash-completion/completions/mirel-cli share/doc/mirel/copyright \
    share/doc/mirel/changelog.gz share/mime/packages/mirel.xml; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done

desktop-file-validate "$prefix/share/applications/mirel.desktop" || fail "desktop-file-validate refuses mirel.desktop"
grep -qx 'Exec=mirel %f' "$prefix/share/applications/mirel.desktop" || fail "the menu entry does not start mirel"
for size in 16 24 32 48 64 128 256; do
    file "$prefix/share/icons/hicolor/${size}x$size/apps/mirel.png" | grep -q "PNG image data, $size x $size" ||
        fail "no $size px icon"
done
# The file types: shared-mime-info knows .frf and .frp by the installed
# definition, and the desktop opens both with mirel.
update-mime-database "$prefix/share/mime" || fail "update-mime-database refuses mirel.xml"
grep -qx 'application/x-mirel-template:\*\.frf' "$prefix/share/mime/globs" || fail "no MIME type for .frf"
grep -qx 'application/x-mirel-prepared-report:\*\.frp' "$prefix/share/mime/globs" || fail "no MIME type for .frp"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database refuses mirel.desktop"
for type in application/x-mirel-template application/x-mirel-prepared-report; do
    grep -q "^$type=.*mirel.desktop" "$prefix/share/applications/mimeinfo.cache" || fail "mirel does not open $type"
done
appstreamcli validate --no-net "$prefix/share/metainfo/mirel.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
    fail "appstreamcli refuses mirel.metainfo.xml: $(cat "$work/appstream.txt")"

# The English pages in man1, the Chinese one where man looks for it in a
# Chinese locale.
for page in man1/mirel man1/mirel-cli man1/mirel-verify zh_CN/man1/mirel; do
    name=${page//\//-}
    LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/$page.1.gz" >"$work/$name.txt" 2>"$work/$name.err" ||
        fail "man -l $page.1 failed"
    [ ! -s "$work/$name.err" ] || fail "man -l $page.1 warns: $(cat "$work/$name.err")"
done
grep -q '名称' "$work/zh_CN-man1-mirel.txt" || fail "zh_CN/man1/mirel.1 renders without its sections"
grep -q 'SYNOPSIS' "$work/man1-mirel.txt" || fail "man1/mirel.1 renders without its sections"
grep -q 'EXIT STATUS' "$work/man1-mirel-cli.txt" || fail "mirel-cli.1 renders without its sections"
grep -q 'codes verify' "$work/man1-mirel-cli.txt" || fail "mirel-cli.1 lacks its commands"
grep -q 'rate-limit' "$work/man1-mirel-verify.txt" || fail "mirel-verify.1 lacks its options"
# The service's unit as systemd reads it (its program where the unit says it
# is only in the package, so that one complaint is expected).
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$prefix/lib/systemd/system/mirel-verify.service" 2>&1 |
        grep -v -e '/usr/bin/mirel-verify is not executable' -e "man mirel-verify(1)" >"$work/unit.txt" || true
    [ ! -s "$work/unit.txt" ] || fail "systemd-analyze refuses mirel-verify.service: $(cat "$work/unit.txt")"
fi

# The programs as a user starts them: no MIREL_HOME, a home of their own, no
# display for the terminal answers.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
unset MIREL_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
home=$XDG_DATA_HOME/mirel

[ "$("$prefix/bin/mirel" --version)" = "mirel $version" ] || fail "mirel --version"
"$prefix/bin/mirel" --help | grep -q '^用法：mirel' || fail "mirel --help"
[ "$("$prefix/bin/mirel-cli" --version)" = "mirel-cli $version" ] || fail "mirel-cli --version"
[ "$("$prefix/bin/mirel-verify" --version)" = "mirel-verify $version" ] || fail "mirel-verify --version"
# mirel takes one file, a template or a prepared report; anything else is a
# wrong command line, said before any window opens.
for wrong in "notes.txt" "a.frf b.frf" "--frobnicate"; do
    # shellcheck disable=SC2086
    if QT_QPA_PLATFORM=offscreen "$prefix/bin/mirel" $wrong >/dev/null 2>"$work/wrong.err"; then
        fail "mirel $wrong started"
    else
        rc=$?
    fi
    [ "$rc" = 2 ] && grep -q '^mirel: ' "$work/wrong.err" || fail "mirel $wrong: exit $rc, $(cat "$work/wrong.err")"
done

"$prefix/bin/mirel-cli" codes generate --seed abcd --count 30 >/dev/null
[ -f "$home/dbno.csh" ] || fail "the code store is not in $home"
[ ! -e "$prefix/bin/dbno.csh" ] || fail "mirel-cli wrote its code store into the prefix"
out=$("$prefix/bin/mirel-cli" print "$prefix/share/mirel/模板/infoNO.frf" --quantity 30 -o "$work/labels.pdf")
[ "$out" = '{"pages":2,"labels":30}' ] || fail "printing the shipped template gave $out"
[ -s "$work/labels.pdf" ] || fail "no labels.pdf"
# A symbol image the installed mirel-cli writes on its own, and one it hands to
# the full program in libexec/.
"$prefix/bin/mirel-cli" barcode render --type Code128B --text Kx7 --no-text -o "$work/lean.png" &&
    [ -s "$work/lean.png" ] || fail "mirel-cli barcode render --no-text wrote no image"
QT_QPA_PLATFORM=offscreen "$prefix/bin/mirel-cli" barcode render --type Code128B --text Kx7 -o "$work/full.png" &&
    [ -s "$work/full.png" ] || fail "mirel-cli barcode render wrote no image"

# First start of the window: the shipped templates come into the user's 模板/,
# an edited one stays as it is. The window, once shown, makes the code store
# anew.
mkdir -p "$home/模板"
printf 'edited' >"$home/模板/infoNO.frf"
rm "$home/dbno.csh"
QT_QPA_PLATFORM=offscreen "$prefix/bin/mirel" 2>"$work/gui.err" &
gui=$!
for _ in $(seq 200); do
    [ -f "$home/dbno.csh" ] && break
    kill -0 "$gui" 2>/dev/null || fail "mirel ended at start: $(cat "$work/gui.err")"
    sleep 0.1
done
[ -f "$home/模板/卷标60x40.frf" ] || fail "the shipped templates were not copied into $home/模板"
[ "$(cat "$home/模板/infoNO.frf")" = edited ] || fail "an edited template was replaced"
# Asked to end (as at log-out), it closes its window and writes its settings.
kill -TERM "$gui"
wait "$gui" || fail "mirel did not end cleanly: $(cat "$work/gui.err")"
gui=
[ -f "$home/system.ini" ] || fail "mirel did not write $home/system.ini"
[ -z "$(ls "$prefix/bin" | grep -v '^mirel')" ] || fail "mirel wrote into $prefix/bin: $(ls "$prefix/bin")"
! grep -q 'qtbase_zh_CN' "$work/gui.err" || fail "Qt's Chinese texts are missing: $(cat "$work/gui.err")"

# The shell completes the commands (tests/cli/DocsTest.cpp checks the rest).
if [ -f /usr/share/bash-completion/bash_completion ]; then
    words=$(bash -c 'source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_WORDS=(mirel-cli pr); COMP_CWORD=1; COMP_LINE="mirel-cli pr"; COMP_POINT=${#COMP_LINE}
        _mirel_cli; echo "${COMPREPLY[*]}"
        COMP_WORDS=(mirel-cli codes ""); COMP_CWORD=2; COMP_LINE="mirel-cli codes "; COMP_POINT=${#COMP_LINE}
        _mirel_cli; echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/mirel-cli")
    [ "$words" = "$(printf 'print\ngenerate delete count list import export backup verify --help')" ] ||
        fail "completion gave: $words"
fi
echo "install_test: the installed programs work from $prefix"
