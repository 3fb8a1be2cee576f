#!/usr/bin/env bash
# The forms of arguments every command takes, and the message and exit status of each wrong
# one: --opt value and --opt=value, -h/--help, --version, -- before arguments that look like
# options, and unknown options, bad numbers, missing values and arguments.
#   argument_forms_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$qb" new b.book >/dev/null
"$qb" add b.book e4 e5 Nf3 >/dev/null
"$qb" add b.book --weight 3 d4 >/dev/null
"$qb" export b.book b.qcb >/dev/null
printf '[White "Anna"]\n[Black "Bob"]\n[Result "1-0"]\n1. e4 e5 1-0\n\n' > g.pgn
printf '[White "Carl"]\n[Black "Dora"]\n[Result "0-1"]\n1. d4 d5 0-1\n' >> g.pgn
cp g.pgn -- -dash.pgn
cp b.book before.book

# --- Every command: its help, within 80 columns, with the usage and the exit statuses --------
commands=$("$qb" --help | awk '/^  [a-z][a-z-]* /{print $1}')
[ "$(echo "$commands" | wc -l)" -ge 14 ] || fail "quarnbook --help lists: $commands"
for c in "" $commands; do
  for flag in -h --help; do
    status=0
    # shellcheck disable=SC2086  # no command: the help of quarnbook itself
    "$qb" $c $flag >help.txt 2>msg.txt || status=$?
    [ "$status" = 0 ] || fail "quarnbook $c $flag exited $status: $(cat msg.txt)"
    [ ! -s msg.txt ] || fail "quarnbook $c $flag wrote to stderr: $(cat msg.txt)"
    head -n 1 help.txt | grep -q "^Usage: quarnbook ${c:-COMMAND} " || fail "$c $flag: $(head -n 1 help.txt)"
    grep -q "^Exit status: 0 done, 1 the work failed" help.txt || fail "$c $flag says no exit status"
    long=$(awk 'length > 80' help.txt)
    [ -z "$long" ] || fail "$c $flag: a line over 80 columns: $long"
  done
  [ -z "$c" ] || cmp -s help.txt <("$qb" help "$c") || fail "quarnbook help $c is not $c --help"
done
[ "$("$qb" --version)" = "quarnbook $(sed -n 's/^project(quarnbook VERSION \([0-9.]*\).*/\1/p' "$2")" ] \
  || fail "--version: $("$qb" --version)"

# --- Wrong usage: one message form, exit status 2, nothing written ---------------------------
status=0
"$qb" >out.txt 2>msg.txt || status=$?
[ "$status" = 2 ] && [ ! -s out.txt ] && head -n 1 msg.txt | grep -q "^Usage: quarnbook COMMAND" \
  || fail "quarnbook alone: $status $(cat out.txt msg.txt)"
# Each case: the arguments (as the shell reads them), then the whole message (| between).
while IFS='|' read -r arguments expected; do
  [ -n "$arguments" ] || continue
  eval "set -- $arguments"
  status=0
  "$qb" "$@" >out.txt 2>msg.txt || status=$?
  [ "$status" = 2 ] || fail "$arguments: exit status $status: $(cat msg.txt)"
  [ "$(cat msg.txt)" = "$expected" ] || fail "$arguments: $(cat msg.txt)"
  [ ! -s out.txt ] || fail "$arguments printed: $(cat out.txt)"
  cmp -s b.book before.book || fail "$arguments changed the book"
  [ -z "$(ls p.* 2>/dev/null)" ] || fail "$arguments wrote a file"
done <<'CASES'
frob b.book|quarnbook: unknown command 'frob' (quarnbook --help lists them)
--frob|quarnbook: unknown option '--frob' (quarnbook --help lists them)
legal --frob|quarnbook legal: unknown option '--frob' (quarnbook legal --help lists them)
play --fen|quarnbook play: --fen needs a value
play e4 --frob=1|quarnbook play: unknown option '--frob' (quarnbook play --help lists them)
new|quarnbook new: BOOK is missing (quarnbook new --help shows the usage)
new p.book q.book|quarnbook new: unexpected argument 'q.book' (quarnbook new --help shows the usage)
new p.book --frob|quarnbook new: unknown option '--frob' (quarnbook new --help lists them)
info|quarnbook info: BOOK is missing (quarnbook info --help shows the usage)
info b.book b.book|quarnbook info: unexpected argument 'b.book' (quarnbook info --help shows the usage)
options|quarnbook options: BOOK is missing (quarnbook options --help shows the usage)
options b.book pgnWin|quarnbook options: pgnWin needs =VALUE (as in pgnWin=3)
options b.book frob=1|quarnbook options: unknown option 'frob' (quarnbook options BOOK lists them)
add b.book --weight x e4|quarnbook add: --weight needs a whole number, not 'x'
add b.book --weight=99999999999 e4|quarnbook add: --weight needs a whole number, not '99999999999'
add b.book e4 --weight|quarnbook add: --weight needs a value
show b.book --depth -1|quarnbook show: --depth needs a whole number of 0 or more, not '-1'
show b.book --depth=2x|quarnbook show: --depth needs a whole number of 0 or more, not '2x'
show b.book --depth ''|quarnbook show: --depth needs a whole number of 0 or more, not ''
show b.book --order size|quarnbook show: --order takes games or likeliness, not 'size'
show b.book --tips --frob|quarnbook show: unknown option '--frob' (quarnbook show --help lists them)
show b.book e4 --fen '8/8/8/8/8/8/8/K6k w - - 0 1'|quarnbook show: give either moves or --fen, not both
import b.book|quarnbook import: PGN is missing (quarnbook import --help shows the usage)
import b.book g.pgn --load-depth -1|quarnbook import: --load-depth needs a whole number from 0 to 1073741824, not '-1'
import b.book g.pgn --min-game-depth 1001|quarnbook import: --min-game-depth needs a whole number from 0 to 1000, not '1001'
import b.book g.pgn --games=x|quarnbook import: --games needs a whole number from 0 to 1073741824, not 'x'
import b.book g.pgn --jobs 1025|quarnbook import: --jobs needs a whole number from 0 to 1024, not '1025'
import b.book g.pgn --sides two|quarnbook import: --sides takes all, one or both, not 'two'
import b.book g.pgn --errors|quarnbook import: --errors needs a value
import b.book g.pgn --frob|quarnbook import: unknown option '--frob' (quarnbook import --help lists them)
players|quarnbook players: PGN is missing (quarnbook players --help shows the usage)
lines --frob g.pgn|quarnbook lines: unknown option '--frob' (quarnbook lines --help lists them)
export b.book|quarnbook export: QCB is missing (quarnbook export --help shows the usage)
export b.book p.qcb --version|quarnbook export: --version needs a value
export b.book p.qcb --depth -1|quarnbook export: --depth needs a whole number of 0 or more, not '-1'
fen b.book p.fen --min-games many|quarnbook fen: --min-games needs a whole number of 0 or more, not 'many'
find b.book|quarnbook find: needs BOOK and one of --lost, --manual, --fen FEN
find b.book --lost --manual|quarnbook find: needs BOOK and one of --lost, --manual, --fen FEN
probe|quarnbook probe: FILE is missing (quarnbook probe --help shows the usage)
board --size 10x10|quarnbook board: -o is missing (quarnbook board --help shows the usage)
pgn b.book|quarnbook pgn: -o is missing (quarnbook pgn --help shows the usage)
pgn b.book -o p.pgn --depth -2|quarnbook pgn: --depth needs a whole number of 0 or more, not '-2'
pgn b.book -o p.pgn --counted --variations|quarnbook pgn: --counted excludes --variations
stats|quarnbook stats: BOOK is missing (quarnbook stats --help shows the usage)
stats b.book b.book|quarnbook stats: unexpected argument 'b.book' (quarnbook stats --help shows the usage)
delete b.book|quarnbook delete: SAN is missing (quarnbook delete --help shows the usage)
weight b.book e4 --set=x|quarnbook weight: --set needs a whole number, not 'x'
weight b.book e4 --shown|quarnbook weight: --shown needs a value
board -o p.png --place 1,2,3|quarnbook board: --place wants L,T,R,B, each from -16384 to 16384, not 1,2,3
board -o p.png extra|quarnbook board: unexpected argument 'extra' (quarnbook board --help shows the usage)
CASES

# --- Accepted forms: each gives what its plain form gives -----------------------------------
# Each case: two argument lists (| between) whose output must be the same, and not empty.
while IFS='|' read -r first second; do
  [ -n "$first" ] || continue
  eval "set -- $first"
  "$qb" "$@" >first.txt 2>&1 || fail "$first: $(cat first.txt)"
  eval "set -- $second"
  "$qb" "$@" >second.txt 2>&1 || fail "$second: $(cat second.txt)"
  [ -s first.txt ] || fail "$first printed nothing"
  cmp -s first.txt second.txt || fail "$first and $second differ: $(diff first.txt second.txt)"
done <<'CASES'
show b.book --depth 1|show b.book --depth=1
show --depth 1 b.book|show b.book --depth=1
show b.book --depth 5 --depth 1|show b.book --depth=1
show b.book --order likeliness --tips|show --tips --order=likeliness b.book
show b.book 1.e4 e5 --san|show b.book e4 1...e5 --san=true
show b.book e4 e5|show b.book --fen 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2'
play --fen '8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1' Ka4|play --fen='8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1' Ka4
legal 8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1|legal '8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1'
lines -- -dash.pgn|lines g.pgn
players -- -dash.pgn|players g.pgn
probe b.qcb e4|probe -- b.qcb e4
pgn b.book 1.e4 --depth 2 -o -|pgn b.book e4 --depth=2 -o-
find b.book --fen 'rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1'|find b.book --fen=rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR\ b\ KQkq\ -\ 0\ 1
CASES

# A value that starts like an option is taken with =, a repeatable option takes one value
# each time, and after -- a name that starts with a dash is a file.
"$qb" import p1.book g.pgn --min-game-depth 0 --engine=-x --player Anna --player Dora >out.txt
[ "$(cat out.txt)" = "Games: 2  Successful: 2  Skipped: 0  Errors: 0" ] || fail "two --player: $(cat out.txt)"
"$qb" import p3.book --min-game-depth 0 --player Bob g.pgn g.pgn >out.txt
[ "$(cat out.txt)" = "Games: 4  Successful: 4  Skipped: 2  Errors: 0" ] || fail "--player took a file: $(cat out.txt)"
"$qb" import p2.book --min-game-depth=0 --player=Anna -- -dash.pgn >out.txt
[ "$(cat out.txt)" = "Games: 2  Successful: 2  Skipped: 1  Errors: 0" ] || fail "-- then -dash.pgn: $(cat out.txt)"
"$qb" export b.book p.qcb --version=-1 --author "A B" --name=N >/dev/null
"$qb" probe p.qcb | grep -qx "Version: -1" || fail "export --version=-1: $("$qb" probe p.qcb)"
"$qb" add b.book --weight=-5 -- c4 >/dev/null
"$qb" show b.book --depth 1 | grep -q "c2c4" || fail "add after --: $("$qb" show b.book --depth 1)"

# --- Exit statuses: 0 done, 1 the work failed, 2 wrong usage --------------------------------
mkdir folder
while IFS='|' read -r expected arguments; do
  [ -n "$arguments" ] || continue
  eval "set -- $arguments"
  status=0
  "$qb" "$@" >/dev/null 2>msg.txt || status=$?
  [ "$status" = "$expected" ] || fail "$arguments: exit status $status, not $expected: $(cat msg.txt)"
  [ "$status" = 0 ] || [ -s msg.txt ] || [ "$1" = find ] || fail "$arguments failed without a word"
done <<'CASES'
0|info b.book
0|find b.book --manual
1|find b.book --lost
1|find b.book --fen '8/8/8/8/8/8/8/K6k w - - 0 1'
1|info missing.book
1|show folder
1|show b.book Nf3
1|show b.book e4 Ke7
1|show b.book --fen '8/8/8/8/8/8/8/K6k w - - 0 1'
1|play e4 Ke7
1|legal garbage
1|export b.book b.book
1|probe b.book
1|import b.book missing.pgn
1|import b.book g.pgn --players missing.txt
1|options b.book pgnWin=9999
1|board --fen garbage -o p.png
2|options b.book pgnWin
2|show b.book --depth x
2|board --place 1 -o p.png
CASES

echo "argument forms: all checks passed"
