#!/usr/bin/env bash
# import --range and lines --range end to end: ranges of a file that meet end to end read its
# games once each, as the whole file reads them (lines equal, error reports equal), and the
# books of the ranges merge into the book of the whole file, byte for byte. Cut at fixed
# offsets: inside tags, strings, comments and moves, in a file with comments that hold lines
# like game starts, with CR LF line ends and compressed.
#   range_command_test.sh QUARNBOOK SAMPLES_DIR
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The sample games, with a comment between games and one inside a game that look like game
# starts, a game that fails on a bad move, and CR LF and xz versions.
{
    head -c 200000 "$2/world_matches.pgn"
    printf '\n\n{between games\n\n[Event "inside a comment"]\n}\n'
    printf '[Event "x"]\n[Result "1-0"]\n\n1. e4 {a comment\n\n[Event "in a game"]\n[Result "0-1"]\n\n1. d4 } e5 2. Ke9 1-0\n\n'
    printf '[Event "y"]\n[Result "0-1"]\n\n1. d4 d5 0-1\n'
} > games.pgn
sed 's/$/\r/' games.pgn > crlf.pgn
xz -c games.pgn > games.pgn.xz
size=$(stat -c %s games.pgn)

for file in games.pgn crlf.pgn games.pgn.xz; do
    "$qb" lines "$file" 2> whole.err | cut -d' ' -f2- > whole.lines
    "$qb" import whole.book "$file" --load-depth 0 --min-game-depth 0 --errors whole.reports \
        > /dev/null
    for parts in 2 5 13; do
        : > parts.lines
        : > parts.reports
        books=()
        start=0
        for p in $(seq 1 $parts); do
            end=$(( size * p / parts + p * 37 % 101 ))
            range="$start:$end"
            [ $p -lt $parts ] || range="$start:"
            "$qb" lines "$file" --range "$range" | cut -d' ' -f2- >> parts.lines
            "$qb" import part$p.book "$file" --range "$range" --load-depth 0 --min-game-depth 0 \
                --errors part.reports > /dev/null || fail "$file: import of range $range failed"
            cat part.reports >> parts.reports
            books+=(part$p.book)
            start=$end
        done
        cmp -s whole.lines parts.lines || fail "$file, $parts parts: the lines differ"
        cmp -s whole.reports parts.reports || fail "$file, $parts parts: the reports differ"
        "$qb" merge merged.book "${books[@]}"
        cmp -s whole.book merged.book || fail "$file, $parts parts: the books differ"
        rm -f part*.book merged.book
    done
    rm -f whole.book
done

# Wrong use is refused before anything is read.
for bad in "10" "a:b" "20:10" "5:5" ":7"; do
    if "$qb" lines games.pgn --range "$bad" 2> msg.txt; then fail "--range $bad accepted"; fi
    grep -q -- "--range" msg.txt || fail "--range $bad: $(cat msg.txt)"
done
if "$qb" lines games.pgn crlf.pgn --range 0:10 2> msg.txt; then fail "two files with --range"; fi
grep -q "one PGN file" msg.txt || fail "two files: $(cat msg.txt)"
echo "range command: ok"
