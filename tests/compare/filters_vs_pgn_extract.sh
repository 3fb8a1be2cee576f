#!/usr/bin/env bash
# The rating and date filters of `quarnbook import` against pgn-extract's own tag criteria on
# a generated file: the games pgn-extract selects with -t (WhiteElo, BlackElo and Date
# relations), imported without filters, must make byte for byte the book that the filters
# make of the whole file, and as many games.
#
#   tests/compare/filters_vs_pgn_extract.sh [QUARNBOOK]
#
# pgn-extract compares only the year of a date, so the date bounds are years, and every
# generated date has a known year (a game whose year is unknown is kept by our filter as
# undated, and left out by pgn-extract's). Ratings are missing, empty or "?" in some games:
# both leave those out. Exit status 1 on any difference, 77 (skipped) without pgn-extract.
set -euo pipefail
qb="${1:-build/tools/quarnbook}"
pe="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
if [ ! -x "$pe" ]; then
    echo "skipped: needs pgn-extract" >&2
    exit 77
fi
[ -x "$qb" ] || { echo "no quarnbook at $qb" >&2; exit 1; }
qb="$(realpath "$qb")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 600 games: 40 short lines, ratings around 2400, dates from 2005 to 2015 (some months and days
# unknown), all four results.
openings=("1. e4 e5 2. Nf3 Nc6" "1. d4 d5 2. c4 e6" "1. e4 c5 2. Nf3 d6" "1. c4 e5 2. Nc3 Nf6"
          "1. Nf3 d5 2. g3 Nf6" "1. e4 e6 2. d4 d5" "1. d4 Nf6 2. c4 g6" "1. e4 c6 2. d4 d5"
          "1. f4 d5 2. Nf3 g6" "1. b3 e5 2. Bb2 Nc6")
thirds=("3. a3" "3. h3" "3. a4" "3. h4")
elos=(2300 2399 2400 2401 2450 2500 2600 2700 "" "?" none)
results=("1-0" "0-1" "1/2-1/2" "*")
RANDOM=24
for i in $(seq 1 600); do
    line="${openings[RANDOM % 10]} ${thirds[RANDOM % 4]}"
    result="${results[RANDOM % 4]}"
    year=$((2005 + RANDOM % 11))
    case $((RANDOM % 4)) in
        0) date="$year.??.??" ;;
        1) date="$year.$(printf %02d $((1 + RANDOM % 12))).??" ;;
        *) date="$year.$(printf %02d $((1 + RANDOM % 12))).$(printf %02d $((1 + RANDOM % 28)))" ;;
    esac
    printf '[Event "game %d"]\n[Date "%s"]\n[White "W%d"]\n[Black "B%d"]\n[Result "%s"]\n' \
        "$i" "$date" $((i % 7)) $((i % 5)) "$result"
    for side in WhiteElo BlackElo; do
        elo="${elos[RANDOM % 11]}"
        [ "$elo" = none ] || printf '[%s "%s"]\n' "$side" "$elo"
    done
    printf '\n%s %s\n\n' "$line" "$result"
done > games.pgn

# compare NAME "OUR OPTIONS" "PGN-EXTRACT CRITERIA (one a line)"
compare() {
    local name="$1" options="$2"
    printf '%b' "$3" > criteria.txt
    rm -f ours.book theirs.book
    # shellcheck disable=SC2086
    ours=$("$qb" import ours.book games.pgn --min-game-depth 0 --jobs 1 $options)
    "$pe" -s -t criteria.txt -o selected.pgn games.pgn 2> pe.log || true
    theirs=$("$qb" import theirs.book selected.pgn --min-game-depth 0 --jobs 1)
    # Games: N  Successful: N  Skipped: 0  Filtered: F  Errors: 0  Undated: 0
    local games filtered undated selected
    games=$(echo "$ours" | awk '{ print $2 }')
    filtered=$(echo "$ours" | awk '{ print $8 }')
    undated=$(echo "$ours" | awk '{ print $12 }')
    selected=$(echo "$theirs" | awk '{ print $2 }')
    echo "$name: $games games, $filtered filtered, pgn-extract selected $selected"
    [ "$games" = 600 ] || fail "$name: $ours"
    [ "$undated" = 0 ] || fail "$name: undated games: $ours"
    [ $((games - filtered)) = "$selected" ] || fail "$name: $((games - filtered)) taken, pgn-extract selected $selected"
    [ "$selected" -gt 20 ] && [ "$filtered" -gt 20 ] || fail "$name: the filter hardly selects"
    cmp -s ours.book theirs.book || fail "$name: the books differ"
}
compare "min-elo 2400, from 2010" "--min-elo 2400 --from 2010" \
    'WhiteElo >= "2400"\nBlackElo >= "2400"\nDate >= "2010"\n'
compare "max-elo 2400, to 2012" "--max-elo 2400 --to 2012" \
    'WhiteElo <= "2400"\nBlackElo <= "2400"\nDate <= "2012"\n'
# pgn-extract joins criteria on different tags by "and", on the same tag by "or": one bound
# of each.
compare "min-elo 2450, to 2008" "--min-elo 2450 --to 2008" \
    'WhiteElo >= "2450"\nBlackElo >= "2450"\nDate <= "2008"\n'
echo "filters against pgn-extract: all agree"
