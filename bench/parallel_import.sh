#!/usr/bin/env bash
# The import on one thread against all cores, beside polyglot make-book, in one run on the same
# master games (all of pgnmentor, 59 MB): the plain file and the .xz files as they come, whole
# games and the first 40 plies. Measures only; it never fails on a slow result.
#
#   bench/parallel_import.sh [QUARNBOOK] [CORPUS_DIR] [RUNS] [JOBS]
#
# QUARNBOOK names the binary to measure, as it is; without it (or with ""), build-bench's
# quarnbook is built here first (configured when new), so that an old binary left there is
# never measured for today's sources. CORPUS_DIR defaults to ../shared/corpus, RUNS to 3, JOBS
# (the threads of the parallel rows) to one per core. The runs of all rows take turns, so that
# a busy moment of the shared machine spreads over them. Columns: median, fastest and slowest
# wall clock in seconds, games per second, MB per second of uncompressed text, and how many
# times polyglot's time of the same work. Rows:
#   polyglot                 make-book -pgn (whole games) or -max-ply 40, on the plain file
#   1 thread / N threads     quarnbook import --jobs 1 / --jobs N, plain file or the .xz files
#   one .xz in blocks        the plain file as one .xz written by multi-threaded xz (blocks of
#                            4 MiB), which N threads decode block by block side by side
#   parse only               every game read and refused (--min-game-depth 1000): the work the
#                            threads share, without the tree that one thread builds
# The books of one thread and of N threads are compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
qb="$(bench_quarnbook "${1:-}")"
corpus="${2:-../shared/corpus}"
runs="${3:-3}"
jobs="${4:-$(nproc)}"
polyglot="$(command -v polyglot || echo /usr/games/polyglot)"
[ -x "$qb" ] || { echo "no quarnbook at $qb (build it first)" >&2; exit 1; }
[ -d "$corpus/pgnmentor" ] || { echo "no corpus at $corpus" >&2; exit 1; }
[ -x "$polyglot" ] || { echo "polyglot is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
xzs=("$corpus"/pgnmentor/*.pgn.xz)
for f in "${xzs[@]}"; do xz -dc "$f"; done > "$work/mentor.pgn"
xz -T0 -6 --block-size=4MiB -c "$work/mentor.pgn" > "$work/blocks.pgn.xz"
bytes=$(stat -c %s "$work/mentor.pgn")
games=$(grep -c '^\[Event ' "$work/mentor.pgn")
load_before=$(cut -d' ' -f1 /proc/loadavg)

full=(--load-depth 0 --min-game-depth 0)
plies40=(--load-depth 39 --min-game-depth 0)
names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
ours() { # ours NAME JOBS INPUT... -- OPTIONS...
    local name="$1" j="$2"; shift 2
    local inputs=() 
    while [ "$1" != -- ]; do inputs+=("$1"); shift; done
    shift
    add "$name" "$qb import $work/out-$j.book ${inputs[*]} --jobs $j --errors /dev/null $*"
}
for work_kind in full 40; do
    if [ $work_kind = full ]; then opts=("${full[@]}"); pg=""; else opts=("${plies40[@]}"); pg="-max-ply 40"; fi
    add "$work_kind: polyglot" "$polyglot make-book -pgn $work/mentor.pgn -bin $work/out.bin $pg"
    ours "$work_kind: 1 thread, plain" 1 "$work/mentor.pgn" -- "${opts[@]}"
    ours "$work_kind: $jobs threads, plain" "$jobs" "$work/mentor.pgn" -- "${opts[@]}"
    ours "$work_kind: 1 thread, .xz" 1 "${xzs[@]}" -- "${opts[@]}"
    ours "$work_kind: $jobs threads, .xz" "$jobs" "${xzs[@]}" -- "${opts[@]}"
    ours "$work_kind: $jobs threads, one .xz in blocks" "$jobs" "$work/blocks.pgn.xz" -- "${opts[@]}"
done
ours "parse only: 1 thread, plain" 1 "$work/mentor.pgn" -- --min-game-depth 1000
ours "parse only: $jobs threads, plain" "$jobs" "$work/mentor.pgn" -- --min-game-depth 1000

declare -A times
same=yes
for ((r = 0; r < runs; r++)); do
    for i in "${!commands[@]}"; do
        rm -f "$work"/out-*.book "$work/out.bin"
        t=$( { /usr/bin/time -f "%e" bash -c "${commands[$i]} >/dev/null 2>&1"; } 2>&1 | tail -1)
        times[$i]="${times[$i]:-} $t"
        # The book of N threads against that of one thread, for the same work.
        if [[ "${names[$i]}" == *"1 thread"* ]]; then cp "$work/out-1.book" "$work/ref.book"; fi
        if [[ "${names[$i]}" == *"$jobs threads"* && "${names[$i]}" != parse* ]]; then
            cmp -s "$work/out-$jobs.book" "$work/ref.book" || same=no
        fi
    done
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

printf 'pgnmentor: %d games, %.1f MB; %d runs each; %d cores, load %s before and %s after\n' \
    "$games" "$(echo "$bytes / 1000000" | bc -l)" "$runs" "$(nproc)" "$load_before" "$load_after"
printf '%-44s %8s %8s %8s %10s %8s %10s\n' row median min max games/s MB/s "x polyglot"
polyglot_median=0
for i in "${!commands[@]}"; do
    read -r med lo hi <<<"$(bench_stats <<<"${times[$i]}")"
    [[ "${names[$i]}" == *polyglot ]] && polyglot_median=$med
    ratio=$(awk -v p="$polyglot_median" -v m="$med" 'BEGIN{ if (p > 0 && m > 0) printf "%.1f", p / m; else print "-" }')
    [[ "${names[$i]}" == parse* ]] && ratio="-"
    printf '%-44s %8.2f %8.2f %8.2f %10.0f %8.1f %10s\n' "${names[$i]}" "$med" "$lo" "$hi" \
        "$(echo "$games / $med" | bc -l)" "$(echo "$bytes / $med / 1000000" | bc -l)" "$ratio"
done
echo "books of 1 and $jobs threads identical: $same"
