#!/usr/bin/env bash
# Checks that every C++ source in src/, tests/, bench/, fuzz/ and tools/ is laid out as
# .clang-format says; names each file that is not (clang-format --dry-run, files in
# batches on every core).
# Run by CI (.ci/run); `clang-format -i FILE` lays a file out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h')
status=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 40 clang-format --dry-run --Werror 2>&1 >/dev/null) || status=1
if [ "$status" != 0 ]; then
    bad=$(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<< "$out" | sort -u)
    if [ -n "$bad" ]; then
        sed 's/^/not laid out as .clang-format says: /' <<< "$bad" >&2
    else
        echo "$out" >&2 # clang-format itself failed
    fi
fi
echo "format: ${#files[@]} files checked"
exit $status
