#!/usr/bin/env bash
# A book holding a move that is not legal in its position (two bytes of 1. e4 changed to
# c2-b4): every command loads it, info counts it, export leaves it out with what lies below
# it, and a book saved after add loads again with the move kept as it was.
#   illegal_move_book_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$qb" new b.book
"$qb" add b.book e4 e5 Nf3 Nc6 > /dev/null
"$qb" add b.book d4 d5 > /dev/null
# Node 1 starts after the 60 option bytes, the count and the root's 27 bytes: its move is
# e2e4 (from 0x14, to 0x34); c2b4 is from 0x12, to 0x31.
[ "$(od -A n -t x1 -j 91 -N 2 b.book | tr -d ' ')" = "1434" ] || fail "the layout of the book"
printf '\x12\x31' | dd of=b.book bs=1 seek=91 conv=notrunc 2> /dev/null
cp b.book damaged.book

"$qb" info b.book | grep -qx "illegalMoves=1 (with 3 nodes below them)" || fail "info: $("$qb" info b.book)"
out=$("$qb" export b.book b.qcb)
[ "$out" = "$(printf '2 records written\nleft out: 1 moves not legal in their positions, with 3 nodes below them')" ] \
    || fail "export: $out"
"$qb" probe b.qcb | grep -qx "d2d4 level 7 100%" || fail "probe: $("$qb" probe b.qcb)"
"$qb" show b.book --depth 4 > /dev/null || fail "show"
"$qb" fen b.book f.fen --depth 2 --min-games 0 || fail "fen"
[ "$(cat f.fen)" = "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2" ] || fail "fen: $(cat f.fen)"

# Whatever loads saves to a book that loads, the marked move kept byte for byte.
"$qb" add b.book d4 d5 c4 > /dev/null
"$qb" info b.book | grep -qx "nodes=8" || fail "after add: $("$qb" info b.book)"
cmp -i 64 -n 40 b.book damaged.book || fail "the root and the marked node changed"
[ "$(od -A n -t x1 -j 91 -N 2 b.book | tr -d ' ')" = "1231" ] || fail "the marked move changed"
"$qb" export b.book c.qcb | grep -q "^3 records written" || fail "export after add"
"$qb" options b.book pgnWin=4 > /dev/null
"$qb" info b.book | grep -qx "illegalMoves=1 (with 3 nodes below them)" || fail "after options"
echo "illegal move book: all checks passed"
