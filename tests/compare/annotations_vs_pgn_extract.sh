#!/usr/bin/env bash
# Annotated move text: what `quarnbook lines` reads of games with suffix annotations (e4!,
# Nf3 !?, Qh4#!!), glyphs and comments between moves and annotated variations must be the main
# line and result pgn-extract reads of the same games, every game read, none refused.
#
#   tests/compare/annotations_vs_pgn_extract.sh [QUARNBOOK] [PGN...]
#
# Without PGN files it reads tests/data/pgn/annotated.pgn. Exit status 1 on any difference,
# 77 (skipped) when pgn-extract is missing.
set -euo pipefail
qb="${1:-build/tools/quarnbook}"
shift || true
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$(dirname "$0")/../data/pgn/annotated.pgn")
pe="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
if [ ! -x "$pe" ]; then
    echo "skipped: needs pgn-extract" >&2
    exit 77
fi
[ -x "$qb" ] || { echo "no quarnbook at $qb" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for f in "${files[@]}"; do
    # Ours: "N CODE moves..." -> "RESULT moves..."; pgn-extract: moves then the result.
    "$qb" lines "$f" > "$work/ours.txt"
    if grep -qE '^[0-9]+ (ERROR|DROPPED)' "$work/ours.txt"; then
        echo "$f: games refused or dropped:" >&2
        grep -E '^[0-9]+ (ERROR|DROPPED)' "$work/ours.txt" >&2
        status=1
    fi
    awk '{ r = ($2 == 0) ? "1-0" : ($2 == 1) ? "1/2-1/2" : ($2 == 2) ? "0-1" : "*"
           line = r; for (i = 3; i <= NF; i++) line = line " " $i; print line }' \
        "$work/ours.txt" > "$work/ours.norm"
    "$pe" -s -Wuci --nocomments --novars --nonags --notags --nochecks -w1000000 "$f" \
        2> "$work/pe.err" > "$work/pe.txt" || true
    awk 'NF > 0 { line = $NF; for (i = 1; i < NF; i++) line = line " " tolower($i); print line }' \
        "$work/pe.txt" > "$work/pe.norm"
    if ! diff "$work/ours.norm" "$work/pe.norm" > "$work/diff.txt"; then
        echo "$f: quarnbook (<) and pgn-extract (>) read different games:" >&2
        cat "$work/diff.txt" >&2
        status=1
    fi
    echo "$f: $(wc -l < "$work/ours.norm") games, $(wc -l < "$work/pe.norm") read by pgn-extract"
done
exit "$status"
