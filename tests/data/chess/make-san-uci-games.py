#!/usr/bin/env python3
"""Writes san-uci-games.txt: real games as pairs of lines, the SAN moves and the same moves in
UCI notation, both written by pgn-extract from the shared PGN corpus. The chess tests replay
the SAN with our reader and compare every move with pgn-extract's UCI text.

usage: make-san-uci-games.py CORPUS_DIR > san-uci-games.txt

Picks every game with an under-promotion, then games with an en-passant capture and with a
queen promotion, then the first games of each file, skipping duplicates and games with a
SetUp tag. pgn-extract writes UCI promotions in capitals; they are lowered here (e7e8q).
"""
import lzma, re, subprocess, sys

FILES = ["pgnmentor/Fischer", "pgnmentor/Morphy", "pgnmentor/Tal", "pgnmentor/Kasparov",
         "jvr/computer", "jvr/endgame", "pgnmentor/Gukesh", "misc/newyork1924"]
RESULTS = ("1-0", "0-1", "1/2-1/2", "*")


def extract(pgn, fmt):
    cmd = ["pgn-extract", "--notags", "--nomovenumbers", "--noresults", "-C", "-N", "-V",
           "-w100000", "-W" + fmt, "--nosetuptags", "-s"]
    out = subprocess.run(cmd, input=pgn, capture_output=True, check=True).stdout
    return [line for line in out.decode().split("\n") if line.strip()]


def en_passant(san):
    for i in range(1, len(san)):
        m = re.match(r"^[a-h]x([a-h])([36])", san[i])
        if m and san[i - 1].rstrip("+#") == m.group(1) + ("5" if m.group(2) == "6" else "4"):
            return True
    return False


def main():
    corpus = sys.argv[1]
    games = []
    for name in FILES:
        pgn = lzma.open(f"{corpus}/{name}.pgn.xz").read()
        for s, u in zip(extract(pgn, "san"), extract(pgn, "uci")):
            s, u = s.split(), u.split()
            if s and len(s) == len(u) and not any(t in RESULTS for t in s):
                games.append((name, s, u))
    picked, seen = [], set()

    def add(candidates, count):
        taken = 0
        for g in candidates:
            if taken == count:
                break
            if " ".join(g[1]) not in seen:
                seen.add(" ".join(g[1]))
                picked.append(g)
                taken += 1

    add([g for g in games if any(re.search(r"=[NBR]", t) for t in g[1])], 40)
    add([g for g in games if en_passant(g[1])], 50)
    add([g for g in games if any("=Q" in t for t in g[1])], 20)
    for name in FILES:
        add([g for g in games if g[0] == name], 10)
    print("# Real games from the shared PGN corpus: per game one line of SAN moves and one line")
    print("# of the same moves in UCI notation, both written by pgn-extract 19.04.")
    print("# Made by make-san-uci-games.py (see there); do not edit by hand.")
    for _, s, u in picked:
        print(" ".join(s))
        print(" ".join(u).lower())


main()
