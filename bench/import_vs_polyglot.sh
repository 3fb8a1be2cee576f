#!/usr/bin/env bash
# Import speed and memory of `quarnbook import` beside `polyglot make-book`, measured in one
# run on the same PGN files. Measures only; it never fails on a slow result.
#
#   bench/import_vs_polyglot.sh [QUARNBOOK] [CORPUS_DIR] [RUNS]
#
# QUARNBOOK defaults to build/tools/quarnbook, CORPUS_DIR to ../shared/corpus, RUNS to 3
# (the median of the runs is shown). Files measured:
#   caruana      the largest corpus file (pgnmentor/Caruana), decompressed
#   caruana.xz   the same file read compressed by quarnbook (polyglot reads no .xz)
#   mentor-1/4, mentor-1/2, mentor    the first quarter, half and all games of pgnmentor/
#                concatenated, for linearity (pgnmentor has no FEN games; polyglot reads it all)
#   corpus       every file of the corpus concatenated. polyglot stops (reporting success and
#                writing nothing) at the first game with a FEN tag, so this is ours alone; its
#                polyglot row only shows how far it got.
# Columns: seconds (median wall clock), games per second, MB per second (uncompressed input,
# compressed bytes for .xz), peak resident memory (MB, from /usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
qb="${1:-build/tools/quarnbook}"
corpus="${2:-../shared/corpus}"
runs="${3:-3}"
polyglot="$(command -v polyglot || echo /usr/games/polyglot)"
[ -x "$qb" ] || { echo "no quarnbook at $qb (build it first)" >&2; exit 1; }
[ -d "$corpus/pgnmentor" ] || { echo "no corpus at $corpus" >&2; exit 1; }
[ -x "$polyglot" ] || { echo "polyglot is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
xz -dc "$corpus/pgnmentor/Caruana.pgn.xz" > "$work/caruana.pgn"
cp "$corpus/pgnmentor/Caruana.pgn.xz" "$work/caruana.pgn.xz"
for f in "$corpus"/pgnmentor/*.pgn.xz; do xz -dc "$f"; done > "$work/mentor.pgn"
find "$corpus" -name '*.pgn' -o -name '*.pgn.xz' | sort | while read -r f; do xz -dcf "$f"; done \
    > "$work/corpus.pgn"
total=$(grep -c '^\[Event ' "$work/mentor.pgn")
# Cut at game boundaries (a line starting "[Event ").
cut_games() { awk -v n="$1" '/^\[Event /{g++} g<=n' "$work/mentor.pgn" > "$2"; }
cut_games $((total / 4)) "$work/mentor-1_4.pgn"
cut_games $((total / 2)) "$work/mentor-1_2.pgn"

median() { sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

# measure TOOL FILE: prints "seconds games peakKB" (medians over the runs)
measure() {
    local tool="$1" file="$2" secs=() mems=() games=0 i out
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out.book" "$work/out.bin"
        if [ "$tool" = quarnbook ]; then
            out=$( { /usr/bin/time -f "TIME %e %M" "$qb" import "$work/out.book" "$file" \
                     --errors /dev/null; } 2>&1 )
            games=$(sed -n 's/^Games: \([0-9]*\).*/\1/p' <<<"$out")
        else
            out=$( { /usr/bin/time -f "TIME %e %M" "$polyglot" make-book -pgn "$file" \
                     -bin "$work/out.bin"; } 2>&1 )
            games=$(sed -n 's/^\([0-9]*\) games\..*/\1/p' <<<"$out" | tail -1)
        fi
        secs+=("$(awk '/^TIME/{print $2}' <<<"$out")")
        mems+=("$(awk '/^TIME/{print $3}' <<<"$out")")
    done
    echo "$(printf '%s\n' "${secs[@]}" | median) ${games:-0} $(printf '%s\n' "${mems[@]}" | median)"
}

printf '%-12s %-9s %8s %8s %8s %10s %8s %8s\n' file tool MB games seconds games/s MB/s peakMB
row() {
    local name="$1" tool="$2" file="$3" bytes r
    bytes=$(stat -c %s "$file")
    r=$(measure "$tool" "$file")
    read -r s g m <<<"$r"
    awk -v n="$name" -v t="$tool" -v b="$bytes" -v s="$s" -v g="$g" -v m="$m" 'BEGIN{
        if (s <= 0) s = 0.005;
        printf "%-12s %-9s %8.1f %8d %8.2f %10.0f %8.1f %8.1f\n", n, t, b/1e6, g, s, g/s, b/1e6/s, m/1024 }'
}
row caruana quarnbook "$work/caruana.pgn"
row caruana polyglot "$work/caruana.pgn"
row caruana.xz quarnbook "$work/caruana.pgn.xz"
row mentor-1/4 quarnbook "$work/mentor-1_4.pgn"
row mentor-1/2 quarnbook "$work/mentor-1_2.pgn"
row mentor quarnbook "$work/mentor.pgn"
row mentor polyglot "$work/mentor.pgn"
row corpus quarnbook "$work/corpus.pgn"
row corpus polyglot "$work/corpus.pgn"
