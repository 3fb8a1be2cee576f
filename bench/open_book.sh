#!/usr/bin/env bash
# Opening a large book and adding a few games to it, beside the file system's own speed.
#   bench/open_book.sh [BUILD_DIR] [RUNS]      (default build-bench, 5 runs)
# Makes a book of random games (bench/random_games, imported whole), then measures, runs
# interleaved so that drift of a shared machine touches every case alike:
#   info        `quarnbook info BOOK`: open the book (read, check every move, keys and links)
#   cat         `cat BOOK > /dev/null`, the file read from the page cache
#   write       `cat BOOK > COPY; sync COPY`: writing the file's bytes to the disk
#   import 6    `quarnbook import` of six more games into a copy of the book (open, link the
#               index, add the games, save: temporary file, sync, rename)
# Knobs: QB_BENCH_GAMES (random games, default 400000: about 38M nodes, 1.0 GB);
# QB_BENCH_BASELINE (another quarnbook binary, measured beside ours in every run, rows marked
# "(baseline)"; its info output and grown book are checked to be identical to ours).
# Prints medians (min-max) of wall seconds, MB/s of the book's bytes, and peak RSS; "beyond
# the tree" is the peak less the tree's own memory (nodes 64 bytes, path links 16 and index
# entries 8 bytes a node, index buckets 6 bytes each: at most one for two entries, a power of
# two; the buckets only once the index is linked). Generated files live in a scratch folder
# under /tmp and are deleted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-5}"
games="${QB_BENCH_GAMES:-400000}"
baseline="${QB_BENCH_BASELINE:-}"
qb="$build/tools/quarnbook"
generator="$build/bench/random_games"
source bench/common.sh
bench_build "$build" quarnbook random_games
work="$(mktemp -d /tmp/open_book.XXXXXX)"
trap 'rm -rf "$work"' EXIT

bench_random_book "$generator" "$qb" "$games" 1 "$work/random.pgn" "$work/big.book"
rm "$work/random.pgn"
"$generator" 6 2 > "$work/six.pgn"
big="$work/big.book"
bytes=$(stat -c %s "$big")
nodes=$("$qb" info "$big" | sed -n 's/^nodes=//p')
echo "book: $nodes nodes, $(awk -v b="$bytes" 'BEGIN{printf "%.3f GB", b / 1e9}') ($games random games)"

# Memory of the tree itself, in KB: with the index linked or not.
tree_kb() {
    awk -v n="$nodes" -v linked="$1" 'BEGIN {
        b = 1024; while (2 * b < n) b *= 2;
        printf "%d", (n * (64 + 16 + 8) + (linked ? b * 6 : 0)) / 1024 }'
}

bench_case "quarnbook info" "$qb info $big > $work/info.out"
[ -n "$baseline" ] && bench_case "quarnbook info (baseline)" "$baseline info $big > $work/info.base"
bench_case "cat (warm)" "cat $big > /dev/null"
bench_case "write (cat + sync)" "cat $big > $work/copy.book && sync $work/copy.book" "rm -f $work/copy.book"
bench_case "quarnbook import 6" \
    "$qb import $work/grown.book $work/six.pgn --load-depth 0 --min-game-depth 0 --errors /dev/null > /dev/null" \
    "rm -f $work/copy.book; cp $big $work/grown.book"
[ -n "$baseline" ] && bench_case "quarnbook import 6 (baseline)" \
    "$baseline import $work/base.book $work/six.pgn --load-depth 0 --min-game-depth 0 --errors /dev/null > /dev/null" \
    "rm -f $work/copy.book; cp $big $work/base.book"

bench_run "$runs" "$work"
rm -f "$work/copy.book"

printf "%-32s %-22s %9s %10s %14s\n" case "seconds, median (min-max)" "MB/s" "peak MB" "beyond tree"
for i in "${!bench_names[@]}"; do
    s=$(echo "${bench_seconds[$i]}" | bench_median)
    kb=$(echo "${bench_memory[$i]}" | bench_median)
    beyond="-"
    case "${bench_names[$i]}" in
    *info*) beyond=$(awk -v k="$kb" -v t="$(tree_kb 0)" -v f="$bytes" \
        'BEGIN{printf "%.2fx file", (k - t) * 1024 / f}') ;;
    *import*) beyond=$(awk -v k="$kb" -v t="$(tree_kb 1)" -v f="$bytes" \
        'BEGIN{printf "%.2fx file", (k - t) * 1024 / f}') ;;
    esac
    printf "%-32s %-22s %9.0f %10.0f %14s\n" "${bench_names[$i]}" "$(echo "${bench_seconds[$i]}" | bench_spread)" \
        "$(awk -v b="$bytes" -v s="$s" 'BEGIN{print b / 1e6 / s}')" "$(awk -v k="$kb" 'BEGIN{print k / 1024}')" \
        "$beyond"
done
if [ -n "$baseline" ]; then
    cmp -s "$work/info.out" "$work/info.base" && echo "info: identical" || echo "info: DIFFERENT"
    cmp -s "$work/grown.book" "$work/base.book" && echo "grown books: identical" ||
        echo "grown books: DIFFERENT"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
