#!/usr/bin/env bash
# Our Polyglot books against polyglot itself (Debian's package), on the same games:
#   - keys and moves: generated games with every result made a draw, so that polyglot keeps
#     every move of every game: `export-polyglot --weights polyglot` of the imported games and
#     `polyglot make-book` must be the same file, entry for entry;
#   - weights: the sample games (real games, many transpositions) and the generated games
#     with their own results, at a depth and over whole games, each weighting polyglot has,
#     with some games counted as the engine's: the same bytes again;
#   - polyglot dump-book reads our file and prints the lines it prints for its own, also for
#     a book of our own weights with moves of weight 0; merge-book of our file with itself
#     doubles every weight.
# Where polyglot differs for a reason, the reason is shown:
#   - it stops at the first game that starts from a set-up position (a FEN tag), which our
#     import reports and passes; such games are left out of the files both read;
#   - it counts a game without a result ("*") as a draw, which our import does not count;
#   - it halves the weights of a position whenever one of its moves reaches 16384 games,
#     which the tree cannot repeat (it keeps no order of the games): we scale over the book
#     only above 16 bits.
# The import's load depth N - 1 keeps the N half-moves of polyglot's -max-ply N.
#
#   tests/compare/polyglot_vs_peer.sh QUARNBOOK RANDOM_GAMES [SAMPLES_PGN]
#
# Exit status 1 on any difference, 77 (skipped) when polyglot is missing.
set -euo pipefail
qb="$1"
random_games="$2"
samples="${3:-$(dirname "$0")/../../samples/world_matches.pgn}"
pg="$(command -v polyglot || echo /usr/games/polyglot)"
if [ ! -x "$pg" ]; then
    echo "skipped: needs polyglot" >&2
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The entries of a .bin as text lines: key and move in hexadecimal, weight and learn.
entries() {
    od -An -v -tu1 -w16 "$1" | awk '{
        key = ""; for (i = 1; i <= 8; ++i) key = key sprintf("%02x", $i)
        print key, sprintf("%02x%02x", $9, $10), $11 * 256 + $12, (($13 * 256 + $14) * 256 + $15) * 256 + $16 }'
}

same_file() {  # name ours theirs
    if ! cmp -s "$2" "$3"; then
        fail "$1: our file differs from polyglot's"
        diff <(entries "$2") <(entries "$3") | head -n 10 >&2 || true
    else
        echo "same: $1 ($(($(stat -c %s "$2") / 16)) entries)"
    fi
}

make_book() { "$pg" make-book "$@" > make-book.log 2>&1; }

# Import PGN with load depth LOAD into BOOK (fresh), with extra options.
import() {  # book pgn load [options...]
    local book="$1" pgn="$2" load="$3"
    shift 3
    rm -f "$book"
    "$qb" import "$book" "$pgn" --load-depth "$load" --min-game-depth 0 "$@" > /dev/null
}

# The sample games without those that start from a set-up position.
awk 'function flush() { if (g != "" && g !~ /\n\[(FEN|SetUp) /) printf "%s", g; g = "" }
     /^\[Event / { flush() } { g = g $0 "\n" } END { flush() }' "$samples" > samples.pgn
# The reason: polyglot plays such a game from the start position, stops at its first move
# that is illegal there and writes nothing; our import reports the game and goes on.
if make_book -pgn "$samples" -bin all.bin -min-game 1 && [ -s all.bin ]; then
    fail "polyglot read the games from set-up positions; they need not be left out"
fi
grep -q 'illegal move' make-book.log || fail "polyglot gave another reason: $(tail -n 1 make-book.log)"
rm -f all.book
"$qb" import all.book "$samples" --min-game-depth 0 --errors all.errors > /dev/null
[ "$(grep -c 'Game starts from a set-up position' all.errors)" = \
  "$(grep -c '^\[FEN ' "$samples")" ] || fail "our import did not report each game from a set-up position"

# Generated games, and the same games all drawn.
"$random_games" 3000 23 20 90 > random.pgn
sed -e 's/^\[Result "[^"]*"\]/[Result "1\/2-1\/2"]/' -e 's/ \(1-0\|0-1\|1\/2-1\/2\)$/ 1\/2-1\/2/' \
    random.pgn > drawn.pgn
[ "$(grep -c '^\[Result "1/2-1/2"\]' drawn.pgn)" = 3000 ] || fail "the drawn games are not all drawn"

# Keys and moves of every position of every generated game.
import drawn.book drawn.pgn 0
"$qb" export-polyglot drawn.book ours.bin --weights polyglot --min-games 1 > /dev/null
make_book -pgn drawn.pgn -bin theirs.bin -min-game 1
same_file "every position of 3000 generated games" ours.bin theirs.bin
moves=$(awk '/^[1-9]/ { for (i = 1; i <= NF; ++i) if ($i !~ /\.$/ && $i != "1/2-1/2") ++n } END { print n }' drawn.pgn)
[ "$(($(stat -c %s ours.bin) / 16))" -gt "$((moves * 9 / 10))" ] ||
    fail "too few entries ($(($(stat -c %s ours.bin) / 16))) for $moves moves"

# Weights: each file at a depth and whole; every weighting of make-book.
run_weights() {
    for pgn in samples random; do
        for plies in 20 0; do
            if [ "$plies" = 0 ]; then load=0 max=(); else load=$((plies - 1)) max=(-max-ply "$plies"); fi
            import "$pgn.book" "$pgn.pgn" "$load"
            for pair in "--min-games 3|-min-game 3" "--min-games 1|-min-game 1" \
                        "--min-games 2 --weights uniform|-min-game 2 -uniform" \
                        "--min-games 1 --only-white|-min-game 1 -only-white" \
                        "--min-games 1 --only-black|-min-game 1 -only-black"; do
                read -ra ours <<< "${pair%%|*}"
                read -ra theirs <<< "${pair##*|}"
                "$qb" export-polyglot "$pgn.book" ours.bin --weights polyglot "${ours[@]}" > /dev/null
                make_book -pgn "$pgn.pgn" -bin theirs.bin "${max[@]}" "${theirs[@]}"
                same_file "$pgn games, $plies plies (0: all), ${pair%%|*}" ours.bin theirs.bin
            done
        done
    done
}
run_weights

# Engine games count as games: the samples with one player taken for the engine.
import engine.book samples.pgn 19 --engine "Lasker"
"$qb" show engine.book --depth 1 --tips | grep -q 'Engine Wins: {W:[1-9]' ||
    fail "no engine games were counted"
"$qb" export-polyglot engine.book ours.bin --weights polyglot --min-games 3 > /dev/null
make_book -pgn samples.pgn -bin theirs.bin -max-ply 20 -min-game 3
same_file "samples with the engine's games, 20 plies" ours.bin theirs.bin

# dump-book and merge-book on our file.
for color in white black; do
    "$pg" dump-book -bin ours.bin -color "$color" -out ours.txt > dump.log 2>&1 ||
        fail "dump-book $color of our file: $(tail -n 1 dump.log)"
    "$pg" dump-book -bin theirs.bin -color "$color" -out theirs.txt > /dev/null 2>&1
    sed -i 's/^Dump of ".*"/Dump of/' ours.txt theirs.txt
    cmp -s ours.txt theirs.txt || fail "dump-book $color prints other lines for our file"
done
"$pg" merge-book -in1 ours.bin -in2 ours.bin -out merged.bin > merge.log 2>&1 ||
    fail "merge-book: $(tail -n 1 merge.log)"
diff <(entries ours.bin | awk '{print $1, $2, 2 * $3, $4}') <(entries merged.bin) > /dev/null || fail "merge-book of our file with itself does not double the weights"

# A book of our own weights (moves of weight 0 among them, kept for the moves they lead to).
"$qb" options samples.book pgnLoss=-3 > /dev/null
"$qb" export-polyglot samples.book book.bin > /dev/null
zeros=$(entries book.bin | awk '$3 == 0' | wc -l)
[ "$zeros" -gt 0 ] || fail "the book of our weights has no move of weight 0"
"$pg" dump-book -bin book.bin -color white -out book.txt > dump.log 2>&1 && [ -s book.txt ] ||
    fail "dump-book of a book with weights 0: $(tail -n 1 dump.log)"

# The reasons polyglot differs.
# A game without a result: a draw for polyglot, nothing for our import.
printf '[Event "a"]\n[Result "1-0"]\n\n1. e4 e5 1-0\n\n[Event "b"]\n[Result "*"]\n\n1. e4 c5 *\n\n' > star.pgn
import star.book star.pgn 0
"$qb" export-polyglot star.book ours.bin --weights polyglot --min-games 1 > /dev/null
make_book -pgn star.pgn -bin theirs.bin -min-game 1
[ "$(entries ours.bin | awk '$2 == "031c" {print $3}')" = 2 ] || fail "'*' game: our e2e4"
[ "$(entries theirs.bin | awk '$2 == "031c" {print $3}')" = 3 ] ||
    fail "'*' game: polyglot no longer counts it as a draw"
# 16400 wins with 1. e4: polyglot halves the position once e4 reaches 16384 games.
for ((i = 0; i < 16400; ++i)); do printf '[Result "1-0"]\n\n1. e4 1-0\n\n'; done > many.pgn
import many.book many.pgn 0
"$qb" export-polyglot many.book ours.bin --weights polyglot --min-games 1 > /dev/null
make_book -pgn many.pgn -bin theirs.bin -min-game 1
[ "$(entries ours.bin | awk '{print $3}')" = 32800 ] || fail "16400 wins: ours"
[ "$(entries theirs.bin | awk '{print $3}')" = $((16384 + 32)) ] ||
    fail "16400 wins: polyglot no longer halves at 16384 games"

exit $status
