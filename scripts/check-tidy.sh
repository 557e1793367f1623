#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every source of src/ with the compile commands
# of a configured build (default: build/default). Prints the findings and exits 1
# when there is any. Usage: scripts/check-tidy.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: $build/compile_commands.json is missing (cmake --preset default first)" >&2
    exit 2
fi
# Only the sources of src/: tests, tools, benchmarks and fuzz targets share the
# database but not the rules.
mapfile -t sources < <(find src -name '*.cpp' | sort)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || true
if grep -E '(warning|error):' "$log" >/dev/null; then
    grep -E -A3 '(warning|error):' "$log" >&2
    echo "check-tidy: $(grep -cE '(warning|error):' "$log") findings" >&2
    exit 1
fi
echo "check-tidy: ${#sources[@]} sources clean"
