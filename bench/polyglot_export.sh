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
# Built every time (a build that is up to date costs a moment), so that an old binary is never
# measured for today's sources.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON -DBUILD_APP=OFF -DBUILD_TESTING=OFF \
        >/dev/null
fi
cmake --build "$build" -j 5 --target quarnbook random_games >/dev/null
work="$(mktemp -d /tmp/polyglot_export.XXXXXX)"
trap 'rm -rf "$work"' EXIT

"$generator" "$games" 7 > "$work/random.pgn"
"$qb" import "$work/big.book" "$work/random.pgn" --load-depth 0 --min-game-depth 0 \
    --errors /dev/null > /dev/null
big="$work/big.book"
nodes=$("$qb" info "$big" | sed -n 's/^nodes=//p')
echo "book: $nodes nodes ($games random games, $(($(stat -c %s "$work/random.pgn") / 1000000)) MB of PGN)"

names=()
commands=()
prepare=()
add() { names+=("$1"); commands+=("$2"); prepare+=("${3:-true}"); }
add "info (open the book)" "$qb info $big > /dev/null"
add "export (.qcb)" "$qb export $big $work/out.qcb > /dev/null"
add "export-polyglot (book)" "$qb export-polyglot $big $work/book.bin > /dev/null"
add "export-polyglot (polyglot)" "$qb export-polyglot $big $work/ours.bin --weights polyglot --min-games 1 > /dev/null"
if [ -x "$pg" ]; then
    add "polyglot make-book" "$pg make-book -pgn $work/random.pgn -bin $work/theirs.bin -min-game 1 > /dev/null 2>&1"
fi
add "import + export-polyglot" \
    "$qb import $work/new.book $work/random.pgn --load-depth 0 --min-game-depth 0 --errors /dev/null > /dev/null && $qb export-polyglot $work/new.book $work/new.bin --weights polyglot --min-games 1 > /dev/null" \
    "rm -f $work/new.book"

declare -A seconds memory
for ((run = 1; run <= runs; run++)); do
    for i in "${!names[@]}"; do
        eval "${prepare[$i]}"
        sync
        /usr/bin/time -f "%e %M" -o "$work/time" bash -c "${commands[$i]}"
        read -r s kb < "$work/time"
        seconds[$i]+="$s "
        memory[$i]+="$kb "
    done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {
    printf "%.2f (%.2f-%.2f)", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[1], a[NR] }'; }
med() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {
    print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
open=$(echo "${seconds[0]}" | med)
printf "%-28s %-22s %10s %10s\n" case "seconds, median (min-max)" "less open" "peak MB"
for i in "${!names[@]}"; do
    s=$(echo "${seconds[$i]}" | med)
    own="-"
    case "${names[$i]}" in export*) own=$(awk -v s="$s" -v o="$open" 'BEGIN{printf "%.2f", s - o}') ;; esac
    printf "%-28s %-22s %10s %10.0f\n" "${names[$i]}" "$(echo "${seconds[$i]}" | median)" "$own" \
        "$(awk -v k="$(echo "${memory[$i]}" | med)" 'BEGIN{print k / 1024}')"
done
ratio() { awk -v a="$(echo "${seconds[$1]}" | med)" -v b="$(echo "${seconds[$2]}" | med)" \
    -v o="${3:-0}" 'BEGIN{printf "%.2f", (a - o) / (b - o)}'; }
echo "export (.qcb) / export-polyglot (book), whole commands: $(ratio 1 2)x; less opening: $(ratio 1 2 "$open")x"
if [ -x "$pg" ]; then
    echo "polyglot make-book / export-polyglot (polyglot): $(ratio 4 3)x"
    echo "polyglot make-book / import + export-polyglot: $(ratio 4 5)x"
    cmp -s "$work/ours.bin" "$work/theirs.bin" && echo "the two files: identical" ||
        echo "the two files: DIFFERENT"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
