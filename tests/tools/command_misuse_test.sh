#!/usr/bin/env bash
# Arguments a careless user gives: each is refused with a message that says what is wrong,
# before anything is written or any large amount of memory is taken.
#   command_misuse_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$qb" new b.book
"$qb" add b.book e4 e5 >/dev/null
cp b.book before.book
mkdir folder
printf '[Result "1-0"]\n1. e4 e5 1-0\n' > one.pgn

# Each case: the arguments, then a text the message must hold (| separates them).
while IFS='|' read -r arguments expected; do
  [ -n "$arguments" ] || continue
  status=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$qb" $arguments >out.txt 2>msg.txt || status=$?
  [ "$status" != 0 ] || fail "$arguments was accepted"
  [ "$status" -lt 128 ] || fail "$arguments ended by signal $((status - 128)): $(cat msg.txt)"
  grep -qF -- "$expected" msg.txt || fail "$arguments: $(cat msg.txt)"
  [ -z "$(ls p.* 2>/dev/null)" ] || fail "$arguments wrote a file"
  cmp -s b.book before.book || fail "$arguments changed the book"
done <<'CASES'
board --place 0,0,100000,100000 -o p.png|--place wants L,T,R,B, each from -16384 to 16384
board --place 0,0,2147483647,2147483647 -o p.png|--place wants L,T,R,B, each from -16384 to 16384
board --place -2147483648,0,0,0 -o p.png|--place wants L,T,R,B, each from -16384 to 16384
board --place 0,0,16384,16384 -o p.png|which does not fit a picture of at most 16384x16384
board --place -100,-100,400,400 -o p.png|which does not fit a picture of at most 16384x16384
board --size 300x300 -o p.png|the board settles at 0,0,516,516, which does not fit a picture of 300x300
board --size 20000x10 -o p.png|--size wants WxH, each from 1 to 16384
find b.book --fen garbage|'garbage' is not a position in FEN: the board does not have exactly eight ranks
options b.book pgnWin|pgnWin needs =VALUE (as in pgnWin=3)
import b.book one.pgn --players folder|cannot read players file 'folder': Is a directory
export b.book p.qcb --depth -1|--depth needs a whole number of 0 or more, not '-1'
fen b.book p.fen --depth -1|--depth needs a whole number of 0 or more, not '-1'
fen b.book p.fen --min-games -5|--min-games needs a whole number of 0 or more, not '-5'
CASES

# A board that fits is drawn at its settled size (the PNG header holds width and height).
"$qb" board --place 0,0,100,100 -o p.png
[ "$(od -An -tx1 -j16 -N8 p.png | tr -d ' \n')" = "0000008c0000008c" ] || fail "the settled board is not 140x140"

echo "command misuse: all checks passed"
