#!/usr/bin/env bash
# Draws the main window of the real application on the sample book into docs/quarnbib.png (and
# in a dark palette into docs/quarnbib-dark.png), on Qt's offscreen platform (no display
# needed). Run scripts/main.sh first for out/sample.book.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DBUILD_APP=ON >/dev/null
cmake --build build -j "$(nproc)" --target quarnbib quarnbook
if [ ! -f out/sample.book ]; then
  mkdir -p out
  build/tools/quarnbook import out/sample.book samples/world_matches.pgn --errors out/sample-errors.txt
fi
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/app/quarnbib --screenshot docs/quarnbib.png out/sample.book
QT_QPA_PLATFORM=offscreen build/app/quarnbib --screenshot docs/quarnbib-dark.png --dark out/sample.book
echo "wrote docs/quarnbib.png and docs/quarnbib-dark.png"
