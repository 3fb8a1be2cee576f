#!/usr/bin/env bash
# Builds the fuzz targets with clang + libFuzzer (ASan, UBSan, leak detection) in build-fuzz/
# and runs each for a fixed time from its committed seeds in fuzz/corpus/<target>/:
#   pgn   the PGN scanner, parser and import filter
#   book  a book document: load, add a line, save, load again, export, read the export back
#   qcb   the compressed-book reader
#   fen   the FEN reader and the move rules on the positions it accepts
#   polyglot  a Polyglot book: read, imported into a tree, written back
#   scripts/fuzz.sh [SECONDS [TARGET...]]   (default 60 seconds for each of all five)
# Any crash, hang (-timeout), leak or memory blow-up (-rss_limit_mb) fails the script and
# leaves the input that caused it in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test  # clang and its fuzzing runtime
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pgn book qcb fen polyglot)
build=build-fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DBUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
for target in "${targets[@]}"; do
  cmake --build "$build" --target "${target}_fuzzer" -j "${FUZZ_BUILD_JOBS:-4}"
done

for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$scratch" "$findings"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  echo "== fuzzing $target for $seconds s"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -detect_leaks=1 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$findings/" "$scratch" "fuzz/corpus/$target"
done
