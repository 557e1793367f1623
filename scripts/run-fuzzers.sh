#!/usr/bin/env bash
# Runs each libFuzzer target for a fixed time (FUZZ_SECONDS, default 60), seeded
# with its corpus folder fuzz/seeds/<name>/, FUZZ_JOBS targets at a time (default:
# the number of cores). Each target's output goes to BUILD/fuzz/log-<name>.txt and
# what it finds to BUILD/fuzz/artifacts-<name>/; a target that finds a fault, or
# fails to run, has its log's end printed and makes the script exit 1.
# Usage: scripts/run-fuzzers.sh [BUILD_DIR]   (default build/fuzz)
set -euo pipefail
build=${1:-build/fuzz}
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=()
for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && targets+=("$f")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "run-fuzzers: no fuzz_* program in $build/fuzz (make fuzz builds them)" >&2
    exit 1
fi

run_one() {   # program
    local f=$1 name
    name=$(basename "$f")
    local corpus="$build/fuzz/corpus-$name" artifacts="$build/fuzz/artifacts-$name"
    local seeds="$here/fuzz/seeds/${name#fuzz_}"
    mkdir -p "$corpus" "$artifacts"
    local folders=("$corpus")
    [ -d "$seeds" ] && folders+=("$seeds")
    local rc=0
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "${folders[@]}" \
        > "$build/fuzz/log-$name.txt" 2>&1 || rc=$?
    echo "$rc" > "$build/fuzz/rc-$name"
}

echo "== ${#targets[@]} fuzz targets, ${seconds} s each, $jobs at a time"
running=0
for f in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    rm -f "$build/fuzz/rc-$(basename "$f")"
    run_one "$f" &
    running=$((running + 1))
done
wait

status=0
for f in "${targets[@]}"; do
    name=$(basename "$f")
    rc=$(cat "$build/fuzz/rc-$name" 2> /dev/null || echo "no result")
    done_line=$(awk '/^Done [0-9]+ runs/ { line = $0 } END { print line }' "$build/fuzz/log-$name.txt")
    if [ "$rc" = 0 ]; then
        echo "$name: ${done_line:-finished}"
    else
        echo "$name: FAILED (exit $rc), last lines of $build/fuzz/log-$name.txt:" >&2
        tail -n 40 "$build/fuzz/log-$name.txt" >&2
        status=1
    fi
done
exit $status
