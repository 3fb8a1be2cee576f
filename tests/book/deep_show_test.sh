#!/usr/bin/env bash
# show walks the tree as deep as asked without a call per level: knights out and back bring
# the start position again after four half-moves, so the line continues through the root's
# own list as deep as the display goes. With a small stack, a call per level ran out of it.
#   deep_show_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$qb" new b.book > /dev/null
"$qb" add b.book Nf3 Nf6 Ng1 Ng8 > /dev/null
(ulimit -s 256; "$qb" show b.book --depth 20000) > shown.txt || fail "show exited with $?"
lines=$(wc -l < shown.txt)
[ "$lines" -eq 20001 ] || fail "show printed $lines lines instead of 20001"
last=$(tail -n 1 shown.txt)
[ "$last" = "$(printf '%*s' 40000 '')f6g8 [G:0][L:100%] [I]" ] || fail "last line: ${last##* }"
echo "deep show: all checks passed"
