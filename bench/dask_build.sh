#!/usr/bin/env bash
# The distributed build (dist/quarnbook-dask, a local cluster of W worker processes, two parts
# a worker) against the one-machine import (one thread, and all cores), on the master games of
# the corpus written COPIES times into one plain file. Every build's book is compared with the
# import's. Measures only; it never fails on a slow result.
#
#   bench/dask_build.sh [QUARNBOOK] [CORPUS_DIR] [RUNS] [COPIES] [LOAD_DEPTH]
#
# Columns: median, fastest and slowest wall clock in seconds, and the ratio to the one-thread
# import. A build's time includes starting its local cluster (about a second).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
qb="$(bench_quarnbook "${1:-}")"
qbd="$(realpath dist/quarnbook-dask)"
corpus="${2:-../shared/corpus}"
runs="${3:-3}"
copies="${4:-4}"
depth="${5:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for _ in $(seq 1 "$copies"); do xz -dc "$corpus"/pgnmentor/*.pgn.xz; done > "$work/games.pgn"
cd "$work"
echo "input: $(du -m games.pgn | cut -f1) MB, $(grep -c '^\[Event ' games.pgn) games, load depth $depth"

rows=("import, 1 thread" "import, $(nproc) threads" "dask, 1 worker" "dask, 2 workers"
      "dask, 4 workers" "dask, 8 workers")
declare -A times
run_row() { # ROW: one timed run, the book compared with the import's
    local start end
    rm -f row.book
    start=$(date +%s.%N)
    case "$1" in
        0) "$qb" import row.book games.pgn --jobs 1 --load-depth "$depth" -q 2>/dev/null ;;
        1) "$qb" import row.book games.pgn --load-depth "$depth" -q 2>/dev/null ;;
        *) local w=$(( 1 << ($1 - 2) ))
           "$qbd" build row.book games.pgn --workers $w --parts $((2 * w)) --quarnbook "$qb" \
               --load-depth "$depth" -q 2>/dev/null ;;
    esac
    end=$(date +%s.%N)
    if [ -f ref.book ]; then
        cmp -s ref.book row.book || echo "warning: ${rows[$1]} made another book" >&2
    else
        mv row.book ref.book
    fi
    times[$1]+="$(echo "$end - $start" | bc) "
}
for _ in $(seq 1 "$runs"); do
    for row in "${!rows[@]}"; do run_row "$row"; done
done
read -r base _ < <(echo "${times[0]}" | bench_stats)
printf '%-22s %8s %8s %8s %8s\n' row median fastest slowest ratio
for row in "${!rows[@]}"; do
    read -r m lo hi < <(echo "${times[$row]}" | bench_stats)
    printf '%-22s %8.2f %8.2f %8.2f %8.2f\n' "${rows[$row]}" "$m" "$lo" "$hi" "$(echo "$m / $base" | bc -l)"
done
