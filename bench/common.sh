# What the benchmark scripts share; sourced from the repository root by each of them.

# bench_build BUILD TARGET...: configures BUILD for the benchmarks when it is new, and builds
# the targets every time (a build that is up to date costs a moment), so that an old binary
# left there is never measured for today's sources.
bench_build() {
    local build="$1"
    shift
    [ -f "$build/CMakeCache.txt" ] ||
        cmake -S . -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON -DBUILD_APP=OFF -DBUILD_TESTING=OFF \
            >/dev/null
    cmake --build "$build" -j 5 --target "$@" >/dev/null
}

# bench_quarnbook [QUARNBOOK]: prints the quarnbook to measure, as an absolute name: the one
# given, as it is; without it (or with ""), build-bench's, built here first.
bench_quarnbook() {
    if [ -z "${1:-}" ]; then
        bench_build build-bench quarnbook
        realpath build-bench/tools/quarnbook
    else
        realpath "$1"
    fi
}

# bench_random_book GENERATOR QUARNBOOK GAMES SEED PGN BOOK: writes GAMES random games of
# SEED to PGN and imports them whole into the new BOOK, every move counted.
bench_random_book() {
    "$1" "$3" "$4" > "$5"
    "$2" import "$6" "$5" --load-depth 0 --min-game-depth 0 --errors /dev/null > /dev/null
}

# Cases timed in turns: bench_case NAME COMMAND [PREPARE] adds one (PREPARE runs untimed
# before each of its runs); bench_run RUNS SCRATCH runs every case RUNS times, the cases in
# turn (A B C A B C ...), so that drift of a shared machine touches every case alike. Each
# run's wall seconds and peak RSS (KB) are appended to bench_seconds[i] and bench_memory[i].
bench_names=()
bench_commands=()
bench_prepare=()
declare -A bench_seconds bench_memory
bench_case() {
    bench_names+=("$1")
    bench_commands+=("$2")
    bench_prepare+=("${3:-true}")
}
bench_run() {
    local run i s kb
    for ((run = 1; run <= $1; run++)); do
        for i in "${!bench_names[@]}"; do
            eval "${bench_prepare[$i]}"
            sync
            /usr/bin/time -f "%e %M" -o "$2/time" bash -c "${bench_commands[$i]}"
            read -r s kb < "$2/time"
            bench_seconds[$i]+="$s "
            bench_memory[$i]+="$kb "
        done
    done
}

# Numbers separated by blanks or lines on standard input: bench_stats prints their median
# (the mean of the two middle ones for an even count), the smallest and the largest;
# bench_median the median alone; bench_spread "median (min-max)" to two places.
bench_stats() {
    tr ' ' '\n' | awk NF | sort -g | awk '{a[NR] = $1} END {
        print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[1], a[NR] }'
}
bench_median() { bench_stats | cut -d' ' -f1; }
bench_spread() {
    local m lo hi
    read -r m lo hi < <(bench_stats)
    printf "%.2f (%.2f-%.2f)" "$m" "$lo" "$hi"
}
