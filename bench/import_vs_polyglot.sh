#!/usr/bin/env bash
# Import speed and memory of `quarnbook` beside polyglot, Scid and pgn-extract, each doing the
# same work on the same files in one run, and the time to open and extend a large book.
# Measures only; it never fails on a slow result.
#
#   bench/import_vs_polyglot.sh [BUILD_DIR] [CORPUS_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench, configured with -DBUILD_BENCHMARKS=ON when new and built
# here every time; CORPUS_DIR defaults to ../shared/corpus,
# RUNS to 3.
# QB_BENCH_GAMES sets the number of random games (360000, a tree of about 34.5 million nodes);
# QB_BENCH_SKIP=random leaves out the random games and the large book (a quick run);
# QB_BENCH_QUARNBOOK names another quarnbook to measure; QB_BENCH_BASELINE names a second one
# (an older build, say) that runs beside it in every case of quarnbook's, each of its rows
# marked "(baseline)", and whose book, error reports and counters are compared with ours.
# scripts/setup.sh --test installs the peers.
#
# Work compared:
#   whole games   quarnbook --load-depth 0 --min-game-depth 0 (every move of every game) |
#                 polyglot make-book (its default depth reaches past every game) | Scid's
#                 `sc_base import` into a new database (run by tkscid; it stores whole games) |
#                 pgn-extract -r (reads and checks every move, writes nothing)
#   40 plies      quarnbook --load-depth 39 --min-game-depth 0 | polyglot -max-ply 40
#   defaults      quarnbook as a user runs it: 41 plies, games under 40 plies skipped
# Inputs:
#   mentor        all games of pgnmentor/, decompressed and concatenated (master games)
#   mentor.xz     the same 41 files read compressed, and `xz -dc` piping into quarnbook
#   mentor-1/4, mentor-1/2   the first quarter and half of mentor, for the cost per game
#   corpus        every file of the corpus. It holds games with a FEN tag: polyglot plays
#                 those from the start position, stops at the first with an error (exit 0,
#                 no book written); its row says so and how many games it read
#   random        random legal games of 60 to 140 plies (bench/random_games, made here and
#                 deleted afterwards): whole, they build a tree of 30 million nodes and more
#   big book      the book quarnbook made of the random games: `info` (load it, index it,
#                 print the counters), and `import` of 6 games into it (load, add, save);
#                 `cat` of the file beside them
# Columns: seconds of wall clock (median of RUNS, with min and max), CPU seconds (user + sys,
# median), games per second, MB per second of uncompressed input (of the file for a book),
# peak resident memory (MB, median), and each peer's time over quarnbook's (the median of the
# ratios of runs made side by side: above 1, quarnbook is faster).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
corpus="${2:-../shared/corpus}"
runs="${3:-3}"
randomGames="${QB_BENCH_GAMES:-360000}"
baseline="${QB_BENCH_BASELINE:-}"
skip="${QB_BENCH_SKIP:-}"
qb="${QB_BENCH_QUARNBOOK:-$build/tools/quarnbook}"
generator="$build/bench/random_games"
polyglot="$(command -v polyglot || echo /usr/games/polyglot)"
tkscid="$(command -v tkscid || echo /usr/games/tkscid)"
pgnextract="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
source bench/common.sh
targets=(random_games)
[ -z "${QB_BENCH_QUARNBOOK:-}" ] && targets+=(quarnbook)
bench_build "$build" "${targets[@]}"
for tool in "$polyglot" "$tkscid" "$pgnextract" /usr/bin/time; do
    [ -x "$tool" ] || { echo "$tool is not installed (scripts/setup.sh --test installs it)" >&2; exit 1; }
done
[ -d "$corpus/pgnmentor" ] || { echo "no corpus at $corpus" >&2; exit 1; }
qb="$(realpath "$qb")"
if [ -n "$baseline" ]; then
    [ -x "$baseline" ] || { echo "no baseline quarnbook at $baseline" >&2; exit 1; }
    baseline="$(realpath "$baseline")"
fi
generator="$(realpath "$generator")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs"
mentorFiles=("$corpus"/pgnmentor/*.pgn.xz)
for f in "${mentorFiles[@]}"; do xz -dc "$f"; done > "$work/mentor.pgn"
find "$corpus" -name '*.pgn' -o -name '*.pgn.xz' | sort | while read -r f; do xz -dcf "$f"; done \
    > "$work/corpus.pgn"
games() { grep -c '^\[Event ' "$1" || true; }
mentorGames=$(games "$work/mentor.pgn")
# Cut at game boundaries (a line starting "[Event ").
cut_games() { awk -v n="$1" '/^\[Event /{g++} g<=n' "$work/mentor.pgn" > "$2"; }
cut_games $((mentorGames / 4)) "$work/mentor-1_4.pgn"
cut_games $((mentorGames / 2)) "$work/mentor-1_2.pgn"

# Scid: import into a new database, as its sc_import script does into an existing one.
cat > "$work/scid-import.tcl" <<'EOF'
set db [sc_base create [lindex $argv 0]]
set result [sc_base import $db [lindex $argv 1]]
puts "Imported [lindex $result 0] games"
sc_base close $db
exit 0
EOF

# A case: a title, its input (bytes, games) and its commands, the first one quarnbook's. Every
# command runs RUNS times, the commands in turn (A B C A B C ...), so that a ratio compares runs
# made at about the same moment. PREP commands run untimed before each run.
labels=() cmds=() preps=()
add() { labels+=("$1"); cmds+=("$2"); preps+=("${3:-true}"); }
printf '%-12s %-22s %7s %7s %20s %6s %8s %7s %7s %7s\n' case tool MB games \
    'seconds (min-max)' cpu games/s MB/s peakMB 'vs ours'
run_case() {
    local title="$1" bytes="$2" count="$3" n=${#cmds[@]} r i
    local -a wall cpu mem ratio note partial
    for ((i = 0; i < n; i++)); do
        wall[i]="" cpu[i]="" mem[i]="" ratio[i]="" note[i]="" partial[i]=""
    done
    for ((r = 0; r < runs; r++)); do
        local ours=""
        for ((i = 0; i < n; i++)); do
            bash -c "${preps[i]}" >/dev/null 2>&1
            local e u s k status=0
            /usr/bin/time -o "$work/time" -f 'TIME %e %U %S %M' bash -c "${cmds[i]}" \
                >"$work/output.$i" 2>&1 || status=$?
            read -r _ e u s k < <(grep '^TIME' "$work/time")
            wall[i]+="$e "
            cpu[i]+="$(awk -v u="$u" -v s="$s" 'BEGIN{print u + s}') "
            mem[i]+="$k "
            if ((i == 0)); then ours="$e"; else
                ratio[i]+="$(awk -v a="$e" -v b="$ours" 'BEGIN{print (b > 0 ? a / b : 0)}') "
            fi
            # polyglot plays a FEN game from the start position and stops there.
            local stop
            stop=$(sed -n 's/.*illegal move .*game \([0-9]*\).*/\1/p' "$work/output.$i" | head -1)
            if [ -n "$stop" ]; then
                note[i]="stopped at the first FEN game, game $stop: $((stop - 1)) of $count games read"
                partial[i]=$((stop - 1))
            elif ((status != 0)); then
                note[i]="failed (exit status $status): $(tail -1 "$work/output.$i")"
            fi
        done
    done
    for ((i = 0; i < n; i++)); do
        local w c m lo hi q g="$count"
        read -r w lo hi < <(bench_stats <<<"${wall[i]}")
        c=$(bench_median <<<"${cpu[i]}")
        m=$(bench_median <<<"${mem[i]}")
        # A peer that stopped early did other work: no ratio.
        q=$( ((i == 0)) || [ -n "${partial[i]}" ] || bench_median <<<"${ratio[i]}")
        [ -n "${partial[i]}" ] && g="${partial[i]}"
        awk -v t="$title" -v l="${labels[i]}" -v b="$bytes" -v g="$g" -v w="$w" -v lo="$lo" \
            -v hi="$hi" -v c="$c" -v m="$m" -v q="$q" -v stopped="${partial[i]:+1}" 'BEGIN{
            s = (w > 0 ? w : 0.005)
            mbs = stopped ? "-" : sprintf("%.1f", b / 1e6 / s)
            gs = (g == "-" ? "-" : sprintf("%.0f", g / s))
            printf "%-12s %-22s %7.1f %7s %8.2f (%.2f-%.2f) %6.2f %8s %7s %7.1f %7s\n",
                t, l, b / 1e6, g, w, lo, hi, c, gs, mbs, m / 1024,
                (q == "" ? "" : sprintf("%.2fx", q)) }'
        [ -n "${note[i]}" ] && echo "             ^ ${labels[i]} ${note[i]}"
    done
    labels=() cmds=() preps=()
}

book="$work/out.book"
full="--load-depth 0 --min-game-depth 0"
ours() { echo "rm -f $book; exec $qb import $book $* --errors $work/errors.txt"; }
polyglot_cmd() { echo "rm -f $work/out.bin; exec $polyglot make-book -pgn $1 -bin $work/out.bin ${2:-}"; }
scid_cmd() { echo "rm -f $work/scid.*; exec $tkscid $work/scid-import.tcl $work/scid $1"; }
pgnextract_cmd() { echo "exec $pgnextract -r -s $1"; }
size() { stat -c %s "$1"; }
# quarnbook's import, and the baseline's beside it when there is one.
add_ours() {
    local label="$1"
    shift
    add "$label" "$(ours "$@")"
    [ -n "$baseline" ] && add "$label (baseline)" \
        "rm -f $work/base.book; exec $baseline import $work/base.book $* --errors $work/base-errors.txt"
    return 0
}
# After a case with a baseline: its last runs must have given the same book, the same error
# reports and the same counters.
check_same() {
    [ -n "$baseline" ] || return 0
    if cmp -s "$book" "$work/base.book" && cmp -s "$work/errors.txt" "$work/base-errors.txt" &&
        cmp -s "$work/output.0" "$work/output.1"; then
        echo "             = book, error reports and counters identical to the baseline's"
    else
        echo "             ! RESULTS DIFFER FROM THE BASELINE'S (book, error reports or counters)"
    fi
}

m="$work/mentor.pgn"
add_ours quarnbook "$m" $full
add polyglot "$(polyglot_cmd "$m")"
add "scid (sc_base import)" "$(scid_cmd "$m")"
add "pgn-extract -r" "$(pgnextract_cmd "$m")"
run_case "whole games" "$(size "$m")" "$mentorGames"
check_same

add_ours "quarnbook 40 plies" "$m" --load-depth 39 --min-game-depth 0
add "polyglot -max-ply 40" "$(polyglot_cmd "$m" "-max-ply 40")"
run_case "40 plies" "$(size "$m")" "$mentorGames"
check_same

add_ours "quarnbook defaults" "$m"
run_case "defaults" "$(size "$m")" "$mentorGames"
check_same

add_ours "quarnbook .xz files" "${mentorFiles[*]}" $full
add "xz -dc | quarnbook" "rm -f $book; xz -dc ${mentorFiles[*]} | $qb import $book /dev/stdin $full --errors /dev/null"
run_case "mentor.xz" "$(size "$m")" "$mentorGames"

for part in 1_4 1_2; do
    add_ours quarnbook "$work/mentor-$part.pgn" $full
    run_case "mentor-${part/_//}" "$(size "$work/mentor-$part.pgn")" "$(games "$work/mentor-$part.pgn")"
done

c="$work/corpus.pgn"
add_ours quarnbook "$c" $full
add polyglot "$(polyglot_cmd "$c")"
add "scid (sc_base import)" "$(scid_cmd "$c")"
add "pgn-extract -r" "$(pgnextract_cmd "$c")"
run_case corpus "$(size "$c")" "$(games "$c")"
check_same

if [ "$skip" != random ]; then
    rm -f "$work/mentor"*.pgn "$c"
    g="$work/random.pgn"
    "$generator" "$randomGames" 1 > "$g"
    add_ours quarnbook "$g" $full
    add polyglot "$(polyglot_cmd "$g")"
    add "scid (sc_base import)" "$(scid_cmd "$g")"
    add "pgn-extract -r" "$(pgnextract_cmd "$g")"
    run_case random "$(size "$g")" "$randomGames"
    check_same
    rm -f "$work/out.bin" "$work/scid".* "$work/base.book" "$g"

    # The book of the random games, and six more games to add to it.
    big="$work/big.book"
    mv "$book" "$big"
    "$generator" 6 2 > "$work/six.pgn"
    nodes=$("$qb" info "$big" | sed -n 's/^nodes=//p')
    echo "big book: $nodes nodes, $(awk -v b="$(size "$big")" 'BEGIN{printf "%.2f GB", b / 1e9}')"
    add "quarnbook info" "exec $qb info $big"
    [ -n "$baseline" ] && add "quarnbook info (baseline)" "exec $baseline info $big"
    add "cat (warm)" "exec cat $big > /dev/null"
    run_case "big book" "$(size "$big")" -
    add "quarnbook import 6" "exec $qb import $work/grown.book $work/six.pgn $full --errors /dev/null" \
        "cp $big $work/grown.book"
    [ -n "$baseline" ] && add "quarnbook import 6 (baseline)" \
        "exec $baseline import $work/grown.book $work/six.pgn $full --errors /dev/null" \
        "cp $big $work/grown.book"
    run_case "big book" "$(size "$big")" 6
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
