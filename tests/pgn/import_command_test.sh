#!/usr/bin/env bash
# The import command end to end: a new book, adding to it, and the cases that must leave the
# book file as it was (a book that cannot be loaded, a missing PGN). A PGN name holding ";"
# is one file like any other: the files reach the importer as a list of names.
#   import_command_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Three games: one of 2 half-moves, one broken (illegal Ke3), one of 3 half-moves.
printf '[Result "1-0"]\n1. e4 e5 1-0\n\n[Result "0-1"]\n1. e4 e5 2. Ke3 0-1\n\n[Result "1/2-1/2"]\n1. d4 d5 2. c4 1/2-1/2\n' > games.pgn

out=$("$qb" import new.book games.pgn --min-game-depth 3 --errors errors.txt)
[ "$out" = "Games: 3  Successful: 2  Skipped: 1  Errors: 1" ] || fail "first import: $out"
[ -s new.book ] || fail "no book written"
grep -q '^Text: "Ke3"' errors.txt || fail "error report missing: $(cat errors.txt)"

# A second run adds to the loaded book; a limit of one game stops after it.
out=$("$qb" import new.book games.pgn --min-game-depth 0 --games 1 2>/dev/null)
[ "$out" = "Games: 1  Successful: 1  Skipped: 0  Errors: 0" ] || fail "second import: $out"

# A player named on the command line filters by one side unless --sides says otherwise.
printf '[White "Anna"]\n[Black "Bob"]\n[Result "1-0"]\n1. e4 1-0\n\n[White "Carl"]\n[Black "Dora"]\n[Result "0-1"]\n1. d4 0-1\n' > players.pgn
out=$("$qb" import p1.book players.pgn --min-game-depth 0 --player Bob)
[ "$out" = "Games: 2  Successful: 2  Skipped: 1  Errors: 0" ] || fail "--player alone: $out"
out=$("$qb" import p2.book players.pgn --min-game-depth 0 --player Bob --sides all)
[ "$out" = "Games: 2  Successful: 2  Skipped: 0  Errors: 0" ] || fail "--player with --sides all: $out"

# Input that cannot be read to its end fails the import and leaves the book as it was; the
# message names the file and what was found. The kind of data is told by its content.
for i in $(seq 1 300); do cat games.pgn; done > many.pgn
gzip -9 -c many.pgn > many.pgn.gz
head -c $(( $(stat -c %s many.pgn.gz) / 2 )) many.pgn.gz > half.pgn.gz
xz -c many.pgn > many.pgn.xz
head -c $(( $(stat -c %s many.pgn.xz) / 2 )) many.pgn.xz > half.pgn.xz
bzip2 -c many.pgn > flipped.pgn.bz2
printf '\x55' | dd of=flipped.pgn.bz2 bs=1 seek=$(( $(stat -c %s flipped.pgn.bz2) / 2 )) conv=notrunc 2>/dev/null
{ cat games.pgn; printf '\0'; cat games.pgn; } > nul.pgn
cp new.book before.book
for bad in half.pgn.gz half.pgn.xz flipped.pgn.bz2 nul.pgn /dev/zero; do
    if "$qb" import new.book "$bad" --min-game-depth 0 > /dev/null 2> msg.txt; then
        fail "$bad: the import succeeded"
    fi
    grep -q "\"$bad\"[ a-z0-9,]*: " msg.txt || fail "$bad: no file named: $(cat msg.txt)"
    grep -q "the book file was not changed" msg.txt || fail "$bad: $(cat msg.txt)"
    cmp -s new.book before.book || fail "$bad: the book changed"
done
grep -q "Input ends at a zero byte" msg.txt || fail "NUL: $(cat msg.txt)"
if "$qb" lines nul.pgn > /dev/null 2> msg.txt; then fail "lines of nul.pgn succeeded"; fi
grep -q "Input ends at a zero byte" msg.txt || fail "lines NUL: $(cat msg.txt)"
cp many.pgn.gz gzip-named.pgn.xz
cp many.pgn plain-named.pgn.gz
out=$("$qb" import kinds.book gzip-named.pgn.xz plain-named.pgn.gz --min-game-depth 0 2>/dev/null)
[ "$out" = "Games: 1800  Successful: 1200  Skipped: 0  Errors: 600" ] || fail "kinds by content: $out"

# The games read on several threads make the book, reports and counters of one thread.
for jobs in 1 3; do
    "$qb" import jobs$jobs.book many.pgn.xz games.pgn --min-game-depth 0 --load-depth 0 \
        --jobs $jobs --errors jobs$jobs.txt > jobs$jobs.out
done
cmp -s jobs1.book jobs3.book || fail "--jobs 3 made another book"
cmp -s jobs1.txt jobs3.txt || fail "--jobs 3 reported otherwise"
cmp -s jobs1.out jobs3.out || fail "--jobs 3 counted otherwise: $(cat jobs3.out)"
# So do damaged files. Regression: a run that ended inside the text the decoder handed out
# together with its damage (here a wrong check at the end of the gzip data, met while the
# text of CRLF lines still fills the block before) did not tell the damage with one thread.
crlf_games() { for _ in $(seq "$1"); do printf '[Result "1-0"]\r\n1. e4 e5 1-0\r\n\r\n'; done; }
{ crlf_games 3900; printf '[Result "1-0"]\r\n1. d4 d5 2. B6"]\r\n\r\n'; crlf_games 1500; } | gzip -n > check.pgn.gz
# (The CRC of the text is not 0: the check fails.)
printf '\0\0\0\0' | dd of=check.pgn.gz bs=1 seek=$(( $(stat -c %s check.pgn.gz) - 8 )) conv=notrunc 2>/dev/null
for damaged in check.pgn.gz half.pgn.gz half.pgn.xz flipped.pgn.bz2; do
    for jobs in 1 3; do
        rm -f damaged$jobs.book
        "$qb" import damaged$jobs.book "$damaged" --min-game-depth 0 --jobs $jobs \
            --errors damaged$jobs.txt > damaged$jobs.out 2> damaged$jobs.msg || true
    done
    for kind in txt out msg; do
        cmp -s damaged1.$kind damaged3.$kind || fail "$damaged: --jobs 3 reported otherwise: $(cat damaged3.msg)"
    done
    [ "$damaged" != check.pgn.gz ] || grep -q '"check.pgn.gz": Damaged compressed file: incorrect data check' \
        damaged1.msg || fail "the damage of check.pgn.gz was not told: $(cat damaged1.msg)"
done
if "$qb" import jobs.book games.pgn --jobs many 2>msg.txt; then fail "--jobs many was accepted"; fi
grep -q -- "--jobs needs a whole number from 0 to 1024, not .many." msg.txt || fail "no --jobs message: $(cat msg.txt)"

# A counter at its largest value stays there (it wrapped to -2147483648), and info says so.
"$qb" new full.book
printf '\xff\xff\xff\x7f' | dd of=full.book bs=1 seek=78 conv=notrunc 2>/dev/null  # the root's whiteWins
"$qb" import full.book games.pgn --min-game-depth 0 --games 1 >/dev/null
"$qb" info full.book > info.txt
grep -q "^Statistic: White:2147483647  Draws:0  Black:0$" info.txt || fail "root counter: $(cat info.txt)"
grep -q "^saturated=1 (nodes with a counter at 2147483647, which counts no more games)$" info.txt \
  || fail "info does not tell the saturated counter: $(cat info.txt)"
if "$qb" info new.book | grep -q saturated; then fail "saturation told of a book without any"; fi

cp new.book before.book
# Refusals leave the book untouched and fail with a message.
echo "not a book" > broken.book
if "$qb" import broken.book games.pgn 2>msg.txt; then fail "a broken book was accepted"; fi
[ "$(cat broken.book)" = "not a book" ] || fail "broken book was changed"
grep -q "cannot load book" msg.txt || fail "no load message: $(cat msg.txt)"
cp games.pgn 'semi;colon.pgn'
out=$("$qb" import semi.book 'semi;colon.pgn' --min-game-depth 3 2>/dev/null)
[ "$out" = "Games: 3  Successful: 2  Skipped: 1  Errors: 1" ] || fail "a name with ;: $out"
if "$qb" import new.book missing.pgn 2>msg.txt; then fail "a missing PGN was accepted"; fi
cmp -s new.book before.book || fail "the book changed on a refused import"
echo "import command: all checks passed"
