#!/usr/bin/env bash
# Several stations on one PostgreSQL code store (a private server the script
# starts with scripts/pg-server.sh), on one machine in one run:
#   - codes verify's latency (in process, shared_store_bench) while another
#     station generates N codes (default 1,000,000): 99th percentile under 50 ms;
#   - N codes generated into the server against the local store: at most 3 times;
#   - four stations generating N/4 codes each at once against one station
#     generating N: at most 1.5 times, and 4 x N/4 different codes.
# Times are wall times of the whole processes, start-up included.
# Usage: bench/shared-store.sh [BUILD_DIR]   (default build/bench)
#   MIREL_BENCH_SMOKE=1: a smoke run (400 codes, targets not judged; without
#   the postgresql package it says so and ends)
set -euo pipefail
build=${1:-build/bench}
cli=$build/bin/mirel-cli
smoke=${MIREL_BENCH_SMOKE:-}
[ "$smoke" = 0 ] && smoke=""
count=${CODES_BENCH_COUNT:-$([ -n "$smoke" ] && echo 400 || echo 1000000)}
[ -x "$cli" ] || { echo "shared-store.sh: no $cli (build the bench preset first)" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
connection=""
cleanup() {
    [ -z "$connection" ] || "$here/scripts/pg-server.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
connection=$("$here/scripts/pg-server.sh" start "$work/pg")
# A fresh database for each measurement (called in $(...), so named by a
# counter file rather than a variable).
echo 0 >"$work/databases"
fresh() {
    local n psql_bin host
    n=$(($(cat "$work/databases") + 1))
    echo "$n" >"$work/databases"
    psql_bin=$(ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | tail -n 1)
    host=$(echo "$connection" | sed 's/.*Host=\([^;]*\).*/\1/')
    "${psql_bin:-psql}" -h "$host" -U mirel -d postgres -qc "CREATE DATABASE bench$n" >/dev/null
    echo "QPSQL:${connection/Database=postgres/Database=bench$n}"
}
holds() { awk "BEGIN { exit !($1) }"; }
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'
}
verdict() { if holds "$1"; then echo ok; else echo OVER; fi; }

# 1. verify while another station generates.
bench=$build/bench/shared_store_bench
verifyOk=1
if [ -x "$bench" ]; then
    "$bench" "$cli" "$(fresh | sed 's/^QPSQL://')" "$count" || verifyOk=0
else
    echo "codes verify latency: skipped, no $bench"
fi

# 2. one station on the server against the local store.
local=$(seconds "$cli" codes generate --db "$work/local.csh" --seed SN2026LOT --count "$count")
one=$(seconds "$cli" codes generate --store "$(fresh)" --station one --seed SN2026LOT --count "$count")
serverRatio=$(awk -v a="$one" -v b="$local" 'BEGIN { printf "%.2f", a / b }')

# 3. four stations at once, a quarter each.
store=$(fresh)
quarter=$((count / 4))
start=$(date +%s%N)
pids=()
for i in 1 2 3 4; do
    "$cli" codes generate --store "$store" --station "s$i" --seed SN2026LOT --count "$quarter" \
        --list "$work/list$i.txt" --wait 600 >/dev/null 2>"$work/err$i" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
end=$(date +%s%N)
four=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
distinct=$(cat "$work"/list?.txt | cut -d' ' -f2 | sort -u | wc -l)
fourRatio=$(awk -v a="$four" -v b="$one" 'BEGIN { printf "%.2f", a / b }')

printf '%-52s %10s %10s\n' "codes generate, $count codes" "seconds" "target"
printf '%-52s %10s\n' "local store" "$local"
printf '%-52s %10s %10s  ratio %s  %s\n' "PostgreSQL, one station" "$one" "3x local" "$serverRatio" \
    "$(verdict "$serverRatio <= 3")"
printf '%-52s %10s %10s  ratio %s  %s\n' "PostgreSQL, four stations at once, $quarter each" "$four" "1.5x one" \
    "$fourRatio" "$(verdict "$fourRatio <= 1.5")"
printf '%-52s %10s %10s  %s\n' "different codes of the four" "$distinct" "$((quarter * 4))" \
    "$(verdict "$distinct == $((quarter * 4))")"

if [ -n "$smoke" ]; then
    [ "$distinct" = $((quarter * 4)) ] || { echo "shared-store.sh: the four stations issued a code twice" >&2; exit 1; }
    [ "$verifyOk" = 1 ] || exit 1
    echo "shared-store.sh: smoke run, targets not judged"
    exit 0
fi
[ "$verifyOk" = 1 ] && holds "$serverRatio <= 3 && $fourRatio <= 1.5 && $distinct == $((quarter * 4))"
