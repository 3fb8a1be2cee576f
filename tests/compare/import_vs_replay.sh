#!/usr/bin/env bash
# Checks the counters of `quarnbook import` against a replay of the same games that shares
# nothing with the importer: pgn-extract reads the games, and awk applies the import's rules
# (games of at least 40 half-moves, the result from the Result tag, the engine found as a
# substring of White or Black) to count them in the root and in every line of one and two
# half-moves, where no two move orders can meet. Games with a FEN tag are what our reader
# refuses, each with an error report.
#
#   tests/compare/import_vs_replay.sh [QUARNBOOK] [CORPUS_DIR]
#
# Exit status 1 on any difference, 77 (skipped) when pgn-extract or the corpus is missing.
set -euo pipefail
qb="${1:-build/tools/quarnbook}"
corpus="${2:-$(dirname "$0")/../../../shared/corpus}"
pe="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
if [ ! -x "$pe" ] || [ ! -d "$corpus" ]; then
    echo "skipped: needs pgn-extract and the corpus ($corpus)" >&2
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# file, engine name (a player of the file, so that the engine columns fill too)
while read -r file engine; do
    xz -dc "$corpus/$file" > "$work/in.pgn"
    rm -f "$work/b.book"
    summary=$("$qb" import "$work/b.book" "$work/in.pgn" --engine "$engine" --errors /dev/null)

    # Ours: the import's summary, then the root and the nodes of depth 1 and 2 from the info
    # tips of the tree view: "MOVES W D B EngineWins(W B) EngineDraws(W B) EngineLosses(W B)".
    {
        echo "$summary"
        "$qb" show "$work/b.book" --depth 2 --tips | awk '
            function flush() { if (have) print key, w, d, b, ew, ed, el; have = 0 }
            /\[G:/ {
                # an item label: its depth is its indent (0, 2 or 4 spaces)
                match($0, /^ */); depth = RLENGTH / 2
            }
            /^ *Move: / { flush(); path[depth] = $2; key = path[1]; if (depth == 2) key = key " " path[2] }
            /^    Games: / && depth == 0 { flush(); key = "root" }
            / White: [0-9]/ { w = $2; have = 1 }
            / Draws: / { d = $2 }
            / Black: [0-9]/ { b = $2 }
            /Engine Wins:/ { gsub(/[{}WB:]/, " "); ew = $3 "/" $4 }
            /Engine Draw:/ { gsub(/[{}WB:]/, " "); ed = $3 "/" $4 }
            /Engine Loss:/ { gsub(/[{}WB:]/, " "); el = $3 "/" $4 }
            END { flush() }' | sort
    } > "$work/ours.txt"

    # The replay.
    "$pe" -s -Wuci --nocomments --novars --nonags -w1000000 "$work/in.pgn" 2> /dev/null |
        awk -v engine="$engine" '
        function count(key) {
            if (!(key in seen)) { seen[key] = 1; keys[++nkeys] = key }
            if (eW || eB) {
                if (eW) { if (r == 0) ewW[key]++; if (r == 1) edW[key]++; if (r == 2) elW[key]++ }
                if (eB) { if (r == 2) ewB[key]++; if (r == 1) edB[key]++; if (r == 0) elB[key]++ }
            } else {
                if (r == 0) W[key]++; if (r == 1) D[key]++; if (r == 2) B[key]++
            }
        }
        /^\[White / { white = $0 } /^\[Black / { black = $0 } /^\[FEN / { fen = 1 }
        /^\[Result / { res = $0 }
        /^\[/ { next }
        NF > 0 {
            games++
            if (fen) { errors++ } else {
                plies = NF - 1
                if (plies < 40) { skipped++ } else {
                    r = res == "[Result \"1-0\"]" ? 0 : res == "[Result \"1/2-1/2\"]" ? 1 : res == "[Result \"0-1\"]" ? 2 : 3
                    sub(/^\[White /, "", white); sub(/^\[Black /, "", black)
                    eW = index(white, engine) > 0; eB = index(black, engine) > 0
                    if (r != 3) { count("root"); count($1); count($1 " " $2) }
                }
            }
            white = black = res = ""; fen = 0
        }
        END {
            printf "Games: %d  Successful: %d  Skipped: %d  Errors: %d\n", games, games - errors, skipped, errors
            for (i = 1; i <= nkeys; i++) {
                k = keys[i]
                printf "%s %d %d %d %d/%d %d/%d %d/%d\n", k, W[k], D[k], B[k], ewW[k], ewB[k], edW[k], edB[k], elW[k], elB[k]
            }
        }' | { read -r first; echo "$first"; sort; } > "$work/replay.txt"

    if diff "$work/ours.txt" "$work/replay.txt" > "$work/diff.txt"; then
        printf '%-30s %s, %d counted lines agree\n' "$file" "$summary" "$(($(wc -l < "$work/ours.txt") - 1))"
    else
        printf '%-30s differs:\n' "$file"
        head -20 "$work/diff.txt"
        status=1
    fi
done << 'LIST'
pgnmentor/Kasparov.pgn.xz Karpov
pgnmentor/Fischer.pgn.xz Spassky
pgnmentor/Morphy.pgn.xz Anderssen
jvr/computer.pgn.xz Fritz
jvr/endgame.pgn.xz Kasparov
LIST
exit "$status"
