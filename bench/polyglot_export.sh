#!/usr/bin/env bash
# Writing a Polyglot book of a book of about 10M nodes, beside writing its compressed book and
# beside polyglot make-book building the same file from the PGN.
#   bench/polyglot_export.sh [BUILD_DIR] [RUNS]      (default build-bench, 5 runs)
# Makes a book of random games (bench/random_games, imported whole, every move counted with
# its game's result), then measures, runs interleaved so that drift of a shared machine
# touches every case alike:
#   info                  `quarnbook info BOOK`: opening the book, which every export does too
#   export                `quarnbook export BOOK QCB`: the compressed book
#   export-polyglot       `quarnbook export-polyglot BOOK BIN` (book weights: the compressed
#                         book's moves), and with --weights polyglot (every move with a win or
#                         a draw, polyglot's weights)
#   make-book             `polyglot make-book -pgn PGN -bin BIN -min-game 1`: the file of
#                         --weights polyglot --min-games 1 (checked to be the same bytes)
#   import + export       `quarnbook import` of the PGN into a new book, then export-polyglot
#                         --weights polyglot --min-games 1: our way from the PGN to the file
# Knobs: QB_BENCH_GAMES (random games, default 100000: about 9.5M nodes).
# Prints medians (min-max) of wall seconds and peak RSS, the export's own time (the median
# less the median of info), and the ratios. Generated files live in a scratch folder under
# /tmp and are deleted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-5}"
games="${QB_BENCH_GAMES:-100000}"
qb="$build/tools/quarnbook"
generator="$build/bench/random_games"
pg="$(command -v polyglot || echo /usr/games/polyglot)"
source bench/common.sh
bench_build "$build" quarnbook random_games
work="$(mktemp -d /tmp/polyglot_export.XXXXXX)"
trap 'rm -rf "$work"' EXIT

bench_random_book "$generator" "$qb" "$games" 7 "$work/random.pgn" "$work/big.book"
big="$work/big.book"
nodes=$("$qb" info "$big" | sed -n 's/^nodes=//p')
echo "book: $nodes nodes ($games random games, $(($(stat -c %s "$work/random.pgn") / 1000000)) MB of PGN)"

bench_case "info (open the book)" "$qb info $big > /dev/null"
bench_case "export (.qcb)" "$qb export $big $work/out.qcb > /dev/null"
bench_case "export-polyglot (book)" "$qb export-polyglot $big $work/book.bin > /dev/null"
bench_case "export-polyglot (polyglot)" "$qb export-polyglot $big $work/ours.bin --weights polyglot --min-games 1 > /dev/null"
if [ -x "$pg" ]; then
    bench_case "polyglot make-book" "$pg make-book -pgn $work/random.pgn -bin $work/theirs.bin -min-game 1 > /dev/null 2>&1"
fi
bench_case "import + export-polyglot" \
    "$qb import $work/new.book $work/random.pgn --load-depth 0 --min-game-depth 0 --errors /dev/null > /dev/null && $qb export-polyglot $work/new.book $work/new.bin --weights polyglot --min-games 1 > /dev/null" \
    "rm -f $work/new.book"

bench_run "$runs" "$work"

open=$(echo "${bench_seconds[0]}" | bench_median)
printf "%-28s %-22s %10s %10s\n" case "seconds, median (min-max)" "less open" "peak MB"
for i in "${!bench_names[@]}"; do
    s=$(echo "${bench_seconds[$i]}" | bench_median)
    own="-"
    case "${bench_names[$i]}" in export*) own=$(awk -v s="$s" -v o="$open" 'BEGIN{printf "%.2f", s - o}') ;; esac
    printf "%-28s %-22s %10s %10.0f\n" "${bench_names[$i]}" "$(echo "${bench_seconds[$i]}" | bench_spread)" "$own" \
        "$(awk -v k="$(echo "${bench_memory[$i]}" | bench_median)" 'BEGIN{print k / 1024}')"
done
ratio() { awk -v a="$(echo "${bench_seconds[$1]}" | bench_median)" -v b="$(echo "${bench_seconds[$2]}" | bench_median)" \
    -v o="${3:-0}" 'BEGIN{printf "%.2f", (a - o) / (b - o)}'; }
echo "export (.qcb) / export-polyglot (book), whole commands: $(ratio 1 2)x; less opening: $(ratio 1 2 "$open")x"
if [ -x "$pg" ]; then
    echo "polyglot make-book / export-polyglot (polyglot): $(ratio 4 3)x"
    echo "polyglot make-book / import + export-polyglot: $(ratio 4 5)x"
    cmp -s "$work/ours.bin" "$work/theirs.bin" && echo "the two files: identical" ||
        echo "the two files: DIFFERENT"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
