#!/usr/bin/env bash
# cmake --install puts quarnbook, its manual page and its bash completion beside quarnbib:
# the manual page renders with man, and the completion completes commands and options.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work" >/dev/null
for file in bin/quarnbook share/man/man1/quarnbook.1 share/bash-completion/completions/quarnbook; do
  [ -f "$work/$file" ] || fail "not installed: $file"
done
if [ -x "$build/app/quarnbib" ]; then [ -x "$work/bin/quarnbib" ] || fail "quarnbib is not beside it"; fi

# The manual page: every command has its section, and man renders it without complaint.
MANWIDTH=80 MANPATH="$work/share/man" man quarnbook >page.txt 2>"$work/man.err" </dev/null \
  || fail "man quarnbook: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man complained: $(cat "$work/man.err")"
grep -q "^SYNOPSIS" page.txt && grep -q "quarnbook COMMAND \[ARGUMENTS...\]" page.txt \
  || fail "no synopsis: $(head -n 20 page.txt)"
for command in $("$work/bin/quarnbook" --help | awk '/^  [a-z][a-z-]* /{print $1}'); do
  grep -q "^   quarnbook $command$" page.txt || fail "no section for $command"
done
rm -f page.txt

# The completion: registered, and completing from quarnbook's own help.
out=$(bash -c 'source "$1"; complete -p quarnbook' - "$work/share/bash-completion/completions/quarnbook")
[ "$out" = "complete -o bashdefault -o filenames -F _quarnbook quarnbook" ] || fail "complete -p: $out"
complete_words() {
  PATH="$work/bin:$PATH" bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
    _quarnbook; echo "${COMPREPLY[*]}"' - "$work/share/bash-completion/completions/quarnbook" "$@"
}
while IFS='|' read -r words expected; do
  [ -n "$words" ] || continue
  # shellcheck disable=SC2086  # the words are split on purpose
  got=$(complete_words $words)
  [ "$got" = "$expected" ] || fail "completing '$words': '$got', not '$expected'"
done <<'CASES'
quarnbook de|delete
quarnbook --v|--version
quarnbook show b.book --de|--depth
quarnbook show b.book --order l|likeliness
quarnbook import b.book --sides b|both
quarnbook board -|-h --help --fen --move --place --size --font -o
quarnbook help sh|show
CASES
echo "install: all checks passed"
