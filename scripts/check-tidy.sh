#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every source of src/ with the compile commands
# of a built tree (default: build/default), checking again only what changed since
# a clean result (scripts/check-tidy.py says how). Prints the findings and exits 1
# when there is any. Usage: scripts/check-tidy.sh [--changed-since MARKER |
# --write-marker MARKER] [BUILD_DIR] [JOBS] (make tidy-changed, make tidy-full)
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/check-tidy.py "$@"
