#!/usr/bin/env bash
# mirel-verify under load: N issued codes (default 1,000,000) in a PostgreSQL
# code store (a private server the script starts with scripts/pg-server.sh),
# checked over loopback by wrk for a bounded time (default 20 s) with random
# codes of the run, every check recorded in the register. Prints checks per
# second and the 99th percentile of the latency against the targets: at least
# 2,000 checks/s and p99 under 20 ms.
# Usage: bench/verify.sh [BUILD_DIR]   (default build/bench)
#   VERIFY_BENCH_COUNT=N  codes issued      VERIFY_BENCH_SECONDS=S  time driven
#   VERIFY_BENCH_CONNECTIONS=C  open connections (default 8)
#   MIREL_BENCH_SMOKE=1: a smoke run (2,000 codes, 2 s, targets not judged;
#   without wrk, one check over a plain socket instead)
set -euo pipefail
build=${1:-build/bench}
cli=$build/bin/mirel-cli
service=$build/bin/mirel-verify
smoke=${MIREL_BENCH_SMOKE:-}
if [ -n "$smoke" ]; then
    count=${VERIFY_BENCH_COUNT:-2000}
    duration=${VERIFY_BENCH_SECONDS:-2}
else
    count=${VERIFY_BENCH_COUNT:-1000000}
    duration=${VERIFY_BENCH_SECONDS:-20}
fi
connections=${VERIFY_BENCH_CONNECTIONS:-8}
for program in "$cli" "$service"; do
    [ -x "$program" ] || { echo "verify.sh: no $program (build the bench preset first)" >&2; exit 1; }
done
have_wrk=yes
if ! command -v wrk > /dev/null; then
    [ -n "$smoke" ] || { echo "verify.sh: wrk is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
    have_wrk=""
    echo "verify.sh: wrk is missing: the smoke run checks one code over a plain socket"
fi
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
connection=""
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    [ -z "$connection" ] || "$here/scripts/pg-server.sh" stop "$work/pg" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
connection=$("$here/scripts/pg-server.sh" start "$work/pg")
store="QPSQL:$connection"

psql_bin=$(ls /usr/lib/postgresql/*/bin/psql 2> /dev/null | tail -n 1)
host=$(echo "$connection" | sed 's/.*Host=\([^;]*\).*/\1/')
psql() { "${psql_bin:-psql}" -h "$host" -U mirel -d postgres -qtA "$@"; }

start=$(date +%s)
"$cli" codes generate --store "$store" --station factory --seed VERIFYBENCH --count "$count" \
    --list "$work/codes.txt" > /dev/null
echo "issued $count codes in $(($(date +%s) - start)) s"
# The steady state of a store in use: the autovacuum a million fresh rows
# start is done before the measurement rather than during it.
psql -c "VACUUM ANALYZE"

# The codes wrk asks for: 100,000 of the run at random (each asked about a few
# times over the run, so genuine and seen-before answers both come up).
cut -d' ' -f2 "$work/codes.txt" | tr -d '\r' | shuf -n 100000 > "$work/sample.txt"
cat > "$work/checks.lua" << LUA
local codes = {}
for line in io.lines("$work/sample.txt") do codes[#codes + 1] = line end
local n = 0
request = function()
    n = n + 1
    local code = codes[math.random(#codes)]
    return wrk.format("GET", "/v/" .. code, { ["Accept"] = "application/json" })
end
LUA

"$service" --store "$store" --listen 127.0.0.1:0 --rate-limit 0 --salt-file "$work/salt" \
    > "$work/service.out" 2> "$work/service.err" &
pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/service.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$work/service.err" >&2; echo "verify.sh: mirel-verify did not start" >&2; exit 1; }

if [ -z "$have_wrk" ]; then
    code=$(head -n 1 "$work/sample.txt")
    exec 3<> "/dev/tcp/127.0.0.1/$port"
    printf 'GET /v/%s HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\nConnection: close\r\n\r\n' "$code" >&3
    # The answer is read up to its Content-Length, each read bounded: the
    # service keeps the connection open after it (Connection: close or not),
    # so reading to the end of the stream would wait for ever.
    IFS= read -r -t 10 answer <&3 || { echo "verify.sh: no answer from mirel-verify in 10 s" >&2; exit 1; }
    length=0
    while IFS= read -r -t 10 line <&3; do
        line=${line%$'\r'}
        [ -n "$line" ] || break
        case "${line,,}" in content-length:*) length=${line#*:} length=${length// /} ;; esac
        answer+=$'\n'$line
    done
    IFS= read -r -t 10 -N "$length" body <&3 || { echo "verify.sh: the answer's body did not come in 10 s" >&2; exit 1; }
    answer+=$'\n\n'$body
    exec 3<&-
    echo "$answer" | head -n 1 | grep -q ' 200 ' || { echo "verify.sh: $answer" >&2; exit 1; }
    echo "$answer" | grep -q '"status":"genuine"' || { echo "verify.sh: $answer" >&2; exit 1; }
    echo "one check answered genuine (smoke run without wrk)"
    exit 0
fi

# A few seconds first, so that the workers have connected and prepared.
wrk -t2 -c"$connections" -d2s -s "$work/checks.lua" "http://127.0.0.1:$port" > /dev/null
wrk -t2 -c"$connections" -d"${duration}s" --latency -s "$work/checks.lua" "http://127.0.0.1:$port" \
    > "$work/wrk.txt"
cat "$work/wrk.txt"
rate=$(awk '/^Requests\/sec:/ { print $2 }' "$work/wrk.txt")
p99=$(awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 }; print v }' "$work/wrk.txt")
failed=$(awk '/Non-2xx or 3xx responses:/ { print $5 }' "$work/wrk.txt")
errors=$(awk '/Socket errors:/ { print }' "$work/wrk.txt")
kill "$pid"
wait "$pid" 2> /dev/null || true
pid=""
recorded=$(psql -c "SELECT count(*) FROM reg_checked WHERE station = 'web'")

holds() { awk "BEGIN { exit !($1) }"; }
status=0
rateRatio=$(awk -v r="$rate" 'BEGIN { printf "%.2f", r / 2000 }')
p99Ratio=$(awk -v p="$p99" 'BEGIN { printf "%.2f", p / 20 }')
if holds "$rate >= 2000"; then rateVerdict=ok; else rateVerdict=UNDER; status=1; fi
if holds "$p99 < 20"; then p99Verdict=ok; else p99Verdict=OVER; status=1; fi
echo "checks per second: $rate (target >= 2000, ratio $rateRatio) $rateVerdict"
echo "p99 latency: ${p99} ms (target < 20 ms, ratio $p99Ratio) $p99Verdict"
echo "checks recorded in the register: $recorded (the warm-up's included); answers other than 200: ${failed:-0}${errors:+; $errors}"
if [ -n "$smoke" ]; then
    status=0 # a smoke run judges no target
    echo "(smoke run: targets not judged)"
fi
if [ -n "${failed:-}" ] && [ "$failed" != 0 ]; then
    status=1
fi
exit $status
