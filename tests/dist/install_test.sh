#!/usr/bin/env bash
# cmake --install puts quarnbook-dask beside quarnbook, and the installed one runs the
# quarnbook installed with it: its build of the sample games is the import's book.
#   install_test.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build="$1"
samples="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/quarnbook bin/quarnbook-dask; do
    [ -x "$prefix/$f" ] || { echo "FAIL: $f is not installed"; exit 1; }
done
/usr/bin/python3 -c 'import distributed' 2>/dev/null || { echo "no Dask: skipped"; exit 77; }
cd "$prefix"
PATH=/usr/bin:/bin bin/quarnbook import one.book "$samples/world_matches.pgn" -q 2> /dev/null
PATH=/usr/bin:/bin bin/quarnbook-dask build dask.book "$samples/world_matches.pgn" --workers 2 \
    --min-part-bytes 100000 -q 2> /dev/null
cmp -s one.book dask.book || { echo "FAIL: the installed build differs from the import"; exit 1; }
echo "installed beside quarnbook: ok"
