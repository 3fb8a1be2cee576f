#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry, the MIME type of .book files and the
# icons where the desktop finds them; the entry and the MIME type pass their own validators
# when those are installed.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quarnbib share/applications/quarnbib.desktop share/mime/packages/quarnbib.xml \
         share/icons/hicolor/48x48/apps/quarnbib.png share/icons/hicolor/256x256/apps/quarnbib.png; do
  [ -s "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
[ -x "$prefix/bin/quarnbib" ] || { echo "bin/quarnbib is not executable"; exit 1; }
grep -qx 'MimeType=application/x-quarnbib-book;' "$prefix/share/applications/quarnbib.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quarnbib.desktop"
fi
if command -v update-mime-database >/dev/null; then
  # The MIME database built from the package knows *.book.
  update-mime-database "$prefix/share/mime" 2>/dev/null
  grep -q 'application/x-quarnbib-book:\*\.book' "$prefix/share/mime/globs2"
fi
echo "installed and found"
