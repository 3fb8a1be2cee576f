#!/usr/bin/env bash
# The tree jobs of the command line: weight, delete and pgn on small books, with the books
# read back by the other commands (and the PGN by import and pgn-extract).
#   tree_commands_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
labels() { sed 's/ \[.*//' "$1"; }  # the moves of show's lines, without counters

# --- weight: the three ways, in the order given --------------------------------------------
# A move without games weighs its manual weight alone; --shown keeps a shortfall below 0.
"$qb" new w.book
"$qb" add -q w.book e4
while IFS='|' read -r arguments expected; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086
  out=$("$qb" weight w.book e4 $arguments) || fail "weight $arguments failed"
  [ "$out" = "1.e4  $expected" ] || fail "weight $arguments: $out"
done <<'CASES'
--shown 25|Weight: 25  Likeliness: 100%  Manual: 25
--set=-5|Weight: 0  Likeliness: 0%  Manual: -5
--shown 3|Weight: 0  Likeliness: 0%  Manual: -2
--shown 8|Weight: 6  Likeliness: 100%  Manual: 6
--clear|Weight: 0  Likeliness: 0%  Manual: 0
CASES
"$qb" find w.book --manual >/dev/null && fail "a cleared weight is still manual"
cp w.book before.book
while IFS='|' read -r status arguments; do
  [ -n "$arguments" ] || continue
  code=0
  # shellcheck disable=SC2086
  "$qb" weight $arguments >/dev/null 2>msg.txt || code=$?
  [ "$code" = "$status" ] || fail "weight $arguments: exit status $code: $(cat msg.txt)"
  cmp -s w.book before.book || fail "weight $arguments changed the book"
done <<'CASES'
2|w.book --set 3
2|w.book e4
2|w.book e4 --set 3 --clear
2|w.book e4 --shown x
1|w.book d4 --set 3
1|missing.book e4 --set 3
CASES

# --- delete: a transposition keeps what it reaches, with its counters ----------------------
printf '[Result "1-0"]\n1. d4 Nf6 2. c4 e6 3. Nc3 1-0\n\n[Result "0-1"]\n1. c4 e6 2. d4 Nf6 3. Nf3 0-1\n\n' > t.pgn
printf '[Result "1/2-1/2"]\n1. d4 Nf6 2. c4 e6 3. Nc3 1/2-1/2\n\n[Result "1-0"]\n1. e4 e5 1-0\n' >> t.pgn
"$qb" import -q t.book t.pgn --min-game-depth 0
"$qb" show t.book 1.c4 e6 2.d4 Nf6 --depth 3 >other.txt
"$qb" show t.book e4 e5 --depth 3 >e4.txt
[ "$("$qb" info t.book | sed -n 1p)" = "nodes=13" ] || fail "the fixture: $("$qb" info t.book)"
out=$("$qb" delete t.book 1.d4)
[ "$out" = "deleted 1.d4: 4 nodes, 9 left" ] || fail "delete 1.d4: $out"
"$qb" show t.book 1.c4 e6 2.d4 Nf6 --depth 3 | cmp -s - other.txt || fail "the other path changed"
"$qb" show t.book e4 e5 --depth 3 | cmp -s - e4.txt || fail "1.e4 e5 changed"
[ "$("$qb" find t.book --fen 'rnbqkb1r/pppp1ppp/4pn2/8/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3')" \
  = "1. c2c4 e7e6 2. d2d4 g8f6" ] || fail "the shared position is not found by its new path"
"$qb" show t.book --depth 1 | grep -q "d2d4" && fail "1.d4 is still there"
cp t.book before.book
for arguments in "t.book" "t.book d4" "t.book c4 e5"; do
  # shellcheck disable=SC2086
  if "$qb" delete $arguments >/dev/null 2>msg.txt; then fail "delete $arguments was accepted"; fi
  cmp -s t.book before.book || fail "delete $arguments changed the book"
done
"$qb" delete -q t.book c4 e6 d4 Nf6 Nf3 >out.txt && [ ! -s out.txt ] || fail "delete --quiet: $(cat out.txt)"

# --- pgn: the lines as games, read back -----------------------------------------------------
# Without transpositions --counted gives every counter back through import.
printf '[Result "1-0"]\n1. e4 e5 2. Nf3 1-0\n\n[Result "0-1"]\n1. e4 e5 2. Nf3 Nc6 0-1\n\n' > g.pgn
printf '[Result "1/2-1/2"]\n1. e4 c5 1/2-1/2\n\n[Result "1-0"]\n1. d4 1-0\n\n[Result "0-1"]\n1. e4 0-1\n' >> g.pgn
"$qb" import -q a.book g.pgn --min-game-depth 0
"$qb" pgn a.book --counted -o counted.pgn 2>msg.txt
[ "$(cat msg.txt)" = "5 games written" ] || fail "pgn --counted: $(cat msg.txt)"
"$qb" import -q b.book counted.pgn --min-game-depth 0 --load-depth 0
cmp -s <("$qb" show a.book --depth 9) <("$qb" show b.book --depth 9) \
  || fail "the counters did not come back: $(diff <("$qb" show a.book --depth 9) <("$qb" show b.book --depth 9))"
# With transpositions a game a leaf gives the same lines back.
"$qb" new t.book --force
"$qb" import -q t.book t.pgn --min-game-depth 0
"$qb" pgn t.book -o lines.pgn -q
"$qb" import -q u.book lines.pgn --min-game-depth 0 --load-depth 0
"$qb" show t.book --depth 9 >t.txt
"$qb" show u.book --depth 9 >u.txt
cmp -s <(labels t.txt) <(labels u.txt) || fail "other lines came back: $(diff t.txt u.txt)"
grep -q "{= transposition, see 1.d4 Nf6 2.c4 e6}" lines.pgn || fail "no transposition comment"
# From a line on, as deep as asked, to standard output.
[ "$("$qb" lines <("$qb" pgn a.book 1.e4 --depth 1 -o - -q) | cut -d' ' -f3- | sort | tr '\n' ,)" \
  = "e2e4 c7c5,e2e4 e7e5," ] || fail "pgn 1.e4 --depth 1: $("$qb" pgn a.book 1.e4 --depth 1 -o - -q)"
# pgn-extract reads every game, and the same moves.
pe="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
if [ -x "$pe" ]; then
  for file in counted.pgn lines.pgn; do
    "$pe" -s -Wlalg --noresults -C -N -V --nomovenumbers -w1000 "$file" -o extracted.pgn 2>msg.txt \
      || fail "pgn-extract refused $file: $(cat msg.txt)"
    [ "$(grep -c '^\[Event' extracted.pgn)" = "$(grep -c '^\[Event' "$file")" ] \
      || fail "pgn-extract read $(grep -c '^\[Event' extracted.pgn) games of $file"
    cmp -s <(grep -v '^\[\|^$' extracted.pgn | sed 's/ *$//') \
           <("$qb" lines "$file" | cut -d' ' -f3-) || fail "pgn-extract read other moves in $file"
  done
fi

# One game with variations: its main line the moves most games took; split into its lines
# by pgn-extract and imported, the positions and moves of the book again.
"$qb" pgn t.book --variations -o variations.pgn 2>msg.txt
[ "$(cat msg.txt)" = "1 games written" ] || fail "pgn --variations: $(cat msg.txt)"
[ "$("$qb" lines variations.pgn)" = "1 0 d2d4 g8f6 c2c4 e7e6 b1c3" ] \
  || fail "the main line: $("$qb" lines variations.pgn)"
if [ -x "$pe" ]; then
  "$pe" --splitvariants -s variations.pgn -o split.pgn 2>msg.txt || fail "pgn-extract: $(cat msg.txt)"
  # (pgn-extract gives a variation the result *, which import passes over.)
  sed -e 's/^\[Result "\*"\]/[Result "1-0"]/' -e 's/ \*$/ 1-0/' split.pgn > results.pgn
  "$qb" import -q s.book results.pgn --min-game-depth 0 --load-depth 0
  [ "$("$qb" stats s.book | sed -n 1,3p)" = "$("$qb" stats t.book | sed -n 1,3p)" ] \
    || fail "the variations split: $("$qb" stats s.book | sed -n 1,3p)"
fi

# --- stats: counted by hand, and the sizes as export writes them ---------------------------
"$qb" stats t.book >stats.txt
[ "$(sed -n 1,5p stats.txt | tr '\n' ' ')" = \
  "nodes=13 positions=12 transpositions=1 manualWeights=0 illegalMoves=0 (with 0 nodes below them) " ] \
  || fail "stats: $(cat stats.txt)"
[ "$(grep '^  [0-9]*: ' stats.txt | tr -d ' ' | tr '\n' ,)" = "1:3,2:3,3:2,4:2,5:2," ] \
  || fail "depths: $(cat stats.txt)"
for depth in 1 2 0; do
  records=$("$qb" export t.book s.qcb --depth $depth | sed -n 's/ records written//p')
  label="--depth $depth"
  [ "$depth" = 0 ] && label="all"
  grep -qx "  $label: $records records, $((2 * records)) bytes of moves" stats.txt \
    || fail "stats $label is not export's $records: $(cat stats.txt)"
done
"$qb" add -q t.book --weight 5 h4
"$qb" stats t.book | grep -qx "manualWeights=1" || fail "a manual weight not counted"

echo "tree commands: all checks passed"
