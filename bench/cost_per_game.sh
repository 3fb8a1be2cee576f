#!/usr/bin/env bash
# What one more game costs the import as the book grows: the same 5,000 master games added to
# books of about 11 thousand, 1 million, 5 million and 10 million nodes, on one thread and on
# all cores. Measures only; it never fails on a slow result.
#
#   bench/cost_per_game.sh [BUILD_DIR] [CORPUS_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench (configured with -DBUILD_BENCHMARKS=ON when new, built here
# every time), CORPUS_DIR to ../shared/corpus, RUNS to 5. QB_BENCH_QUARNBOOK names another
# quarnbook to measure.
#
# The games of pgnmentor/ are cut in two: the last 5,000 are the batch, the others fill the
# books (whole games, made once and not timed): the first 150 games, the first 15,000, all of
# them, and all of them with 55,000 random legal games (bench/random_games) on top. Each run
# copies the book and adds the batch to it with `quarnbook import --load-depth 0
# --min-game-depth 0`, and beside it adds the batch's first game alone. An import of a book
# loads it, adds the games and saves it; the single game's import takes the same loading and
# saving, so the difference of the two medians, over 4,999, is what a game costs at that size.
# The batch adds nodes of its own (a third of a million to the smallest book): a row is the
# cost over the batch, between the sizes before and after it, which the row gives. Columns:
# book nodes before and after the batch, seconds of the batch and of the one game (medians),
# microseconds per game, and that cost over the cost of the first row.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
corpus="${2:-../shared/corpus}"
runs="${3:-5}"
qb="${QB_BENCH_QUARNBOOK:-$build/tools/quarnbook}"
generator="$build/bench/random_games"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON >/dev/null
targets=(random_games)
[ -z "${QB_BENCH_QUARNBOOK:-}" ] && targets+=(quarnbook)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
[ -d "$corpus/pgnmentor" ] || { echo "no corpus at $corpus" >&2; exit 1; }
qb="$(realpath "$qb")"
generator="$(realpath "$generator")"
jobs="$(nproc)"
batchGames=5000
whole=(--load-depth 0 --min-game-depth 0 --errors /dev/null)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in "$corpus"/pgnmentor/*.pgn.xz; do xz -dc "$f"; done > "$work/mentor.pgn"
total=$(grep -c '^\[Event ' "$work/mentor.pgn")
fill=$((total - batchGames))
# first_games N IN OUT: the first N games of IN (a game starts at its Event tag).
first_games() { awk -v n="$1" '/^\[Event /{g++} g<=n' "$2" > "$3"; }
awk -v n="$fill" '/^\[Event /{g++} g>n' "$work/mentor.pgn" > "$work/batch.pgn"
first_games 1 "$work/batch.pgn" "$work/one.pgn"
first_games 150 "$work/mentor.pgn" "$work/fill-s.pgn"
first_games 15000 "$work/mentor.pgn" "$work/fill-m.pgn"
first_games "$fill" "$work/mentor.pgn" "$work/fill-l.pgn"
"$generator" 55000 1 > "$work/random.pgn"

books=(s m l xl)
make_book() { # make_book NAME INPUT...
    local name="$1"; shift
    "$qb" import "$work/$name.book" "$@" --jobs "$jobs" "${whole[@]}" >/dev/null
}
make_book s "$work/fill-s.pgn"
make_book m "$work/fill-m.pgn"
make_book l "$work/fill-l.pgn"
make_book xl "$work/fill-l.pgn" "$work/random.pgn"
rm -f "$work/mentor.pgn" "$work/fill-"*.pgn "$work/random.pgn"
nodes() { "$qb" info "$1" | sed -n 's/^nodes=//p'; }

# one BOOK INPUT JOBS: seconds of one import of INPUT into a copy of BOOK.
one() {
    cp "$work/$1.book" "$work/run.book"
    local start end
    start=$(date +%s.%N)
    "$qb" import "$work/run.book" "$2" --jobs "$3" "${whole[@]}" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

echo "machine: $jobs cores, load $(cut -d' ' -f1-3 /proc/loadavg); batch: $batchGames games of" \
    "pgnmentor; runs: $runs"
for j in 1 "$jobs"; do
    printf '\n--jobs %s\n%-6s %10s %10s %9s %9s %10s %8s\n' "$j" book "nodes" "after" \
        "batch s" "1 game s" "us/game" "x first"
    firstCost=0
    for b in "${books[@]}"; do
        tb="" t1=""
        for ((r = 0; r < runs; r++)); do
            # Alternating order, so that a busy moment of the machine falls on both.
            if ((r % 2 == 0)); then
                tb+=" $(one "$b" "$work/batch.pgn" "$j")"; t1+=" $(one "$b" "$work/one.pgn" "$j")"
            else
                t1+=" $(one "$b" "$work/one.pgn" "$j")"; tb+=" $(one "$b" "$work/batch.pgn" "$j")"
            fi
        done
        mb=$(median <<<"$tb")
        m1=$(median <<<"$t1")
        after=$(
            one "$b" "$work/batch.pgn" 1 >/dev/null
            nodes "$work/run.book"
        )
        cost=$(echo "($mb - $m1) / ($batchGames - 1) * 1000000" | bc -l)
        [ "$firstCost" = 0 ] && firstCost=$cost
        printf '%-6s %10s %10s %9.3f %9.3f %10.2f %8.2f\n' "$b" "$(nodes "$work/$b.book")" \
            "$after" "$mb" "$m1" "$cost" "$(echo "$cost / $firstCost" | bc -l)"
    done
done
