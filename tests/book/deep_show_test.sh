#!/usr/bin/env bash
# show prints as much as the book holds, not as many lines as lead through it: a list shared
# by transpositions is printed once and referred to where it is met again, the indent stops
# growing past a few levels, and the walk takes no call per level (a small stack holds it).
#   deep_show_test.sh QUARNBOOK DEEP_LINE
set -euo pipefail
qb="$1"
deep_line="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Knights out and back bring the start position again after four half-moves: the line goes
# on through the root's own list, which is referred to instead of printed again.
"$qb" new b.book > /dev/null
"$qb" add b.book Nf3 Nf6 Ng1 Ng8 > /dev/null
"$qb" show b.book --depth 20000 > shown.txt || fail "show exited with $?"
[ "$(wc -l < shown.txt)" -eq 5 ] || fail "the knights' book: $(cat shown.txt)"
[ "$(tail -n 1 shown.txt)" = "        f6g8 [G:0][L:100%] [I] = transposition, see the start position" ] \
  || fail "last line: $(tail -n 1 shown.txt)"

# Twelve pairs of moves, each pair played in both orders: 4096 lines of 48 half-moves
# through 24 nodes a pair. Every node is printed once, which is as many lines as nodes.
"$qb" new d.book > /dev/null
pairs=("Nf3 Nf6 Nc3 Nc6" "e3 e6 d3 d6" "Be2 Be7 Bd2 Bd7" "a3 a6 h3 h6" "b3 b6 g3 g6"
       "Rb1 Rb8 Rg1 Rg8" "Ra1 Ra8 Rh1 Rh8" "Ng5 Ng4 Nb5 Nb4" "Nf3 Nf6 Nc3 Nc6"
       "Bf1 Bf8 Bc1 Bc8" "Ng5 Ng4 Nb5 Nb4" "Nf3 Nf6 Nc3 Nc6")
line=()
for pair in "${pairs[@]}"; do
  read -r w1 b1 w2 b2 <<< "$pair"
  "$qb" add -q d.book "${line[@]}" "$w1" "$b1" "$w2" "$b2"
  "$qb" add -q d.book "${line[@]}" "$w2" "$b2" "$w1" "$b1" || fail "the other order of $pair"
  line+=("$w1" "$b1" "$w2" "$b2")
done
nodes=$("$qb" info d.book | sed -n 's/^nodes=//p')
"$qb" show d.book --depth 100 > shown.txt
[ "$(wc -l < shown.txt)" -eq "$nodes" ] || fail "$nodes nodes, $(wc -l < shown.txt) lines"
[ "$(grep -c "= transposition, see " shown.txt)" -ge 12 ] || fail "no references: $(head shown.txt)"
"$qb" show d.book --depth 100 --san | grep -q "= transposition, see 1.Nf3 Nf6 2.Nc3 Nc6$" \
  || fail "the first pair is not named: $("$qb" show d.book --depth 5 --san)"

# A line of 6000 half-moves without a repeated position, shown under a 256 kB stack: one
# line an item, indented at most 24 spaces, each deep item with its ply.
"$deep_line" 6000 > line.txt
[ "$(wc -l < line.txt)" -eq 6000 ] || fail "the line generator gave $(wc -l < line.txt) moves"
"$qb" new l.book > /dev/null
# shellcheck disable=SC2046  # one move a word
"$qb" add -q l.book $(cat line.txt)
(ulimit -s 256; "$qb" show l.book --depth 20000) > shown.txt || fail "show exited with $?"
[ "$(wc -l < shown.txt)" -eq 6001 ] || fail "show printed $(wc -l < shown.txt) lines instead of 6001"
[ "$(awk '{ match($0, /^ */); if (RLENGTH > m) m = RLENGTH } END { print m }' shown.txt)" -eq 24 ] \
  || fail "the indent grew past 24"
tail -n 1 shown.txt | grep -q "^ \{24\}(ply 6000) [a-h1-8]\{4\}[qrbn]\? \[G:0\]\[L:100%\] \[I\]$" \
  || fail "last line: $(tail -n 1 shown.txt)"
[ "$(wc -c < shown.txt)" -lt $((6001 * 80)) ] || fail "$(wc -c < shown.txt) bytes for 6001 lines"
# The moves of a line lead to its place.
# shellcheck disable=SC2046
[ "$("$qb" show l.book $(head -n 5999 line.txt) --depth 0 --san)" \
  = "$(sed -n 5999p line.txt | sed 's/^/3000./') [G:0][L:100%] [I]" ] || fail "show from the line's end"
# pgn writes the line under the same stack, as a game and as a game with variations.
for mode in "" --variations; do
  # shellcheck disable=SC2086
  (ulimit -s 256; "$qb" pgn l.book $mode -o - -q) > line.pgn || fail "pgn $mode exited with $?"
  [ "$("$qb" lines line.pgn | cut -d' ' -f3- | wc -w)" -eq 6000 ] || fail "pgn $mode lost moves"
done
echo "deep show: all checks passed"
