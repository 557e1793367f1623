#!/usr/bin/env bash
# Constant memory at any size: print jobs of a million labels, peak memory
# (GNU time's max RSS) and time, with mirel-cli on the default template
# infoNO.frf (its PDF417 of a two-line Chinese 2D-code text):
#   1. the code store to PDF, 100,000 and 1,000,000 labels: peak under 150 MB,
#      the million at most 10.5 times the 100,000;
#   2. an external table of the same million codes to PDF, from an SQLite file
#      and from a PostgreSQL server this script starts itself
#      (scripts/pg-server.sh: initdb into a temporary folder, a socket of its
#      own, stopped at the end): peak under 150 MB each, time per label at
#      most 1.3 times the code store's;
#   3. PNG pages at 300 dpi on two cores against one (taskset): at least 1.7
#      times the labels per second.
# The preview of a million labels is preview_million_bench (bench/app).
# Usage: bench/stream.sh [BUILD_DIR]   (default build/bench)
#   STREAM_LABELS=1000000 (the large job; the small one is a tenth of it)
#   STREAM_PNG_LABELS=2400 (labels of the PNG runs: 100 pages, as print.sh prints)
#   STREAM_PNG_RUNS=3 (runs of each PNG job, the fastest counts)
#   MIREL_BENCH_SMOKE=1: a smoke run (3,000 and 300 labels, 48 PNG labels, one
#   run; targets printed, not judged)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/bench}
build=$(cd "$build" && pwd)
cli="$build/bin/mirel-cli"
if [ ! -x "$cli" ]; then
    echo "stream.sh: $cli is missing; build first (make bench)" >&2
    exit 1
fi
for tool in sqlite3 taskset /usr/bin/time; do
    if ! command -v "$tool" > /dev/null; then
        echo "stream.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
smoke=${MIREL_BENCH_SMOKE:-}
[ "$smoke" = 0 ] && smoke=""
large=${STREAM_LABELS:-$([ -n "$smoke" ] && echo 3000 || echo 1000000)}
small=$((large / 10))
png_labels=${STREAM_PNG_LABELS:-$([ -n "$smoke" ] && echo 48 || echo 2400)}
work=$(mktemp -d "${TMPDIR:-/tmp}/mirel-stream.XXXXXX")
pg="$work/pg"
cleanup() {
    "$here/scripts/pg-server.sh" stop "$pg" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# Elapsed seconds, max RSS (KB) and CPU seconds (user + system) of one run
# into $work/last.
timed() {
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" > "$work/stdout" 2> "$work/stderr" || {
        echo "stream.sh: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    tail -n 1 "$work/time" > "$work/last"
}
seconds() { awk '{ print $1 }' "$work/last"; }
peak_mb() { awk '{ printf "%.1f", $2 / 1024 }' "$work/last"; }
cpu() { awk '{ printf "%.1f", $3 + $4 }' "$work/last"; }
check_labels() {   # expected labels
    if ! grep -q "\"labels\":$1}" "$work/stdout"; then
        echo "stream.sh: mirel-cli printed $(cat "$work/stdout"), not $1 labels" >&2
        exit 1
    fi
}
status=0
fail() {
    echo "  MISSED: $*"
    [ -n "$smoke" ] || status=1
}
over() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

template="$here/data/模板/infoNO.frf"
code2d=$'二维码=产品：苹果\n批号：26'
echo "template: infoNO.frf (A4, 3 x 8 labels: texts, Code 128 of the code, PDF417 of the 2D-code text)"

# The codes: a store of the large job's count; the small job takes its first tenth.
"$cli" codes generate --seed abcd --count "$large" --db "$work/store.csh" > /dev/null

print_pdf() {   # labels  extra arguments...
    local labels=$1
    shift
    rm -f "$work/out.pdf"
    timed "$cli" print "$template" --var "$code2d" --quantity "$labels" --allow-reprint -o "$work/out.pdf" "$@"
    check_labels "$labels"
}

# The machine's other work shows as CPU seconds well below the elapsed ones
# ("cores" used under 1 for a job on one thread): the times are then slower
# than the program is.
printf '%-44s %9s %9s %9s %7s %12s\n' "job" seconds "CPU s" "peak MB" cores "labels/s"
report() {   # name labels
    printf '%-44s %9.1f %9s %9s %7.2f %12.0f\n' "$1" "$(seconds)" "$(cpu)" "$(peak_mb)" \
        "$(awk -v c="$(cpu)" -v s="$(seconds)" 'BEGIN { print (s > 0 ? c / s : 0) }')" \
        "$(awk -v n="$2" -v s="$(seconds)" 'BEGIN { print (s > 0 ? n / s : 0) }')"
}

# 1. The code store to PDF.
print_pdf "$small" --db "$work/store.csh"
small_time=$(seconds)
small_cpu=$(cpu)
report "code store, $small labels to PDF" "$small"
over "$(peak_mb)" 150 && fail "peak of $(peak_mb) MB, 150 MB or more"
print_pdf "$large" --db "$work/store.csh"
store_time=$(seconds)
store_cpu=$(cpu)
report "code store, $large labels to PDF" "$large"
over "$(peak_mb)" 150 && fail "peak of $(peak_mb) MB, 150 MB or more"
scale=$(awk -v a="$store_time" -v b="$small_time" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
echo "  $large / $small labels time ratio $scale (target at most 10.5)"
echo "  CPU time ratio $(awk -v a="$store_cpu" -v b="$small_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') (the same without the machine's other work)"
over "$scale" 10.5 && fail "the large job took more than 10.5 times the small one"

# 2. The same codes as an external table, with the code store's columns and
# its key: a template whose band and barcode name frDBDataSet2 instead of
# frDBDataSet1 (the same length, so the file's byte layout stays).
external="$work/external.frf"
LC_ALL=C sed 's/frDBDataSet1/frDBDataSet2/g' "$template" > "$external"
sqlite3 "$work/store.csh" ".mode csv" ".output $work/codes.csv" \
    "SELECT ID, NO, coalesce(key0, ''), key1 FROM reg ORDER BY ID"
sqlite3 "$work/codes.db" "CREATE TABLE codes (ID INTEGER PRIMARY KEY, NO TEXT, key0 TEXT, key1 TEXT)" \
    ".mode csv" ".import $work/codes.csv codes"
print_external() {   # name driver connection
    rm -f "$work/out.pdf"
    timed "$cli" print "$external" --db "$work/store.csh" --var "$code2d" --allow-reprint -o "$work/out.pdf" \
        --external "$2" --connection "$3" --table codes
    check_labels "$large"
    report "$1, $large rows to PDF" "$large"
    over "$(peak_mb)" 150 && fail "$1: peak of $(peak_mb) MB, 150 MB or more"
    local ratio
    ratio=$(awk -v a="$(seconds)" -v b="$store_time" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo "  time per label: $ratio times the code store's (target at most 1.3); CPU time $(awk -v a="$(cpu)" -v b="$store_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') times"
    over "$ratio" 1.3 && fail "$1: $ratio times the code store's time per label"
    return 0
}
print_external "SQLite table" QSQLITE "$work/codes.db"
connection=$("$here/scripts/pg-server.sh" start "$pg")
psql_args=(-q -h "$pg" -U mirel -d postgres -v ON_ERROR_STOP=1)
psql "${psql_args[@]}" -c "CREATE TABLE codes (\"ID\" integer PRIMARY KEY, \"NO\" text, key0 text, key1 text)"
psql "${psql_args[@]}" -c "\\copy codes FROM '$work/codes.csv' WITH (FORMAT csv)"
psql "${psql_args[@]}" -c "VACUUM ANALYZE codes"
print_external "PostgreSQL table" QPSQL "$connection"
"$here/scripts/pg-server.sh" stop "$pg" > /dev/null

# 3. PNG pages at 300 dpi: one core, then two, taking turns; the best of
# PNG_RUNS runs of each.
png_runs=${STREAM_PNG_RUNS:-$([ -n "$smoke" ] && echo 1 || echo 3)}
png_run() {   # cpus
    rm -rf "$work/png"
    timed taskset -c "$1" "$cli" print "$template" --db "$work/store.csh" --var "$code2d" --allow-reprint \
        --quantity "$png_labels" --png "$work/png" --dpi 300
    check_labels "$png_labels"
}
if [ "$(nproc --all)" -lt 2 ]; then
    echo "PNG on two cores: this machine has one core; skipped"
else
    best_one=0
    best_two=0
    for _ in $(seq "$png_runs"); do
        png_run 0
        if over "$(seconds)" 0 && { [ "$best_one" = 0 ] || over "$best_one_s" "$(seconds)"; }; then
            best_one_s=$(seconds)
            best_one=$(awk -v n="$png_labels" -v s="$(seconds)" 'BEGIN { printf "%.1f", n / s }')
            cp "$work/last" "$work/last-one"
        fi
        png_run 0,1
        if over "$(seconds)" 0 && { [ "$best_two" = 0 ] || over "$best_two_s" "$(seconds)"; }; then
            best_two_s=$(seconds)
            best_two=$(awk -v n="$png_labels" -v s="$(seconds)" 'BEGIN { printf "%.1f", n / s }')
            cp "$work/last" "$work/last-two"
        fi
    done
    cp "$work/last-one" "$work/last"
    report "$png_labels labels to 300 dpi PNG, one core" "$png_labels"
    cp "$work/last-two" "$work/last"
    report "$png_labels labels to 300 dpi PNG, two cores" "$png_labels"
    ratio=$(awk -v a="$best_two" -v b="$best_one" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo "  two cores / one core labels per second: $ratio (target at least 1.7)"
    # What the machine gives at the moment: the one-core job twice at once,
    # one on each core. On two free cores both take the one-core time (2.0);
    # on a machine busy with other work less.
    # Each job on its own copy of the store: one store refuses a second job
    # over codes another job is printing. Both must print.
    rm -rf "$work/png-a" "$work/png-b"
    rm -f "$work/store-b.csh"
    sqlite3 "$work/store.csh" ".backup '$work/store-b.csh'"
    /usr/bin/time -f '%e' -o "$work/time-both" bash -c "
        taskset -c 0 '$cli' print '$template' --db '$work/store.csh' --var '$code2d' --allow-reprint --quantity $png_labels \
            --png '$work/png-a' --dpi 300 > /dev/null &
        a=\$!
        taskset -c 1 '$cli' print '$template' --db '$work/store-b.csh' --var '$code2d' --allow-reprint --quantity $png_labels \
            --png '$work/png-b' --dpi 300 > /dev/null &
        b=\$!
        wait \$a; ra=\$?; wait \$b; rb=\$?
        [ \$ra = 0 ] && [ \$rb = 0 ]" || {
        echo "stream.sh: the control jobs failed" >&2
        exit 1
    }
    machine=$(awk -v one="$best_one_s" 'NR == 1 { printf "%.2f", ($1 > 0 ? 2 * one / $1 : 0) }' "$work/time-both")
    echo "  control: two one-core jobs side by side run $machine times the one-core rate (2.00 on two free cores)"
    awk -v r="$ratio" 'BEGIN { exit !(r < 1.7) }' && fail "PNG on two cores only $ratio times one core"
fi
exit $status
