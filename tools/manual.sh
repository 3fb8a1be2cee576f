#!/usr/bin/env bash
# Writes the manual page of quarnbook from its help texts: help2man makes the page from
# quarnbook --help and --version, and every command's --help follows as it stands.
#   tools/manual.sh QUARNBOOK OUTPUT
set -euo pipefail
qb="$1"
out="$2"
include="$(mktemp)"
trap 'rm -f "$include"' EXIT
{
  echo "[COMMANDS]"
  for command in $("$qb" --help | awk '/^  [a-z][a-z-]* /{print $1}'); do
    echo ".SS \"quarnbook $command\""
    echo ".nf"
    # Text as it stands: backslashes escaped, and no line taken for a request.
    "$qb" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo "quarnbib(1), the application on the same books."
} > "$include"
help2man --no-info --section=1 --name="build the opening book of the chess engine Quarn" \
  --include="$include" --output="$out" "$qb"
