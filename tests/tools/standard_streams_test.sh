#!/usr/bin/env bash
# Standard input and output: "-" in place of a PGN file reads standard input, in place of an
# output writes standard output; a write to standard output that fails fails the command;
# --quiet silences progress and summaries, and the progress line is only for a terminal.
#   standard_streams_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export TMPDIR="$work"  # where the temporary file of an output to "-" is made
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '[White "Anna"]\n[Black "Bob"]\n[Result "1-0"]\n1. e4 e5 2. Nf3 1-0\n\n' > g.pgn
printf '[White "Carl"]\n[Black "Dora"]\n[Result "0-1"]\n1. e4 Ke3 0-1\n\n' >> g.pgn
printf '[White "Eve"]\n[Black "Bob"]\n[Result "1/2-1/2"]\n1. d4 d5 1/2-1/2\n' >> g.pgn
"$qb" new b.book
"$qb" import b.book g.pgn --min-game-depth 0 --errors /dev/null >/dev/null
cp b.book before.book

# --- "-" reads standard input where a PGN file is read --------------------------------------
"$qb" import file.book g.pgn --min-game-depth 0 >file.out 2>file.err
"$qb" import stdin.book - --min-game-depth 0 <g.pgn >stdin.out 2>stdin.err
cmp -s file.book stdin.book || fail "import - made another book"
cmp -s file.out stdin.out || fail "import - counted otherwise: $(cat stdin.out)"
# (The reports name the file as the system does.)
[ "$(sed 's#"/dev/stdin"#"g.pgn"#' stdin.err)" = "$(cat file.err)" ] || fail "import - reported otherwise: $(cat stdin.err)"
gzip -c g.pgn | "$qb" import piped.book - --min-game-depth 0 >/dev/null 2>&1
cmp -s file.book piped.book || fail "import - from a pipe of gzip data made another book"
for command in lines players; do
  "$qb" $command g.pgn >file.txt
  "$qb" $command - <g.pgn >stdin.txt
  [ -s file.txt ] && cmp -s file.txt stdin.txt || fail "$command - differs: $(cat stdin.txt)"
done
status=0
"$qb" import b.book - - <g.pgn >/dev/null 2>msg.txt || status=$?
[ "$status" = 2 ] && grep -q "standard input (-) can be read only once" msg.txt \
  || fail "import - - ($status): $(cat msg.txt)"

# --- "-" writes standard output where a FEN list, a picture, a book for an engine or PGN is
# written
while IFS='|' read -r to_file to_stdout; do
  [ -n "$to_file" ] || continue
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$qb" $to_file >/dev/null
  # shellcheck disable=SC2086
  "$qb" $to_stdout >stdout.bin 2>summary.txt
  [ -s out.bin ] && cmp -s out.bin stdout.bin || fail "$to_stdout wrote other bytes than $to_file"
  [ "$(ls | grep -c '^quarnbook-')" = 0 ] || fail "$to_stdout left a temporary file"
  rm out.bin
done <<'CASES'
fen b.book out.bin --depth 2 --min-games 0|fen b.book - --depth 2 --min-games 0
board --move e2e4 --size 600x600 -o out.bin|board --move e2e4 --size 600x600 -o -
export b.book out.bin --author A|export b.book - --author A
pgn b.book -o out.bin -q|pgn b.book -o - -q
export-polyglot b.book out.bin --weights games|export-polyglot b.book - --weights games
CASES
grep -qx "5 entries written" summary.txt || fail "export-polyglot - gave no summary on stderr: $(cat summary.txt)"
"$qb" export b.book - --author A >/dev/null 2>summary.txt
grep -qx "5 records written" summary.txt || fail "export - gave no summary on stderr: $(cat summary.txt)"
[ ! -e ./- ] || fail "an output to - was written to a file named -"

# --- A failed write of standard output fails the command -----------------------------------
"$qb" export b.book b.qcb >/dev/null
while read -r arguments; do
  [ -n "$arguments" ] || continue
  status=0
  # shellcheck disable=SC2086
  "$qb" $arguments >/dev/full 2>msg.txt || status=$?
  [ "$status" = 1 ] || fail "$arguments >/dev/full: exit status $status"
  grep -qx "quarnbook[a-z ]*: writing standard output failed: No space left on device" msg.txt \
    || fail "$arguments >/dev/full: $(cat msg.txt)"
  cmp -s b.book before.book || fail "$arguments changed the book"
done <<'CASES'
info b.book
show b.book --depth 3
legal
play e4 e5
probe b.qcb
options b.book
lines g.pgn
players g.pgn
export b.book p.qcb
fen b.book - --depth 1 --min-games 0
board -o -
--help
show --help
--version
CASES
status=0
"$qb" find b.book --fen "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" >/dev/full 2>msg.txt || status=$?
[ "$status" = 1 ] && grep -q "writing standard output failed" msg.txt || fail "find >/dev/full: $status $(cat msg.txt)"
# Standard output closed altogether.
status=0
"$qb" info b.book >&- 2>msg.txt || status=$?
[ "$status" = 1 ] && grep -q "writing standard output failed" msg.txt || fail "info >&-: $status $(cat msg.txt)"
# The error reports of an import: when they are lost, so is the import.
status=0
"$qb" import b.book g.pgn --min-game-depth 0 --errors /dev/full >/dev/null 2>msg.txt || status=$?
[ "$status" = 1 ] || fail "import --errors /dev/full: exit status $status"
grep -q "writing '/dev/full' failed: No space left on device" msg.txt || fail "no reason: $(cat msg.txt)"
grep -q "the book file was not changed" msg.txt || fail "no word of the book: $(cat msg.txt)"
cmp -s b.book before.book || fail "import --errors /dev/full changed the book"

# --- --quiet: nothing but the work ----------------------------------------------------------
while read -r arguments; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086
  "$qb" $arguments >out.txt 2>err.txt || fail "$arguments failed: $(cat err.txt)"
  [ ! -s out.txt ] && [ ! -s err.txt ] || fail "$arguments said: $(cat out.txt err.txt)"
done <<'CASES'
import q.book g.pgn --min-game-depth 0 --errors q.txt --quiet
export q.book q.qcb -q
add q.book e4 c5 -q
options q.book pgnWin=4 --quiet
CASES
"$qb" probe q.qcb | grep -q "^e2e4 level" || fail "export --quiet wrote no book"
"$qb" show q.book --depth 2 | grep -q "c7c5" || fail "add --quiet added nothing"

# --- The progress line goes to a terminal only ---------------------------------------------
# Two imports read FIFOs that hold them inside a game: one with a terminal on stderr (script
# makes one), one with a file. Once the terminal has shown the progress line twice, the file
# has had as much time to get one.
if command -v script >/dev/null; then
  wait_for() { for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
  mkfifo tty.fifo file.fifo
  script -qfec "'$qb' import tty.book tty.fifo" /dev/null >terminal.txt &
  terminal=$!
  "$qb" import file.book file.fifo >/dev/null 2>progress.txt &
  plain=$!
  exec 5>tty.fifo 6>file.fifo
  printf '[Result "1-0"]\n1. e4 ' >&5
  printf '[Result "1-0"]\n1. e4 ' >&6
  wait_for terminal.txt "Games: 0  Errors: 0" || fail "no progress on the terminal: $(cat terminal.txt)"
  # Each progress line starts by clearing the line: count them.
  for _ in $(seq 300); do [ "$(grep -o 'Games: 0' terminal.txt | wc -l)" -ge 2 ] && break; sleep 0.1; done
  exec 5>&- 6>&-
  wait "$terminal" || true
  wait "$plain" || true
  [ ! -s progress.txt ] || fail "progress went to a file: $(od -c progress.txt | head -n 3)"
fi

echo "standard streams: all checks passed"
