#!/usr/bin/env bash
# The Debian packages of a build: mirel_VERSION_ARCH.deb and beside it
# mirel-dbgsym_VERSION_ARCH.ddeb with the programs' debugging information.
# cpack makes both; the debug package is then made whole the way dh_strip
# makes it: its md5sums name the files inside the package (cpack writes its
# staging paths) and its documentation is the main package's.
#   scripts/deb.sh BUILD_DIR [OUT_DIR]     OUT_DIR defaults to BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=${2:-$build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$(mktemp)
staging=$(mktemp -d)
trap 'rm -rf "$log" "$staging"' EXIT

(cd "$build" && cpack -G DEB -B "$out") >"$log" 2>&1 || {
    echo "deb: cpack failed:" >&2
    tail -20 "$log" >&2
    exit 1
}
rm -rf "$out/_CPack_Packages"
for ddeb in "$out"/*-dbgsym_*.ddeb; do
    [ -e "$ddeb" ] || continue
    package=$(dpkg-deb -f "$ddeb" Package)
    rm -rf "$staging/root"
    dpkg-deb -R "$ddeb" "$staging/root"
    (cd "$staging/root" && find usr -type f | LC_ALL=C sort | xargs -r md5sum >DEBIAN/md5sums)
    mkdir -p "$staging/root/usr/share/doc"
    ln -sfn "${package%-dbgsym}" "$staging/root/usr/share/doc/$package"
    dpkg-deb --root-owner-group -Zgzip -z1 --build "$staging/root" "$ddeb.tmp" >/dev/null
    mv "$ddeb.tmp" "$ddeb"
done
ls "$out"/*.deb "$out"/*.ddeb
