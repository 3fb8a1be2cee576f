#!/usr/bin/env bash
# quarnbook-dask build on a local cluster against quarnbook import on one machine: the same
# book bytes, the same error reports in the same order and the same counters, with whole files
# and files cut into byte ranges, with filters, into a new book and into one that exists; a
# part that fails on bad input fails the build, naming the file and the reason, and leaves the
# book as it was. Skipped (77) without Dask (Debian's python3-distributed).
#   dask_build_test.sh QUARNBOOK QUARNBOOK_DASK SAMPLES_DIR [CORPUS_DIR]
set -euo pipefail
qb="$1"
qbd="$2"
samples="$3"
corpus="${4:-}"
/usr/bin/python3 -c 'import distributed' 2>/dev/null || { echo "no Dask: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Inputs: the sample games as they are, with CR LF line ends, and gzip-compressed; a file of
# games that fail or are set up elsewhere, with comments that hold lines like game starts.
cp "$samples/world_matches.pgn" plain.pgn
sed 's/$/\r/' plain.pgn > crlf.pgn
awk '/^\[Event /{ n++ } n <= 200' plain.pgn | gzip -c > part.pgn.gz
{
    printf '[Event "a"]\n[Result "1-0"]\n\n1. e4 {a comment\n\n[Event "in a comment"]\n[Result "0-1"]\n\n} e5 2. Ke9 1-0\n\n'
    printf '[Event "b"]\n[White "Quarn 2"]\n[Result "0-1"]\n\n1. d4 d5 0-1\n\n'
} > odd.pgn
inputs=(plain.pgn odd.pgn part.pgn.gz crlf.pgn)
if [ -n "$corpus" ] && [ -d "$corpus/jvr" ]; then
    inputs+=("$corpus/jvr/computer.pgn.xz" "$corpus/misc/newyork1924.pgn.xz")
fi

same_as_import() { # NAME IMPORT-OPTIONS...: one build against one import
    local name="$1"
    shift
    "$qb" import one.book "${inputs[@]}" "$@" --errors one.errors > one.out 2>/dev/null
    "$qbd" build dask.book "${inputs[@]}" "$@" --quarnbook "$qb" --workers 3 --parts 9 \
        --min-part-bytes 50000 --errors dask.errors > dask.out 2> dask.err ||
        fail "$name: the build failed: $(cat dask.err)"
    cmp -s one.book dask.book || fail "$name: the books differ"
    cmp -s one.errors dask.errors || fail "$name: the error reports differ"
    cmp -s one.out dask.out || fail "$name: counters $(cat one.out) against $(cat dask.out)"
    grep -q "dashboard http" dask.err || fail "$name: no dashboard address: $(cat dask.err)"
    grep -Eq "parts ([0-9]+)/\1$" dask.err || fail "$name: no progress: $(cat dask.err)"
    [ "$(grep -c "parts [0-9]*/" dask.err)" -gt 4 ] || fail "$name: too few parts: $(cat dask.err)"
}

same_as_import "defaults"
rm -f one.book dask.book
same_as_import "whole games, engine and player filters" --load-depth 0 --min-game-depth 0 \
    --engine Quarn --player "Lasker, Emanuel" --sides one
rm -f one.book dask.book

# Into a book that exists: the build adds to it as the import does.
"$qb" new one.book > /dev/null
"$qb" add one.book e4 e5 Nf3 > /dev/null
"$qb" options one.book relevance=20 > /dev/null
cp one.book dask.book
"$qb" import one.book "${inputs[@]}" --errors one.errors > one.out 2>/dev/null
"$qbd" build dask.book "${inputs[@]}" --quarnbook "$qb" --workers 2 --parts 5 \
    --min-part-bytes 50000 --errors dask.errors -q > /dev/null ||
    fail "into an existing book: the build failed"
cmp -s one.book dask.book || fail "into an existing book: the books differ"

# A part that fails on bad input: the build fails, naming the file and the reason, and the
# book is left as it was.
head -c 40000 part.pgn.gz > cut.pgn.gz
cp dask.book before.book
if "$qbd" build dask.book plain.pgn cut.pgn.gz --quarnbook "$qb" --workers 2 -q 2> msg.txt; then
    fail "a build with a damaged file succeeded"
fi
grep -q "cut.pgn.gz" msg.txt || fail "the damaged file is not named: $(cat msg.txt)"
grep -q "Damaged compressed file" msg.txt || fail "no reason given: $(cat msg.txt)"
grep -q "the book file was not changed" msg.txt || fail "$(cat msg.txt)"
cmp -s dask.book before.book || fail "the failed build changed the book"
if "$qbd" build new.book cut.pgn.gz --quarnbook "$qb" --workers 1 -q 2> /dev/null; then
    fail "a build of a damaged file succeeded"
fi
[ ! -e new.book ] || fail "a failed build left a book"

# A file that ends inside a game, before another file: the import of the list reads that game
# on into the next file, which parts read apart cannot; the build says so and writes nothing.
head -c 30000 plain.pgn > cut.pgn
if "$qbd" build new.book cut.pgn plain.pgn --quarnbook "$qb" --workers 2 -q 2> msg.txt; then
    fail "a build of a file list with a cut game succeeded"
fi
grep -q "cut.pgn ends inside a game" msg.txt || fail "cut game: $(cat msg.txt)"
[ ! -e new.book ] || fail "a failed build left a book"
if ls -a | grep -q 'quarnbook-dask-'; then fail "scratch folders left: $(ls -a)"; fi
echo "dask build: ok"
