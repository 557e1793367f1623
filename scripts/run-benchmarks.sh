#!/usr/bin/env bash
# Runs every benchmark program and script under bench/ against the given build,
# then names those that failed or missed a target. MIREL_BENCH_SMOKE=1 runs each
# in its smoke mode (seconds, targets not judged), as `ctest -L bench` does.
set -euo pipefail
build=${1:-build/bench}
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
failed=()
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    # The shared store's latency program needs a server: bench/shared-store.sh runs it.
    [ "$(basename "$b")" = shared_store_bench ] && continue
    echo "== $(basename "$b")"
    "$b" || { status=1; failed+=("$(basename "$b")"); }
done
for s in "$here"/bench/*.sh; do
    [ -x "$s" ] || continue
    echo "== $(basename "$s")"
    "$s" "$build" || { status=1; failed+=("$(basename "$s")"); }
done
if [ "$status" != 0 ]; then
    echo "run-benchmarks: failed or missed a target: ${failed[*]}" >&2
fi
exit $status
