#!/usr/bin/env bash
# The main job on a fresh Debian machine: set up, build, import the bundled sample games into a
# book, write the engine's compressed book from it, and show what came out; then, when a
# display is there, open the book in the application.
#   out/sample.book  the book document      out/sample.qcb  the compressed book
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The tests are test.sh's: their packages come with it.
cmake -S . -B build -G Ninja -DBUILD_APP=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc)" --target quarnbook quarnbib
qb=build/tools/quarnbook

mkdir -p out
rm -f out/sample.book
"$qb" import out/sample.book samples/world_matches.pgn --errors out/sample-errors.txt
"$qb" export out/sample.book out/sample.qcb --author "Quarn Book Builder" --name "Sample" --version 1
"$qb" show out/sample.book --depth 1
"$qb" probe out/sample.qcb

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening out/sample.book in Quarn Book Builder ..."
  exec build/app/quarnbib out/sample.book
fi
echo
echo "No display here, so the application was not started. On a desktop, start it with"
echo "  build/app/quarnbib out/sample.book"
