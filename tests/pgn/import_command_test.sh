#!/usr/bin/env bash
# The import command end to end: a new book, adding to it, and the cases that must leave the
# book file as it was (a book that cannot be loaded, a PGN name holding ";", a missing PGN).
#   import_command_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Three games: one of 2 half-moves, one broken (illegal Ke3), one of 3 half-moves.
printf '[Result "1-0"]\n1. e4 e5 1-0\n\n[Result "0-1"]\n1. e4 e5 2. Ke3 0-1\n\n[Result "1/2-1/2"]\n1. d4 d5 2. c4 1/2-1/2\n' > games.pgn

out=$("$qb" import new.book games.pgn --min-game-depth 3 --errors errors.txt)
[ "$out" = "Games: 3  Successful: 2  Skipped: 1  Errors: 1" ] || fail "first import: $out"
[ -s new.book ] || fail "no book written"
grep -q '^Text: "Ke3"' errors.txt || fail "error report missing: $(cat errors.txt)"

# A second run adds to the loaded book; a limit of one game stops after it.
out=$("$qb" import new.book games.pgn --min-game-depth 0 --games 1 2>/dev/null)
[ "$out" = "Games: 1  Successful: 1  Skipped: 0  Errors: 0" ] || fail "second import: $out"

# A player named on the command line filters by one side unless --sides says otherwise.
printf '[White "Anna"]\n[Black "Bob"]\n[Result "1-0"]\n1. e4 1-0\n\n[White "Carl"]\n[Black "Dora"]\n[Result "0-1"]\n1. d4 0-1\n' > players.pgn
out=$("$qb" import p1.book players.pgn --min-game-depth 0 --player Bob)
[ "$out" = "Games: 2  Successful: 2  Skipped: 1  Errors: 0" ] || fail "--player alone: $out"
out=$("$qb" import p2.book players.pgn --min-game-depth 0 --player Bob --sides all)
[ "$out" = "Games: 2  Successful: 2  Skipped: 0  Errors: 0" ] || fail "--player with --sides all: $out"

cp new.book before.book
# Refusals leave the book untouched and fail with a message.
echo "not a book" > broken.book
if "$qb" import broken.book games.pgn 2>msg.txt; then fail "a broken book was accepted"; fi
[ "$(cat broken.book)" = "not a book" ] || fail "broken book was changed"
grep -q "cannot load book" msg.txt || fail "no load message: $(cat msg.txt)"
cp games.pgn 'semi;colon.pgn'
if "$qb" import new.book 'semi;colon.pgn' 2>msg.txt; then fail "a name with ; was accepted"; fi
grep -q "contains ';'" msg.txt || fail "no ; message: $(cat msg.txt)"
if "$qb" import new.book missing.pgn 2>msg.txt; then fail "a missing PGN was accepted"; fi
cmp -s new.book before.book || fail "the book changed on a refused import"
echo "import command: all checks passed"
