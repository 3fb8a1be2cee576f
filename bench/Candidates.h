#pragma once

// Move candidates of the side to move for the benchmarks' random games: every pseudo-legal
// move (ray walks stop at the first piece; a king on the e-file also tries both two-file
// steps), each still to be checked with the position's own legality test. Cheap to list, so
// that random games of tens of millions of moves are quick to make.

#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"

// A candidate: the arguments IsLegal takes, and the move they pack to.
struct Candidate {
    int piece, fromFile, fromRank, toFile, toRank, promotion;
    int move;
};

inline void MoveCandidates(const Position& p, std::vector<Candidate>& out)
{
    out.clear();
    const bool white = p.whiteToMove != 0;
    auto own = [&](int code) { return code != Empty && ((code & 1) != 0) == white; };
    auto enemy = [&](int code) { return code != Empty && ((code & 1) != 0) != white; };
    auto on = [](int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; };
    auto add = [&](int piece, int ff, int fr, int tf, int tr, int promotion) {
        out.push_back({piece, ff, fr, tf, tr, promotion,
                       p.PackMove(ff, fr, tf, tr, promotion, p.PieceAt(tf, tr))});
    };
    for (int sq = 0; sq < 64; ++sq) {
        const int piece = p.board[sq];
        if (!own(piece)) continue;
        const int f = sq % 8, r = sq / 8;
        const int kind = (piece + 1) / 2;  // 1 pawn .. 6 king
        if (kind == 1) {
            const int dir = white ? 1 : -1;
            const int last = white ? 7 : 0;
            auto pawnTo = [&](int tf, int tr) {
                if (tr == last) {
                    for (int k : {WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight})
                        add(piece, f, r, tf, tr, white ? k : k + 1);
                } else {
                    add(piece, f, r, tf, tr, 0);
                }
            };
            if (on(f, r + dir) && p.PieceAt(f, r + dir) == Empty) {
                pawnTo(f, r + dir);
                if (r == (white ? 1 : 6) && p.PieceAt(f, r + 2 * dir) == Empty)
                    pawnTo(f, r + 2 * dir);
            }
            for (int df : {-1, 1}) {
                const int tf = f + df, tr = r + dir;
                if (!on(tf, tr)) continue;
                if (enemy(p.PieceAt(tf, tr)) || (p.epFile == tf && tr == (white ? 5 : 2)))
                    pawnTo(tf, tr);
            }
            continue;
        }
        const bool slides = kind >= 3 && kind <= 5;
        const int first = kind == 2 ? 0 : kind == 3 ? 12 : 8;
        const int last = kind == 2 ? 8 : kind == 4 ? 12 : 16;
        for (int d = first; d < last; ++d) {
            int tf = f, tr = r;
            for (;;) {
                tf += DirectionFile[d];
                tr += DirectionRank[d];
                if (!on(tf, tr) || own(p.PieceAt(tf, tr))) break;
                add(piece, f, r, tf, tr, 0);
                if (!slides || p.PieceAt(tf, tr) != Empty) break;
            }
        }
        if (kind == 6 && f == 4) {
            add(piece, f, r, 6, r, 0);
            add(piece, f, r, 2, r, 0);
        }
    }
}

// The candidates that pass the legality test, as packed moves.
inline void LegalMoves(const Position& p, std::vector<Candidate>& scratch, std::vector<int>& moves)
{
    MoveCandidates(p, scratch);
    moves.clear();
    for (const Candidate& c : scratch) {
        try {
            if (p.IsLegal(c.piece, c.fromFile, c.fromRank, c.toFile, c.toRank, c.promotion))
                moves.push_back(c.move);
        } catch (...) {
        }
    }
}
