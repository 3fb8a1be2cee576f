#!/usr/bin/env bash
# quarnbook merge end to end: books imported from consecutive parts of a game list merge into
# the book of the whole list, byte for byte; options that differ are warned about and the
# first book's stay; a book merged with itself counts its games twice; a book that cannot be
# read fails the merge and writes nothing.
#   merge_command_test.sh QUARNBOOK SAMPLES_DIR
set -euo pipefail
qb="$1"
games="$2/world_matches.pgn"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Three parts cut at "[Event" lines, which in this file start every game; the parts read the
# games of the whole as it reads them.
total=$(grep -c '^\[Event ' "$games")
awk -v total="$total" '/^\[Event /{ n++ } { part = n <= total / 5 ? 1 : n <= total / 2 ? 2 : 3;
    print > ("part" part ".pgn") }' "$games"
"$qb" lines "$games" | cut -d' ' -f2- > whole.lines
for p in 1 2 3; do "$qb" lines part$p.pgn | cut -d' ' -f2-; done > parts.lines
cmp -s whole.lines parts.lines || fail "the parts do not read the games of the whole"

for depth in 40 0 8; do
    "$qb" import whole.book "$games" --load-depth $depth --min-game-depth 0 > /dev/null 2>&1
    for p in 1 2 3; do
        "$qb" import part$p.book part$p.pgn --load-depth $depth --min-game-depth 0 > /dev/null 2>&1
    done
    "$qb" merge merged.book part1.book part2.book part3.book 2> msg.txt
    [ ! -s msg.txt ] || fail "merge said: $(cat msg.txt)"
    cmp -s merged.book whole.book || fail "load depth $depth: the merge is not the whole"
    # Into one of its own inputs, which is read before it is written.
    cp part1.book into.book
    "$qb" merge into.book into.book part2.book part3.book
    cmp -s into.book whole.book || fail "load depth $depth: merged into an input"
    rm -f whole.book part*.book merged.book into.book
done

# Options of the first book stay; a book with others is named in a warning.
"$qb" import a.book part1.pgn > /dev/null 2>&1
"$qb" import b.book part2.pgn > /dev/null 2>&1
"$qb" options a.book relevance=30 > /dev/null
"$qb" merge ab.book a.book b.book 2> msg.txt
grep -q "warning: b.book has other book options than a.book; the merged book keeps those of a.book" \
    msg.txt || fail "no warning: $(cat msg.txt)"
"$qb" options ab.book | grep -qx "relevance=30" || fail "the first book's options are gone"

# A book merged with itself: every counter twice, the nodes as they were.
"$qb" new m.book
"$qb" add m.book e4 e5 Nf3 > /dev/null 2>&1
"$qb" import m.book part1.pgn > /dev/null 2>&1
"$qb" merge mm.book m.book m.book
"$qb" info m.book | sed -n 's/^Statistic: White:\([0-9]*\)  Draws:\([0-9]*\)  Black:\([0-9]*\)$/\1 \2 \3/p' > once
"$qb" info mm.book | sed -n 's/^Statistic: White:\([0-9]*\)  Draws:\([0-9]*\)  Black:\([0-9]*\)$/\1 \2 \3/p' > twice
read -r w d b < once
[ "$w" -gt 0 ] || fail "no games in m.book"
[ "$(cat twice)" = "$((2 * w)) $((2 * d)) $((2 * b))" ] || fail "self merge: $(cat once) -> $(cat twice)"
[ "$("$qb" info mm.book | grep '^nodes=')" = "$("$qb" info m.book | grep '^nodes=')" ] ||
    fail "self merge changed the nodes"
"$qb" show m.book --depth 3 | sed 's/[0-9]*//g' > shape1
"$qb" show mm.book --depth 3 | sed 's/[0-9]*//g' > shape2
cmp -s shape1 shape2 || fail "self merge changed the tree's shape"

# An input that is no book, or is missing: the merge fails, naming it, and writes nothing.
printf 'no book' > bad.book
for bad in bad.book missing.book; do
    if "$qb" merge out.book a.book "$bad" 2> msg.txt; then fail "merge with $bad succeeded"; fi
    grep -q "$bad" msg.txt || fail "$bad not named: $(cat msg.txt)"
    [ ! -e out.book ] || fail "merge with $bad wrote a book"
done
if "$qb" merge out.book 2> /dev/null; then fail "merge without inputs succeeded"; fi
echo "merge command: ok"
