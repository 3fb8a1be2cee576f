#!/usr/bin/env bash
# The import through the dialog "Processing PGN" beside `quarnbook import`, on the same files
# in one run, and how well the window answers meanwhile. Measures only; it never fails on a
# slow result.
#
#   bench/import_dialog_vs_cli.sh [BUILD_DIR] [CORPUS_DIR] [RUNS] [MILLIONS]
#
# BUILD_DIR defaults to build (configured with -DBUILD_BENCHMARKS=ON), CORPUS_DIR to
# ../shared/corpus, RUNS to 3 (medians are shown; the two tools take turns), MILLIONS to 1.
# Inputs, made in a temporary folder and removed at the end:
#   corpus   every file of the corpus as it lies there (xz files read compressed), one list
#   1M       the PGN Mentor games, decompressed and repeated to MILLIONS million games or more
# For each input: quarnbook import into a new book (the whole process: import and save) and
# the dialog (Import to the end of the run, OK, the document saved), their ratio, and the gaps
# between the dialog's turns of the event loop during the run (median, 99th percentile and
# largest, in ms; a timer asks for a turn every 10 ms). Then one run of the 1M input stopped
# after 2 s: how long Stop Import took to end the worker.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
corpus="${2:-../shared/corpus}"
runs="${3:-3}"
millions="${4:-1}"
qb="$build/tools/quarnbook"
dialog="$build/bench/import_dialog_bench"
[ -x "$qb" ] || { echo "no quarnbook at $qb (build it first)" >&2; exit 1; }
[ -x "$dialog" ] || { echo "no $dialog (configure with -DBUILD_BENCHMARKS=ON)" >&2; exit 1; }
[ -d "$corpus/pgnmentor" ] || { echo "no corpus at $corpus" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t corpusFiles < <(find "$corpus" -name '*.pgn' -o -name '*.pgn.xz' | sort)
for f in "$corpus"/pgnmentor/*.pgn.xz; do xz -dc "$f"; done > "$work/mentor.pgn"
perCopy=$(grep -c '^\[Event ' "$work/mentor.pgn")
copies=$(( (millions * 1000000 + perCopy - 1) / perCopy ))
for ((i = 0; i < copies; i++)); do cat "$work/mentor.pgn"; done > "$work/1M.pgn"
rm "$work/mentor.pgn"
echo "inputs: corpus = ${#corpusFiles[@]} files ($(du -cb "${corpusFiles[@]}" | tail -1 | cut -f1) bytes on disk);" \
     "1M = $copies copies of pgnmentor, $((copies * perCopy)) games, $(stat -c %s "$work/1M.pgn") bytes"

median() { sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p"; }
now() { date +%s.%N; }

measure() { # NAME FILE...
    local name="$1"; shift
    local cli=() dlg=() imp=() gmed=() g99=() gmax=() i start out games=0 cgames=0
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/cli.book" "$work/dialog.book"
        start=$(now)
        out=$("$qb" import "$work/cli.book" "$@" --min-game-depth 0 --errors /dev/null 2>/dev/null || true)
        cli+=("$(echo "$(now) - $start" | bc)")
        cgames=$(sed -n 's/^Games: \([0-9]*\).*/\1/p' <<<"$out")
        out=$("$dialog" --save "$work/dialog.book" "$@" 2>/dev/null)
        dlg+=("$(field total_s <<<"$out")")
        imp+=("$(field import_s <<<"$out")")
        gmed+=("$(field gap_median_ms <<<"$out")")
        g99+=("$(field gap_p99_ms <<<"$out")")
        gmax+=("$(field gap_max_ms <<<"$out")")
        games=$(field games <<<"$out")
    done
    local c d m
    c=$(printf '%s\n' "${cli[@]}" | median)
    d=$(printf '%s\n' "${dlg[@]}" | median)
    m=$(printf '%s\n' "${imp[@]}" | median)
    printf '%-7s games %8s/%-8s quarnbook %7.2f s  dialog %7.2f s (import %7.2f s)  ratio %5.3f  gaps ms: median %5s p99 %5s max %6s\n' \
        "$name" "$games" "$cgames" "$c" "$d" "$m" "$(echo "$d / $c" | bc -l)" \
        "$(printf '%s\n' "${gmed[@]}" | median)" "$(printf '%s\n' "${g99[@]}" | median)" \
        "$(printf '%s\n' "${gmax[@]}" | median)"
    echo "        runs: quarnbook ${cli[*]} | dialog ${dlg[*]}"
}

measure corpus "${corpusFiles[@]}"
measure 1M "$work/1M.pgn"
echo "stop after 2 s: $("$dialog" --stop-after 2 "$work/1M.pgn" 2>/dev/null)"
