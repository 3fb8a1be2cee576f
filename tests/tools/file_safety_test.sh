#!/usr/bin/env bash
# What the commands do with the files behind the names they are given: links, devices,
# FIFOs, permissions, full disks, size limits.
#   file_safety_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
# (Pipes end in a reader that reads everything: a reader that stops early would end the
# writer by SIGPIPE, which pipefail reports as a failure.)
cd "$work"
chmod 755 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a command as an ordinary user (permissions do not bind root).
as_user() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
moves="e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7"

"$qb" new base.book
"$qb" add base.book e4 >/dev/null
printf '[Result "1-0"]\n1. e4 e5 1-0\n\n[Result "0-1"]\n1. e4 e5 2. Ke3 0-1\n' > games.pgn

# --- Writing: what stands at the name stays what it is ---------------------------------------
# A link: its file gets the new book, the link stays a link.
mkdir real
cp base.book real/b.book
ln -s real/b.book link.book
"$qb" add link.book d4 >/dev/null
[ -L link.book ] || fail "the link was replaced by a file"
"$qb" show real/b.book | grep d2d4 >/dev/null || fail "the link's file did not get the move"
[ "$(ls real)" = "b.book" ] || fail "files left beside the book: $(ls real)"

# Permission bits survive a save.
cp base.book private.book
chmod 600 private.book
"$qb" add private.book d4 >/dev/null
[ "$(stat -c %a private.book)" = 600 ] || fail "mode became $(stat -c %a private.book)"

# A FIFO is written into, not replaced by a regular file.
# (The timeouts only end a reader or writer that would wait forever for the other end.)
mkfifo out.qcb
timeout 20 cat out.qcb > received.qcb &
reader=$!
timeout 20 "$qb" export base.book out.qcb >/dev/null || true
wait "$reader" || true
[ -p out.qcb ] || fail "the FIFO was replaced"
"$qb" export base.book plain.qcb >/dev/null
cmp -s received.qcb plain.qcb || fail "the FIFO did not get the compressed book"

# The board's picture goes through the same writer: a link planted at a name beside the
# picture leads nowhere, a link at the picture's name stays and its file gets the picture.
cp base.book victim.book
ln -s victim.book out.png.part
ln -s real.png out.png
"$qb" board -o out.png || fail "the board was not drawn"
cmp -s victim.book base.book || fail "the board's picture went over the book"
[ -L out.png ] && [ -L out.png.part ] || fail "a link was replaced"
[ "$(head -c 4 real.png | od -An -c | tr -d ' ')" = "211PNG" ] || fail "the link's file got no picture"
rm out.png out.png.part real.png victim.book

# A read-only book is refused, and so is a writable book in a folder that takes no new file:
# written in place, an interrupted save would leave it damaged.
mkdir shut
cp base.book shut/locked.book
cp base.book shut/open.book
chmod 444 shut/locked.book
chmod 666 shut/open.book
chmod 777 shut
if as_user "$qb" add shut/locked.book d4 >/dev/null 2>msg.txt; then fail "a read-only book was replaced"; fi
grep -q "Permission denied" msg.txt || fail "no reason for the refusal: $(cat msg.txt)"
cmp -s shut/locked.book base.book || fail "the read-only book changed"
chmod 555 shut
if as_user "$qb" add shut/open.book d4 >out.txt 2>msg.txt; then fail "a book without room beside it was saved"; fi
grep -qF "quarnbook add: cannot write beside 'shut/open.book' (Permission denied): the book was not changed" msg.txt \
  || fail "no word of the refusal: $(cat msg.txt)"
[ ! -s out.txt ] || fail "add told of moves it did not save: $(cat out.txt)"
cmp -s shut/open.book base.book || fail "the refused book changed"
[ "$(ls shut | tr '\n' ' ')" = "locked.book open.book " ] || fail "files left: $(ls shut)"
# Asked for, the book is written in place.
as_user "$qb" add shut/open.book d4 --in-place >out.txt 2>msg.txt || fail "--in-place failed: $(cat msg.txt)"
grep -q "d2d4.*(added)" out.txt || fail "--in-place did not tell the move: $(cat out.txt)"
"$qb" show shut/open.book | grep d2d4 >/dev/null || fail "the in-place write lost the move"
cp base.book shut/open.book
as_user "$qb" import shut/open.book games.pgn --min-game-depth 0 --in-place >/dev/null 2>msg.txt \
  || fail "import --in-place failed: $(cat msg.txt)"
"$qb" info shut/open.book | grep -q "^Statistic: White:1" || fail "import --in-place lost the games"
[ "$(ls shut | tr '\n' ' ')" = "locked.book open.book " ] || fail "files left: $(ls shut)"
chmod 755 shut

# A book name of 250 characters is saved beside it too (its temporary file has a short name).
long="$(printf 'l%.0s' $(seq 245)).book"
cp base.book "$long"
inode="$(stat -c %i "$long")"
"$qb" add "$long" d4 >/dev/null 2>msg.txt || fail "a long book name was not saved: $(cat msg.txt)"
[ "$(stat -c %i "$long")" != "$inode" ] || fail "a long book name was written in place"
"$qb" show "$long" | grep d2d4 >/dev/null || fail "the long-named book lost the move"
rm "$long"

# A save killed outright (no handler runs) leaves its temporary file, which nobody holds any
# more; the next save of the book removes it, and leaves those of another book and the user's
# own files alone.
mkdir killed
cp base.book killed/k.book
for name in k.book.qbtmp-Ab12Cd o.book.qbtmp-Ab12Cd k.book.qbtmp-mine k.book.Ab12Cd; do
  head -c 100000 /dev/zero > "killed/$name"
done
"$qb" add killed/k.book d4 >/dev/null
[ "$(ls killed | tr '\n' ' ')" = "k.book k.book.Ab12Cd k.book.qbtmp-mine o.book.qbtmp-Ab12Cd " ] \
  || fail "stale files after the next save: $(ls killed)"

# A file size limit fails the save with its reason; the old book stays, nothing is left.
# (Each line adds about 550 bytes; the limit is 1024.)
"$qb" new limited.book
"$qb" add limited.book $moves >/dev/null
cp limited.book before.book
other="d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O Nf3 h6 Bh4 b6 cxd5 Nxd5 Bxe7 Qxe7 Nxd5 exd5"
if (ulimit -f 1; "$qb" add limited.book $other >/dev/null 2>msg.txt); then fail "saved beyond the limit"; fi
grep -q "File too large" msg.txt || fail "no reason for the size limit: $(cat msg.txt)"
cmp -s limited.book before.book || fail "the limited book changed"
[ -z "$(ls limited.book.* 2>/dev/null)" ] || fail "a temporary file was left"

# A full disk names its reason once, and speaks of a previous file only when there was one
# (needs a private mount of a small tmpfs; skipped where the system allows none).
if unshare -m true 2>/dev/null; then
  mkdir full
  cp base.book full/
  unshare -m bash -c '
    set -e
    mount -t tmpfs -o size=64k tmpfs full
    cp base.book full/
    dd if=/dev/zero of=full/filler bs=1k count=200 2>/dev/null || true
    "$1" add full/base.book $2 >/dev/null 2>old.txt && exit 1
    "$1" new full/fresh.book 2>new.txt && exit 1
    cmp -s full/base.book base.book
    [ -z "$(ls full | grep -v "^base.book$\|^filler$")" ]
  ' - "$qb" "$moves" || fail "a save onto a full disk: $(cat old.txt new.txt 2>/dev/null)"
  [ "$(grep -c "No space left on device" old.txt)" = 1 ] || fail "reason not given once: $(cat old.txt)"
  grep -q "the previous file is unchanged" old.txt || fail "no word of the old book: $(cat old.txt)"
  if grep -q "previous file" new.txt; then fail "a previous file that never was: $(cat new.txt)"; fi
fi

# --- Reading: what is no book file is named, and a FIFO does not make a command wait ----------
# (timeout only ends a command that would wait forever for a writer.)
mkdir folder.book
mkfifo pipe.book
for name in "folder.book:Is a directory" "pipe.book:Is a FIFO (named pipe), not a regular file" \
            "/dev/zero:Is a character device, not a regular file"; do
  file="${name%%:*}" what="${name#*:}"
  for command in "show $file" "probe $file" "import $file games.pgn"; do
    status=0
    timeout 20 "$qb" $command >/dev/null 2>msg.txt || status=$?
    [ "$status" != 124 ] || fail "$command waited"
    [ "$status" != 0 ] || fail "$command succeeded"
    grep -q "$what" msg.txt || fail "$command: $(cat msg.txt)"
  done
done
[ -p pipe.book ] && [ -d folder.book ] || fail "a refused book was replaced"
if "$qb" show missing.book 2>msg.txt; then fail "a missing book was shown"; fi
grep -q "missing.book: no such book file" msg.txt || fail "missing book: $(cat msg.txt)"
# A file named as a folder.
for name in base.book/ base.book/x.book; do
  if "$qb" info "$name" 2>msg.txt; then fail "info $name succeeded"; fi
  grep -qF "cannot open $name: 'base.book' is not a folder" msg.txt || fail "info $name: $(cat msg.txt)"
done

# --- import finds out before the run that the book cannot be written --------------------------
for target in no/such/folder.book shut/locked.book; do
  chmod 777 shut
  if as_user "$qb" import "$target" games.pgn >out.txt 2>msg.txt; then fail "import into $target succeeded"; fi
  grep -q "^quarnbook import: cannot write the book '$target': .*; nothing was imported$" msg.txt \
    || fail "import into $target: $(cat msg.txt)"
  [ ! -s out.txt ] || fail "import into $target ran: $(cat out.txt)"
done
chmod 555 shut
if as_user "$qb" import shut/open.book games.pgn >out.txt 2>msg.txt; then fail "import beside nothing succeeded"; fi
grep -qF "cannot write beside 'shut/open.book' (Permission denied): the book was not changed" msg.txt \
  || fail "import into a closed folder: $(cat msg.txt)"
[ ! -s out.txt ] || fail "import into a closed folder ran: $(cat out.txt)"
chmod 755 shut

# --- Outputs that are inputs are refused, whatever name leads to them --------------------------
cp games.pgn games.before
cp base.book same.book
echo "Anna" > players.txt
cp players.txt players.before
ln -s players.txt players-link.txt
ln -s same.book same-link.book
ln same.book same-hard.book
for command in "export same.book same.book" "export same.book same-link.book" \
               "fen same.book same-hard.book" "import same.book games.pgn --errors games.pgn" \
               "import same.book games.pgn --errors same-link.book" "import same.book same-hard.book" \
               "import same.book games.pgn --players players.txt --errors players.txt" \
               "import same.book games.pgn --players players.txt --errors players-link.txt"; do
  cp base.book same.book  # in place: the hard link stays
  cp games.before games.pgn
  if "$qb" $command >/dev/null 2>msg.txt; then fail "$command was accepted"; fi
  grep -q "is the same file as" msg.txt || fail "$command: $(cat msg.txt)"
  cmp -s same.book base.book || fail "$command changed the book"
  cmp -s games.pgn games.before || fail "$command changed the PGN file"
  cmp -s players.txt players.before || fail "$command changed the players file"
done

# --- Commands that change a book take turns -----------------------------------------------------
# Waits until the file holds the text (a bounded wait for an event, not a measured time).
wait_for() { for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
printf '[Result "1-0"]\n1. e4 e5 1-0\n\n[Result "0-1"]\n1. d4 d5 0-1\n' > two.pgn
"$qb" new shared.book
cp shared.book shared.before
exec 4<shared.book
flock 4                     # this shell holds the book now (4<&-: the commands do not)
"$qb" import shared.book two.pgn --min-game-depth 0 >/dev/null 2>first.txt 4<&- &
first=$!
"$qb" add shared.book c4 >/dev/null 2>second.txt 4<&- &
second=$!
wait_for first.txt "waiting for 'shared.book'" || fail "import did not wait: $(cat first.txt)"
wait_for second.txt "waiting for 'shared.book'" || fail "add did not wait: $(cat second.txt)"
"$qb" import shared.book two.pgn --min-game-depth 0 >/dev/null 2>third.txt 4<&- &
third=$!
wait_for third.txt "waiting for 'shared.book'" || fail "a second import did not wait: $(cat third.txt)"
cmp -s shared.book shared.before || fail "the book changed while it was locked"
exec 4<&-                   # let them go: each in turn reads what the one before saved
wait "$first" || fail "the first import failed: $(cat first.txt)"
wait "$second" || fail "add failed: $(cat second.txt)"
wait "$third" || fail "the second import failed: $(cat third.txt)"
"$qb" info shared.book | grep "^Statistic: White:2  Draws:0  Black:2$" >/dev/null \
  || fail "an import was lost: $("$qb" info shared.book | grep Statistic)"
"$qb" show shared.book | grep c2c4 >/dev/null || fail "the added move was lost"
"$qb" import --help | grep "waits for it" >/dev/null || fail "import --help does not say that it waits"

# --- Reports: escaped on a terminal, byte for byte in a file ------------------------------------
# A tag value with an escape sequence, BEL, DEL, a C1 control (U+009B), a byte that is no
# UTF-8, then a u-umlaut and a tab, which are kept.
tag='1\033[2J2\0073\1774\302\2335\3776\303\2747\t8'
printf "[White \"$tag\"]\n[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n" > escapes.pgn
"$qb" import escapes.book escapes.pgn --errors escapes.txt >/dev/null
[ "$(grep -a '^White' escapes.txt)" = "$(printf "White: \"$tag\"  Black: \r")" ] \
  || fail "the errors file does not hold the tag's bytes: $(grep -a '^White' escapes.txt | od -c)"
if command -v script >/dev/null; then
  rm escapes.book
  script -qec "'$qb' import escapes.book escapes.pgn" /dev/null > terminal.txt
  shown="$(grep -a '^White' terminal.txt)"
  expected="$(printf 'White: "1\\x1b[2J2\\x073\\x7f4\\xc2\\x9b5\\xff6\303\2747\t8"  Black: ')"
  [ "${shown%%$'\r'*}" = "$expected" ] || fail "the terminal was shown: $(printf %s "$shown" | od -c)"
  printf '[White "Ab\033]0;X\007c"]\n[Black "B"]\n[Result "1-0"]\n1. e4 e5 1-0\n' > title.pgn
  [ "$("$qb" players title.pgn | sed -n 1p)" = "$(printf 'Ab\033]0;X\007c')" ] || fail "players changed the name"
  shown="$(script -qec "'$qb' players title.pgn" /dev/null | sed -n 1p)"
  [ "${shown%$'\r'}" = 'Ab\x1b]0;X\x07c' ] || fail "players showed the terminal: $(printf %s "$shown" | od -c)"
  # File names in messages, and the names a usage error repeats, are escaped alike.
  odd="$(printf 'a\033]0;X\007b.book')"
  for arguments in "info '$odd'" "info b.book '$odd'"; do
    shown="$(script -qec "'$qb' $arguments" /dev/null | sed -n 1p)" || true  # the command fails
    case "$shown" in
      *'a\x1b]0;X\x07b.book'*) ;;
      *) fail "$arguments showed the terminal: $(printf %s "$shown" | od -c)" ;;
    esac
  done
fi

# --- Ctrl+C during an import: the first stops after the game, the second at once --------------
# A FIFO as the PGN input holds the import inside a game for as long as the test likes; the
# errors file, opened only when a report comes, keeps what it held.
"$qb" new stop.book
cp stop.book stop.before
echo "the reports of an earlier run" > reports.txt
mkfifo games.fifo
"$qb" import stop.book games.fifo --errors reports.txt >/dev/null 2>stop.txt &
importer=$!
exec 5>games.fifo           # returns once the import reads the FIFO
printf '[Result "1-0"]\n1. e4 ' >&5
kill -INT "$importer"
wait_for stop.txt "stopping after the current game" || fail "no word of stopping: $(cat stop.txt)"
kill -INT "$importer"       # the game never ends: only the second Ctrl+C can stop it
for _ in $(seq 300); do kill -0 "$importer" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$importer" 2>/dev/null; then exec 5>&-; fail "a second Ctrl+C did not stop the import"; fi
exec 5>&-
status=0
wait "$importer" || status=$?
[ "$status" = 130 ] || fail "the import ended with status $status"
cmp -s stop.book stop.before || fail "the interrupted import changed the book"
[ "$(cat reports.txt)" = "the reports of an earlier run" ] || fail "the errors file was emptied"
[ -z "$(ls reports.txt.qbtmp-* 2>/dev/null)" ] || fail "the second Ctrl+C left $(ls reports.txt.qbtmp-*)"

# Ctrl+C once a report has come: the run is cut short, so are its reports, and the errors
# file keeps the reports of the earlier run. One reading thread parses the text as it reads
# it: once the FIFO has taken the illegal game and three blocks of the next game's comment,
# the illegal game has been read and reported.
mkfifo games2.fifo
"$qb" import stop.book games2.fifo --jobs 1 --errors reports.txt >/dev/null 2>stop.txt &
importer=$!
exec 5>games2.fifo
printf '[Result "0-1"]\n1. e4 e5 2. Ke3 0-1\n\n[Result "1-0"]\n1. e4 {' >&5
head -c 300000 /dev/zero | tr '\0' x >&5
kill -INT "$importer"
wait_for stop.txt "stopping after the current game" || fail "no word of stopping: $(cat stop.txt)"
printf '} 1-0\n' >&5
exec 5>&-
status=0
wait "$importer" || status=$?
[ "$status" = 130 ] || fail "the import with a report ended with status $status: $(cat stop.txt)"
[ "$(cat reports.txt)" = "the reports of an earlier run" ] || fail "the interrupted run's reports replaced the file: $(head -c 200 reports.txt)"
[ -z "$(ls reports.txt.qbtmp-* 2>/dev/null)" ] || fail "the interrupted run left $(ls reports.txt.qbtmp-*)"
cmp -s stop.book stop.before || fail "the interrupted import changed the book"

echo "file safety: all checks passed"
