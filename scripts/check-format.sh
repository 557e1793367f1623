#!/usr/bin/env bash
# Checks that every C++ source in src/, tests/, bench/, fuzz/ and tools/ is laid out as
# .clang-format says; names each file that is not (clang-format --dry-run).
# Run by CI (.ci/run); `clang-format -i FILE` lays a file out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h')
status=0
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || { echo "not laid out as .clang-format says: $f" >&2; status=1; }
done
echo "format: ${#files[@]} files checked"
exit $status
