#!/usr/bin/env bash
# Compares what `quarnbook lines` reads from every PGN file of the corpus with the main lines
# pgn-extract prints for the same file (UCI long algebraic, no comments, variations or NAGs).
#
#   tests/compare/lines_vs_pgn_extract.sh [QUARNBOOK] [CORPUS_DIR] [DETAILS_DIR]
#
# Both lists of games (result and moves, one game a line) are aligned with diff, so a game one
# reader refuses does not shift the others. Per file it prints:
#   ours      games our parser started
#   agree     games both read with the same result and the same moves
#   ERROR     our games with an error report, by message (pgn-extract may read them)
#   DROPPED   our games the input ended inside
#   only-ours games we read in full that pgn-extract has differently or not at all
#   only-pe   games pgn-extract read that we have differently or not at all
#   result    of only-ours, the games whose moves agree and only the result differs
# The lines of every disagreement are written to DETAILS_DIR (default: a temporary directory,
# kept) for review.
#
# Exit status 1 when the readers disagree in a way no deliberate difference explains: a game
# both read in full with different moves (only-ours beyond result), or more games read by
# pgn-extract alone than we have explained error reports, dropped games and result-only
# differences for. 0 otherwise, 77 (skipped) when pgn-extract or the corpus is missing.
#
# Explained error reports, where our reader refuses on purpose what pgn-extract reads:
#   Game starts from a set-up position   pgn-extract plays the game from its FEN tag; we only
#                                        read games from the initial position
#   Unknown Text in PGN, scipped         stray text in the move text (a "}" outside any
#                                        comment), which pgn-extract passes over; a report of
#                                        it at a suffix annotation or a glyph is unexplained:
#                                        those are read
#   closing ']' expected                 a tag value with unescaped quotes inside
#   No Result Tag found                  what the broken tag pair leaves of its game
# Any other report (an illegal move, say) on a game pgn-extract reads is unexplained.
set -euo pipefail
qb="${1:-build/tools/quarnbook}"
corpus="${2:-$(dirname "$0")/../../../shared/corpus}"
details="${3:-$(mktemp -d)}"
pe="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
if [ ! -x "$pe" ] || [ ! -d "$corpus" ]; then
    echo "skipped: needs pgn-extract and the corpus ($corpus)" >&2
    exit 77
fi
[ -x "$qb" ] || { echo "no quarnbook at $qb" >&2; exit 1; }
mkdir -p "$details"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-32s %7s %7s %7s %7s %9s %7s %7s  %s\n' file ours agree ERROR DROPPED only-ours only-pe \
    result "errors by message"
unexplained=0
# Compares what both read of one file: compare FILE NAME
compare() {
    local f="$1" name="$2"
    local tag="${name//\//_}"
    if [[ "$f" == *.xz ]]; then xz -dc "$f" > "$work/in.pgn"; else cp "$f" "$work/in.pgn"; fi

    "$qb" lines "$work/in.pgn" > "$work/ours.txt"
    # Ours: "N CODE moves..." -> "RESULT moves..."; errors and dropped games are counted apart.
    awk '$2 != "ERROR" && $2 != "DROPPED" {
            r = ($2 == 0) ? "1-0" : ($2 == 1) ? "1/2-1/2" : ($2 == 2) ? "0-1" : "*"
            line = r; for (i = 3; i <= NF; i++) line = line " " $i; print line }' \
        "$work/ours.txt" > "$work/ours.norm"

    # pgn-extract: one game per paragraph, moves then the result, on one line; it writes the
    # promotion piece in capitals (a7a8Q), ours is lower case.
    "$pe" -s -Wuci --nocomments --novars --nonags --notags --nochecks -w1000000 \
        "$work/in.pgn" 2> "$work/pe.err" > "$work/pe.txt" || true
    awk 'NF > 0 { r = $NF; if (r != "1-0" && r != "0-1" && r != "1/2-1/2") r = "*"
                  line = r; for (i = 1; i < NF; i++) line = line " " tolower($i); print line }' \
        "$work/pe.txt" > "$work/pe.norm"

    diff "$work/ours.norm" "$work/pe.norm" > "$work/diff.txt" || true
    # The same without the results: games whose moves agree but whose results differ.
    cut -d' ' -f2- "$work/ours.norm" > "$work/ours.moves"
    cut -d' ' -f2- "$work/pe.norm" > "$work/pe.moves"
    movesOnlyOurs=$( (diff "$work/ours.moves" "$work/pe.moves" || true) | grep -c '^<' || true)
    onlyOurs=$(grep -c '^<' "$work/diff.txt" || true)
    onlyPe=$(grep -c '^>' "$work/diff.txt" || true)
    games=$(wc -l < "$work/ours.txt")
    read_ours=$(wc -l < "$work/ours.norm")
    agree=$((read_ours - onlyOurs))
    errors=$(awk '$2 == "ERROR"' "$work/ours.txt" | wc -l)
    explained=$(grep -cE "^[0-9]+ ERROR (Game starts from a set-up position|Unknown Text in PGN, scipped|closing ']' expected|No Result Tag found)" "$work/ours.txt" || true)
    annotationRefused=0
    if grep -qE "^[0-9]+ ERROR Unknown Text in PGN, scipped" "$work/ours.txt"; then
        "$qb" import "$work/t.book" "$work/in.pgn" --min-game-depth 0 --jobs 1 \
            --errors "$work/unknown.txt" > /dev/null 2>&1 || true
        rm -f "$work/t.book"
        grep -qE '^Text: "([!?]|[$][0-9]*)"' "$work/unknown.txt" && annotationRefused=1
    fi
    dropped=$(awk '$2 == "DROPPED"' "$work/ours.txt" | wc -l)
    messages=$(awk '$2 == "ERROR" { $1 = ""; $2 = ""; sub(/^  /, ""); n[$0]++ }
                    END { for (m in n) printf "%d x %s; ", n[m], m }' "$work/ours.txt")
    printf '%-32s %7d %7d %7d %7d %9d %7d %7d  %s\n' "$name" "$games" "$agree" "$errors" \
        "$dropped" "$onlyOurs" "$onlyPe" $((onlyOurs - movesOnlyOurs)) "$messages"
    if [ "$onlyOurs" -gt 0 ] || [ "$onlyPe" -gt 0 ] || [ "$errors" -gt 0 ]; then
        cp "$work/diff.txt" "$details/$tag.diff"
        grep -E '^[0-9]+ (ERROR|DROPPED)' "$work/ours.txt" > "$details/$tag.errors" || true
        cp "$work/pe.err" "$details/$tag.pgn-extract.log"
    fi
    if [ "$annotationRefused" -eq 1 ]; then
        echo "  ^ an annotation was refused as unknown text"
        unexplained=1
    fi
    result=$((onlyOurs - movesOnlyOurs))
    if [ $((onlyOurs - result)) -gt 0 ] || [ "$onlyPe" -gt $((explained + dropped + result)) ]; then
        echo "  ^ unexplained differences, see $details/$tag.diff"
        unexplained=1
    fi
}

while read -r f; do
    compare "$f" "${f#"$corpus"/}"
done < <(find "$corpus" -name '*.pgn' -o -name '*.pgn.xz' | sort)

# Generated files for what the corpus lacks: tag strings with escaped quotes and backslashes,
# which PGN allows and real files use; every game must be read, with its tags intact.
mkdir -p "$work/generated"
gen="$work/generated/escaped-tags.pgn"
: > "$gen"
values=('Smith, \"Joe\"' 'Back\\slash' 'C:\\' '\"' 'a \"b\" \\ c' '\\\"x\\\"')
for i in $(seq 0 59); do
    v="${values[$((i % ${#values[@]}))]}"
    printf '[Event "game %d %s"]\n[White "%s"]\n[Black "B%d"]\n[Annotator "%s"]\n' \
        "$i" "$v" "$v" "$i" "$v" >> "$gen"
    case $((i % 3)) in
        0) printf '[Result "1-0"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n' ;;
        1) printf '[Result "0-1"]\n\n1. d4 {a "comment"} d5 2. c4 0-1\n\n' ;;
        2) printf '[Result "1/2-1/2"]\n\n1. c4 e5 1/2-1/2\n\n' ;;
    esac >> "$gen"
done
compare "$gen" "generated/escaped-tags.pgn"
if [ "$(wc -l < "$work/ours.txt")" -ne 60 ] || grep -q ERROR "$work/ours.txt"; then
    echo "  ^ the games with escaped quotes were not all read"
    unexplained=1
fi
# The player scan sees each White name without its escapes.
if ! "$qb" players "$gen" | grep -qx 'Smith, Joe'; then
    echo "  ^ the player scan lost an escaped name"
    unexplained=1
fi
echo "details: $details"
exit "$unexplained"
