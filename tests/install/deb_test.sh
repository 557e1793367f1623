#!/usr/bin/env bash
# The Debian package as `make deb` builds it: every installed file under /usr,
# nothing else, the runtime packages a fresh Debian 12 needs as its
# dependencies, each named once, stripped programs with their debugging
# information in mirel-dbgsym, and nothing lintian finds wrong.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

"$(dirname "$0")/../../scripts/deb.sh" "$build" "$work" >"$work/deb.log" 2>&1 || fail "$(cat "$work/deb.log")"
deb=$(ls "$work"/mirel_"$version"_*.deb)

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/files.txt"
sort >"$work/expected.txt" <<'FILES'
./usr/bin/mirel
./usr/bin/mirel-cli
./usr/bin/mirel-verify
./usr/libexec/mirel/mirel-cli
./usr/lib/systemd/system/mirel-verify.service
./usr/share/applications/mirel.desktop
./usr/share/bash-completion/completions/mirel-cli
./usr/share/icons/hicolor/128x128/apps/mirel.png
./usr/share/icons/hicolor/16x16/apps/mirel.png
./usr/share/icons/hicolor/24x24/apps/mirel.png
./usr/share/icons/hicolor/256x256/apps/mirel.png
./usr/share/icons/hicolor/32x32/apps/mirel.png
./usr/share/icons/hicolor/48x48/apps/mirel.png
./usr/share/icons/hicolor/64x64/apps/mirel.png
./usr/share/icons/hicolor/scalable/apps/mirel.svg
./usr/share/mime/packages/mirel.xml
./usr/share/doc/mirel/changelog.gz
./usr/share/doc/mirel/copyright
./usr/share/man/man1/mirel-cli.1.gz
./usr/share/man/man1/mirel-verify.1.gz
./usr/share/man/man1/mirel.1.gz
./usr/share/man/zh_CN/man1/mirel.1.gz
./usr/share/metainfo/mirel.metainfo.xml
./usr/share/mirel/help/index.html
./usr/share/mirel/模板/infoNO.frf
./usr/share/mirel/模板/infoNO手机查询.frf
./usr/share/mirel/模板/卷标60x40.frf
./usr/share/mirel/模板/卷标60x40手机查询.frf
FILES
# The guide's pictures, as many as data/help/images holds.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for picture in "$source_dir"/data/help/images/*.png; do
    echo "./usr/share/mirel/help/images/$(basename "$picture")"
done >>"$work/expected.txt"
sort -o "$work/expected.txt" "$work/expected.txt"
diff -u "$work/expected.txt" "$work/files.txt" >&2 || fail "the package holds other files than the install"
dpkg-deb -c "$deb" | grep ' ./usr/bin/mirel$' | grep -q '^-rwxr-xr-x root/root' || fail "bin/mirel is not root's executable"

[ "$(dpkg-deb -f "$deb" Package)" = mirel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6printsupport6 libqt6sql6 libqt6sql6-sqlite qt6-qpa-plugins libqt6svg6 \
    qt6-translations-l10n fonts-noto-cjk xdg-utils libjpeg62-turbo libzint2.11; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$needed\( \|$\)" || fail "Depends lacks $needed: $depends"
done
dupes=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[ -z "$dupes" ] || fail "Depends names $dupes twice: $depends"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
    *@localhost* | "") fail "Maintainer: $maintainer" ;;
esac

# Stripped programs; their debugging information in the dbgsym package, found
# by the programs' build ids.
mkdir "$work/root" "$work/dbg"
dpkg-deb -x "$deb" "$work/root"
dbgsym=$(ls "$work"/mirel-dbgsym_"$version"_*.ddeb 2>/dev/null) || fail "no mirel-dbgsym package beside $deb"
dpkg-deb -x "$dbgsym" "$work/dbg"
for program in bin/mirel bin/mirel-cli bin/mirel-verify libexec/mirel/mirel-cli; do
    file "$work/root/usr/$program" | grep -q ', stripped' || fail "$program is not stripped"
    id=$(readelf -n "$work/root/usr/$program" | sed -n 's/.*Build ID: *//p')
    [ -s "$work/dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
        fail "mirel-dbgsym lacks the debugging information of $program (build id $id)"
done

# lintian, as Debian checks a package: no error and no warning.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
lintian --fail-on error,warning "$deb" "$dbgsym" >"$work/lintian.txt" 2>&1 ||
    fail "lintian: $(grep -v 'root privileges' "$work/lintian.txt")"

echo "deb_test: $(basename "$deb") holds the install and depends on the runtime packages"
