#!/usr/bin/env bash
# Builds the PGN fuzz target with clang + libFuzzer (ASan, UBSan, leak detection) in
# build-fuzz/ and runs it for a fixed time from the committed seeds in fuzz/corpus/.
#   scripts/fuzz.sh [SECONDS]     (default 60; FUZZ_JOBS=N runs N workers)
# Any crash, hang (-timeout), leak or memory blow-up (-rss_limit_mb) fails the script and
# leaves the input that caused it in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DBUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$build" --target pgn_fuzzer -j "${FUZZ_BUILD_JOBS:-4}"

# New inputs go to a scratch corpus; the committed seeds are only read.
scratch="$build/corpus"
findings="$build/findings"
mkdir -p "$scratch" "$findings"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
"$build/fuzz/pgn_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -detect_leaks=1 -print_final_stats=1 -dict=fuzz/pgn.dict \
  -artifact_prefix="$findings/" "$scratch" fuzz/corpus
