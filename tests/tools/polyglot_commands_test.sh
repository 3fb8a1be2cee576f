#!/usr/bin/env bash
# The Polyglot commands as a user meets them: export-polyglot, probe of a .bin (told by its
# content, or by --format), import-polyglot and the round trip .bin -> book -> .bin, damaged
# files (cut at any length, a byte flipped, keys out of order, moves that are not legal) and
# arguments that do not fit.
#   polyglot_commands_test.sh QUARNBOOK
set -euo pipefail
qb="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Bytes of an entry: key (16 hex digits), move (4), weight (4); learn 0.
entry() { printf "$(printf '%s%s%s00000000' "$1" "$2" "$3" | sed 's/../\\x&/g')"; }

"$qb" new b.book
"$qb" add b.book --weight 7 e4 e5 Nf3 >/dev/null
"$qb" add b.book --weight 3 d4 >/dev/null
"$qb" add b.book --weight 2 e4 c5 >/dev/null

# Export: the count, then probe finds the moves with weights and shares.
[ "$("$qb" export-polyglot b.book b.bin)" = "5 entries written" ] || fail "export count"
[ "$(stat -c %s b.bin)" = 80 ] || fail "b.bin is not 5 entries"
"$qb" probe b.bin > probe.txt
cat > expected.txt <<'EOF'
Entries: 5
Key: 463b96181691fc9c
e2e4 weight 7 70%
d2d4 weight 3 30%
EOF
diff expected.txt probe.txt || fail "probe of the start position"
"$qb" probe --format bin b.bin e4 | tail -n 2 > replies.txt
printf 'e7e5 weight 7 77%%\nc7c5 weight 2 22%%\n' | diff - replies.txt || fail "probe after e4"
# A position the book does not hold has no moves; a bad move is refused.
[ "$("$qb" probe b.bin a3 | wc -l)" = 2 ] || fail "probe of a position without entries"
! "$qb" probe b.bin e5 2>msg.txt || fail "probe accepted an illegal move"
grep -qF "e5: Illegal Pawn move" msg.txt || fail "probe: $(cat msg.txt)"
# The compressed book is still told by its header.
"$qb" export b.book b.qcb >/dev/null
"$qb" probe b.qcb | grep -q '^Records: 5$' || fail "probe of a compressed book"
# A key that starts like a compressed book's header is still a Polyglot book.
entry 0100000000000000 031c 0001 > header-like.bin
"$qb" probe header-like.bin | grep -q '^Entries: 1$' || fail "a key like a header"

# Import into a new book, export again: the same file.
"$qb" import-polyglot n.book b.bin > summary.txt
[ "$(cat summary.txt)" = "5 moves added, 0 already in the book" ] || fail "summary: $(cat summary.txt)"
"$qb" export-polyglot n.book n.bin >/dev/null
cmp b.bin n.bin || fail "the round trip changed the entries"
# Again into the same book: every move is there already and keeps its weight.
"$qb" import-polyglot n.book b.bin | grep -qx "0 moves added, 5 already in the book" || fail "again"
# With a depth: the first two half-moves.
"$qb" import-polyglot d.book b.bin --depth 1 >summary.txt
grep -qx "4 moves added, 0 already in the book; left out: 1 entry of positions not reached from the start" \
    summary.txt || fail "depth: $(cat summary.txt)"

# Damage. Cut at every length: probe refuses with the reason, import takes the whole entries.
for ((size = 1; size < 80; ++size)); do
    head -c "$size" b.bin > cut.bin
    status=0
    "$qb" probe --format bin cut.bin >/dev/null 2>msg.txt || status=$?
    if ((size % 16)); then
        [ "$status" = 1 ] || fail "probe of $size bytes: status $status"
        grep -qF "cut short: $((size % 16)) byte" msg.txt || fail "probe of $size bytes: $(cat msg.txt)"
    fi
    rm -f cut.book
    status=0
    "$qb" import-polyglot cut.book cut.bin >out.txt 2>msg.txt || status=$?
    [ "$status" = 0 ] || fail "import of $size bytes: status $status: $(cat msg.txt)"
    if ((size % 16)); then grep -qF "note: cut.bin: cut short" msg.txt || fail "no note at $size"; fi
done
# A byte flipped anywhere: nothing crashes, and every entry is accounted for.
for ((i = 0; i < 80; ++i)); do
    { head -c "$i" b.bin; printf "\\x$(printf %02x $((0x$(od -An -tx1 -j "$i" -N1 b.bin | tr -d ' ') ^ 0x20)))"; tail -c +$((i + 2)) b.bin; } > flip.bin
    [ "$(stat -c %s flip.bin)" = 80 ] || fail "flip $i: $(stat -c %s flip.bin) bytes"
    for command in "probe flip.bin" "import-polyglot flip.book flip.bin"; do
        rm -f flip.book
        status=0
        # shellcheck disable=SC2086
        "$qb" $command >out.txt 2>msg.txt || status=$?
        [ "$status" -lt 2 ] || fail "$command, byte $i flipped: status $status: $(cat msg.txt)"
    done
    awk -v i="$i" '{ n = $1 + $4; if (/left out/) { for (f = 1; f <= NF; ++f) if ($(f + 1) ~ /^entr/) n += $f } }
                   END { if (n != 5) { print "flip " i ": " n " entries in: " $0; exit 1 } }' out.txt ||
        fail "$(cat out.txt)"
done
# Keys out of order: probe refuses, import reads them in key order.
{ tail -c 16 b.bin; head -c 64 b.bin; } > unsorted.bin
! "$qb" probe unsorted.bin 2>msg.txt || fail "probe of an unsorted book"
grep -qF "its keys are out of order at entry 1" msg.txt || fail "unsorted: $(cat msg.txt)"
"$qb" import-polyglot u.book unsorted.bin 2>msg.txt | grep -qx "5 moves added, 0 already in the book" ||
    fail "import of an unsorted book"
grep -qF "note: unsorted.bin: its keys are out of order" msg.txt || fail "no note: $(cat msg.txt)"
# Moves that are not legal: the start position with e2e5 and a1a1 beside e2e4.
{ entry 463b96181691fc9c 031c 0005; entry 463b96181691fc9c 0324 0004
  entry 463b96181691fc9c 0000 0001; } > illegal.bin
"$qb" probe illegal.bin | grep -qx "e2e5 weight 4 40% (not a legal move here)" || fail "probe of e2e5"
"$qb" import-polyglot i.book illegal.bin | grep -qx \
    "1 move added, 0 already in the book; left out: 2 entries whose moves are not legal in their positions" ||
    fail "import of illegal moves"

# Arguments that do not fit: refused, nothing written.
while IFS='|' read -r arguments expected code; do
    status=0
    # shellcheck disable=SC2086
    "$qb" $arguments >out.txt 2>msg.txt || status=$?
    [ "$status" = "$code" ] || fail "$arguments: status $status: $(cat msg.txt)"
    grep -qF -- "$expected" msg.txt || fail "$arguments: $(cat msg.txt)"
    [ ! -e p.bin ] && [ ! -e p.book ] || fail "$arguments wrote a file"
done <<'CASES'
export-polyglot b.book p.bin --only-white --only-black|excludes|2
export-polyglot b.book p.bin --weights best|--weights takes book, games, polyglot or uniform, not 'best'|2
export-polyglot b.book p.bin --depth -1|--depth needs a whole number of 0 or more, not '-1'|2
export-polyglot b.book b.book|is the same file as the book|1
import-polyglot b.book b.book|is the same file as the book|1
import-polyglot p.book missing.bin|cannot open missing.bin: No such file or directory|1
probe b.bin --format polyglot|--format takes qcb or bin, not 'polyglot'|2
CASES

echo "polyglot commands: all checks passed"
