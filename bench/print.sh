#!/usr/bin/env bash
# Printing labels to PDF beside glabels batch mode:
#   mirel-cli print TEMPLATE --db STORE -o OUT.pdf   vs   glabels-3-batch -o OUT.pdf TEMPLATE.glabels
# over the same serials (our code store, glabels' CSV), with the same sheet
# (A4, 50 x 30 mm labels, 3 x 9) and objects: the glabels template of
# bench/peers/ and our equivalent made by mirel-print-bench-template (printed
# through the same barcode check as every job: a symbol that would not scan
# stops the run).
# Runs alternate, 10,000 labels each; mirel alone also prints 1,000 and
# 100,000. Then labels per second of the default template infoNO.frf (with its
# PDF417) to PDF and to 300 dpi PNG pages.
# Targets: at least 10 times faster than glabels on 10,000 labels, peak memory
# (max RSS) under 300 MB, 100,000 labels at most about 10 times 10,000.
# Usage: bench/print.sh [BUILD_DIR]   (default build/bench)
#   PRINT_RUNS=2 (runs of each, the best time and the largest peak count)
#   PRINT_PEERS=bench/peers (where label-50x30-a4.glabels.in lies)
#   PRINT_DEFAULT_LABELS=2400 (labels of the default template)
#   MIREL_BENCH_SMOKE=1: a smoke run (30, 300 and 3,000 labels, 48 of the
#   default template, one run; targets printed, not judged; without glabels
#   the comparison is skipped and mirel's side still runs)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/bench}
build=$(cd "$build" && pwd)
cli="$build/bin/mirel-cli"
maker="$build/bench/mirel-print-bench-template"
for tool in "$cli" "$maker"; do
    if [ ! -x "$tool" ]; then
        echo "print.sh: $tool is missing; build first (make bench)" >&2
        exit 1
    fi
done
smoke=${MIREL_BENCH_SMOKE:-}
[ "$smoke" = 0 ] && smoke=""
peers=${PRINT_PEERS:-$here/bench/peers}
glabels_in="$peers/label-50x30-a4.glabels.in"
if [ ! -f "$glabels_in" ]; then
    echo "print.sh: $glabels_in is missing" >&2
    exit 1
fi
glabels=1
if ! command -v glabels-3-batch > /dev/null; then
    if [ -z "$smoke" ]; then
        echo "print.sh: glabels-3-batch is missing (scripts/install-deps.sh --bench installs it)" >&2
        exit 1
    fi
    echo "print.sh: glabels-3-batch is missing; the smoke run prints mirel's side alone"
    glabels=0
fi
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
if [ -n "$smoke" ]; then
    sizes=(30 300 3000)
    runs=${PRINT_RUNS:-1}
    default_labels=${PRINT_DEFAULT_LABELS:-48}
    starts=${PRINT_STARTS:-2}
else
    sizes=(1000 10000 100000)
    runs=${PRINT_RUNS:-2}
    default_labels=${PRINT_DEFAULT_LABELS:-2400}
    starts=${PRINT_STARTS:-20}
fi
small=${sizes[0]} middle=${sizes[1]} large=${sizes[2]}
baseline=${PRINT_BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
    echo "print.sh: PRINT_BASELINE=$baseline is no program" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/mirel-print.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Elapsed seconds and max RSS (KB) of one run into $work/last.
timed() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/stdout" 2> "$work/stderr" || {
        echo "print.sh: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    tail -n 1 "$work/time" > "$work/last"
}
# Keeps the best time and the largest peak of a named measurement.
declare -A best peak
keep() {   # name
    local seconds kb
    read -r seconds kb < "$work/last"
    if [ -z "${best[$1]:-}" ] || awk -v a="$seconds" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
        best[$1]=$seconds
    fi
    if [ -z "${peak[$1]:-}" ] || [ "$kb" -gt "${peak[$1]}" ]; then peak[$1]=$kb; fi
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The serials: one code store per quantity (seed "abcd", 10-character codes),
# and the same codes of the middle quantity as glabels' CSV.
"$maker" "$work/bench.frf"
for n in "${sizes[@]}"; do
    "$cli" codes generate --seed abcd --count "$n" --db "$work/store-$n.csh" --list "$work/list-$n.txt" > /dev/null
done
{ echo SERIAL; tr -d '\r' < "$work/list-$middle.txt" | awk '{ print $2 }'; } > "$work/serials.csv"
sed "s|@CSV@|$work/serials.csv|" "$glabels_in" > "$work/label.glabels"
echo "template: A4, 50 x 30 mm labels 3 x 9; static text, \"No. \" + serial, Code 128 of the serial"

mirel_print() {   # labels  out.pdf
    timed "$cli" print "$work/bench.frf" --db "$work/store-$1.csh" --allow-reprint --quantity "$1" -o "$2"
    local want="{\"pages\":$(( ($1 + 26) / 27 )),\"labels\":$1}"
    if [ "$(cat "$work/stdout")" != "$want" ]; then
        echo "print.sh: mirel-cli printed $(cat "$work/stdout"), not $want" >&2
        exit 1
    fi
}

for _ in $(seq "$runs"); do
    if [ "$glabels" = 1 ]; then
        timed glabels-3-batch -o "$work/glabels.pdf" "$work/label.glabels"
        keep glabels
    fi
    mirel_print "$middle" "$work/mirel.pdf"
    keep "mirel$middle"
done
for _ in $(seq "$runs"); do
    mirel_print "$small" "$work/mirel.pdf"
    keep "mirel$small"
    mirel_print "$large" "$work/mirel.pdf"
    keep "mirel$large"
done

status=0
# A target missed fails a measuring run; a smoke run only says so.
missed() {
    echo "  $*"
    [ -n "$smoke" ] || status=1
}
printf '%-26s %8s %9s\n' "" seconds "peak MB"
if [ "$glabels" = 1 ]; then
    printf '%-26s %8.2f %9s\n' "glabels-3-batch $middle" "${best[glabels]}" "$(mb "${peak[glabels]}")"
fi
for n in "${sizes[@]}"; do
    printf '%-26s %8.2f %9s\n' "mirel-cli print $n" "${best[mirel$n]}" "$(mb "${peak[mirel$n]}")"
    if [ "${peak[mirel$n]}" -ge $((300 * 1024)) ]; then
        missed "peak memory 300 MB or more"
    fi
done
scale=$(awk -v a="${best[mirel$large]}" -v b="${best[mirel$middle]}" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
if [ "$glabels" = 1 ]; then
    speedup=$(awk -v g="${best[glabels]}" -v m="${best[mirel$middle]}" 'BEGIN { printf "%.1f", (m > 0 ? g / m : 0) }')
    echo "$middle labels: glabels / mirel time ratio $speedup (target 100 or more)"
    if awk -v r="$speedup" 'BEGIN { exit !(r < 100) }'; then missed "less than 100 times faster than glabels"; fi
fi
echo "$large / $middle labels time ratio $scale (target about 10)"
if awk -v r="$scale" 'BEGIN { exit !(r > 12) }'; then missed "$large labels cost more than 12 times $middle"; fi

# The default template with its PDF417 (a 2D-code text of Chinese and a line
# break), labels per second to PDF and to 300 dpi PNG pages, with this build
# and, alternating, with the baseline.
default="$here/data/模板/infoNO.frf"
"$cli" codes generate --seed abcd --count "$default_labels" --db "$work/store-default.csh" > /dev/null
declare -A rate bytes
programs=(mirel)
[ -n "$baseline" ] && programs+=(baseline)
for output in pdf png; do
    for program in "${programs[@]}"; do unset "best[$program]" "peak[$program]"; done
    for _ in $(seq "$runs"); do
        for program in "${programs[@]}"; do
            rm -rf "$work/pages" "$work/default.pdf"
            if [ "$output" = pdf ]; then
                target=(-o "$work/default.pdf")
            else
                target=(--png "$work/pages" --dpi 300)
            fi
            bin=$cli
            again=(--allow-reprint)
            if [ "$program" = baseline ]; then
                bin=$baseline
                again=() # an earlier mirel-cli prints codes again without being asked
            fi
            timed "$bin" print "$default" --db "$work/store-default.csh" "${again[@]}" --quantity "$default_labels" \
                --var $'二维码=产品：苹果\n批号：26' "${target[@]}"
            keep "$program"
            [ "$output" = pdf ] && bytes[$program]=$(stat -c %s "$work/default.pdf")
        done
    done
    for program in "${programs[@]}"; do
        rate[$program$output]=$(awk -v n="$default_labels" -v s="${best[$program]}" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }')
        printf 'infoNO.frf %d labels to %-10s %6.2f s %6s MB  %s labels/s%s\n' "$default_labels" \
            "$([ "$output" = pdf ] && echo PDF || echo "300 dpi PNG")" "${best[$program]}" "$(mb "${peak[$program]}")" \
            "${rate[$program$output]}" "$([ "$program" = baseline ] && echo "  (baseline)")"
    done
done
for program in "${programs[@]}"; do
    printf 'infoNO.frf PDF bytes per label %s%s\n' "$(awk -v b="${bytes[$program]}" -v n="$default_labels" \
        'BEGIN { printf "%.0f", b / n }')" "$([ "$program" = baseline ] && echo "  (baseline)")"
done
if [ -n "$baseline" ]; then
    pdf_ratio=$(awk -v a="${rate[mirelpdf]}" -v b="${rate[baselinepdf]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    png_ratio=$(awk -v a="${rate[mirelpng]}" -v b="${rate[baselinepng]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    size_ratio=$(awk -v a="${bytes[mirel]}" -v b="${bytes[baseline]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo "infoNO.frf labels/s against the baseline: PDF $pdf_ratio (target 1.3 or more), PNG $png_ratio (target 1.5 or more)"
    echo "infoNO.frf PDF size against the baseline: $size_ratio (target 1 or less)"
    if awk -v r="$pdf_ratio" 'BEGIN { exit !(r < 1.3) }'; then missed "PDF less than 1.3 times the baseline"; fi
    if awk -v r="$png_ratio" 'BEGIN { exit !(r < 1.5) }'; then missed "PNG less than 1.5 times the baseline"; fi
    if awk -v r="$size_ratio" 'BEGIN { exit !(r > 1) }'; then missed "PDF larger than the baseline's"; fi
fi

# Start-up: the best of $starts runs, milliseconds.
start_ms() {
    local fastest="" t0 t1 ms
    for _ in $(seq "$starts"); do
        t0=$(date +%s%N)
        "$@" > /dev/null 2> "$work/stderr" || { echo "print.sh: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
        t1=$(date +%s%N)
        ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
        if [ -z "$fastest" ] || awk -v a="$ms" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then fastest=$ms; fi
    done
    echo "$fastest"
}
if command -v zint > /dev/null; then
    zint_ms=$(start_ms zint --version)
    version_ms=$(start_ms "$cli" --version)
    version_ratio=$(awk -v a="$version_ms" -v b="$zint_ms" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    echo "start-up: mirel-cli --version $version_ms ms, zint --version $zint_ms ms, ratio $version_ratio (target 5 or less)"
    if awk -v r="$version_ratio" 'BEGIN { exit !(r > 5) }'; then missed "more than 5 times zint's start"; fi
else
    echo "start-up: zint is missing, --version not compared"
fi
render_ms=$(start_ms "$cli" barcode render --type Code128B --text Kx7Qm2Rw9T -o "$work/symbol.png")
plain_ms=$(start_ms "$cli" barcode render --type Code128B --text Kx7Qm2Rw9T --no-text -o "$work/symbol.png")
pdf417_ms=$(start_ms "$cli" pdf417 --text Kx7Qm2Rw9T -o "$work/symbol417.png")
echo "one symbol: barcode render $render_ms ms (with its text, which needs Qt's fonts), --no-text $plain_ms ms, pdf417 -o $pdf417_ms ms (target under 10 ms for --no-text and pdf417 -o)"
# The same symbols from zint (Code 128 is its symbology 20, PDF417 55), side by side.
if command -v zint > /dev/null; then
    zint128_ms=$(start_ms zint -b 20 -d Kx7Qm2Rw9T -o "$work/zint128.png")
    zint417_ms=$(start_ms zint -b 55 -d Kx7Qm2Rw9T -o "$work/zint417.png")
    render_ratio=$(awk -v a="$render_ms" -v b="$zint128_ms" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    plain_ratio=$(awk -v a="$plain_ms" -v b="$zint128_ms" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    pdf417_ratio=$(awk -v a="$pdf417_ms" -v b="$zint417_ms" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    echo "one symbol against zint: Code 128 $render_ms ms / $zint128_ms ms = $render_ratio," \
        "Code 128 --no-text $plain_ms ms / $zint128_ms ms = $plain_ratio, PDF417 $pdf417_ms ms / $zint417_ms ms = $pdf417_ratio"
fi
for ms in "$plain_ms" "$pdf417_ms"; do
    if awk -v a="$ms" 'BEGIN { exit !(a >= 10) }'; then
        missed "a symbol takes 10 ms or more"
        break
    fi
done
exit $status
