#!/usr/bin/env bash
# quarnbook-dask build on a real cluster (a `dask scheduler` and `dask worker` processes, as
# .ci/run starts them on this machine): the book of the corpus equals the one-machine import,
# also when a worker is killed (kill -9) while it imports a part: Dask runs the part again on
# another worker, and the bytes stay the same.
#   dask_cluster_test.sh QUARNBOOK QUARNBOOK_DASK SCHEDULER_ADDRESS VICTIM_PID CORPUS_DIR
# (CORPUS_DIR may be missing: the sample games are used then).
set -euo pipefail
qb="$(realpath "$1")"
qbd="$(realpath "$2")"
scheduler="$3"
victim="$4"
corpus="$5"
samples="$(realpath "$(dirname "$0")/../../samples/world_matches.pgn")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The master games as one plain file (cut into ranges), beside compressed files taken whole.
# Where the corpus is not there (a fresh machine), the committed sample games stand in: six
# times over as the plain file, and once compressed.
if compgen -G "$corpus/pgnmentor/*.pgn.xz" > /dev/null; then
    xz -dc "$corpus"/pgnmentor/*.pgn.xz > master.pgn
    inputs=(master.pgn "$corpus"/jvr/*.pgn.xz)
else
    for _ in 1 2 3 4 5 6; do cat "$samples"; done > master.pgn
    xz -c "$samples" > samples.pgn.xz
    inputs=(master.pgn samples.pgn.xz)
fi
"$qb" import one.book "${inputs[@]}" --load-depth 0 --errors one.errors > one.out 2> /dev/null

build() { # BOOK: the build on the cluster, in parts of a few MB (each takes a while)
    "$qbd" build "$1" "${inputs[@]}" --load-depth 0 --scheduler "$scheduler" --parts 8 \
        --quarnbook "$qb" --scratch "$work/scratch" --errors "$1.errors" > "$1.out" 2> "$1.err"
}
build first.book || fail "the build failed: $(cat first.book.err)"
cmp -s one.book first.book || fail "the cluster's book differs from the import's"
cmp -s one.errors first.book.errors || fail "the error reports differ"
cmp -s one.out first.book.out || fail "the counters differ: $(cat first.book.out)"

# Again, killing the victim worker as soon as it runs a part (a quarnbook child of it).
build second.book &
builder=$!
killed=0
for _ in $(seq 1 3000); do
    if pgrep -P "$victim" -x quarnbook > /dev/null; then
        kill -9 "$victim"
        killed=1
        break
    fi
    kill -0 "$builder" 2> /dev/null || break
    sleep 0.01
done
wait "$builder" || fail "the build with a killed worker failed: $(cat second.book.err)"
[ "$killed" = 1 ] || fail "the worker ran no part to be killed in"
kill -0 "$victim" 2> /dev/null && fail "the worker was not killed"
cmp -s one.book second.book || fail "the book differs after a worker was killed"
cmp -s one.errors second.book.errors || fail "the error reports differ after a worker was killed"
echo "dask cluster: ok (worker $victim killed during a part)"
