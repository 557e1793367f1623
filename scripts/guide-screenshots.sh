#!/usr/bin/env bash
# The pictures of the operator's guide, taken by the tests from the real
# windows on Qt's offscreen platform (each test saves its window when
# MIREL_SCREENSHOTS names a folder); the ones the guide shows are copied into
# data/help/images/. Run after a change to a window, then commit the pictures;
# scripts/check-guide.py (the test guide_coverage) says which are missing.
#   scripts/guide-screenshots.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
export MIREL_SCREENSHOTS=$shots QT_QPA_PLATFORM=offscreen

# Each test binary with the cases that take the pictures.
run() {
    local binary=$build/tests/$1
    shift
    [ -x "$binary" ] || { echo "guide-screenshots: $binary is not built" >&2; exit 1; }
    "$binary" "$@" >"$shots/log.txt" 2>&1 || { cat "$shots/log.txt" >&2; exit 1; }
}
run app_window_tests screenshots
run app_print_tests screenshots designJobOpensTheDefaultTemplate
run preview_form_tests symbolsThatWouldNotScanAreCrossedOutAndPrintingAsksFirst
run designer_dialogs_tests
run barcode_form_tests captionsAndLayout
run pdf417_form_tests captionsAndLayout
run app_production_tests theTestPrintButtonAddsOutlinesOnlyWhenPressed theJobLogWindowReprintsAfterAsking
run production_window_tests

mkdir -p "$root/data/help/images"
missing=0
for name in $(grep -o '<img src="images/[^"]*"' "$root/data/help/index.html" | sed 's/.*images\///; s/"$//' | sort -u); do
    if [ -f "$shots/$name" ]; then
        cp "$shots/$name" "$root/data/help/images/$name"
    else
        echo "guide-screenshots: no test took $name" >&2
        missing=1
    fi
done
exit $missing
