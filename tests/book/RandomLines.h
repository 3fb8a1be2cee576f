#pragma once

// Random legal game lines from a fixed seed, for the tree tests and the benchmark. Every
// legal move is found by asking the position about every from and to square, which is slow
// but independent of the tree code under test.

#include <cstdint>
#include <random>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"

inline std::vector<int> LegalMoves(const Position& position)
{
    std::vector<int> moves;
    const bool white = position.whiteToMove != 0;
    for (int from = 0; from < 64; ++from) {
        const int piece = position.board[from];
        if (piece == Empty || ((piece & 1) != 0) != white) continue;
        const int ff = from % 8, fr = from / 8;
        for (int to = 0; to < 64; ++to) {
            if (to == from) continue;
            const int tf = to % 8, tr = to / 8;
            const bool promotes =
                (piece == WhitePawn && tr == 7) || (piece == BlackPawn && tr == 0);
            const int colour = white ? 0 : 1;
            const int promotions[4] = {WhiteQueen + colour, WhiteRook + colour,
                                       WhiteBishop + colour, WhiteKnight + colour};
            for (int p = 0; p < (promotes ? 4 : 1); ++p) {
                const int promotion = promotes ? promotions[p] : 0;
                try {
                    if (position.IsLegal(piece, ff, fr, tf, tr, promotion))
                        moves.push_back(
                            position.PackMove(ff, fr, tf, tr, promotion, position.board[to]));
                } catch (...) {
                    // a position without a king answers with an exception: no move
                }
            }
        }
    }
    return moves;
}

// Lines of legal moves. With narrow > 0 every move is drawn from the first narrow legal
// moves only, so that lines share prefixes and reach the same positions in different
// orders (transpositions, and repetitions back to earlier positions).
class RandomLines {
public:
    RandomLines(std::uint32_t seed, int narrow) : m_rng(seed), m_narrow(narrow) {}

    std::vector<int> Line(int plies)
    {
        std::vector<int> line;
        Position position;
        position.SetStart();
        for (int i = 0; i < plies; ++i) {
            const std::vector<int> moves = LegalMoves(position);
            if (moves.empty()) break;
            const auto range = m_narrow > 0 && static_cast<std::size_t>(m_narrow) < moves.size()
                                   ? static_cast<std::size_t>(m_narrow)
                                   : moves.size();
            const int move = moves[std::uniform_int_distribution<std::size_t>(0, range - 1)(m_rng)];
            line.push_back(move);
            position.DoMove(move);
        }
        return line;
    }

private:
    std::mt19937 m_rng;
    int m_narrow;
};
