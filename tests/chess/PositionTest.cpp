#include "chess/Position.h"

#include <gtest/gtest.h>

namespace {
// Full recompute of the board key, to check the incremental one against.
PositionKey RecomputedKey(const Position& p)
{
    PositionKey k;
    for (int sq = 0; sq < 64; ++sq)
        if (p.board[sq] != 0) k.Toggle(sq, p.board[sq]);
    return k;
}

void ExpectKeyMatchesBoard(const Position& p)
{
    PositionKey k = RecomputedKey(p);
    EXPECT_EQ(p.key.word[0], k.word[0]);
    EXPECT_EQ(p.key.word[1], k.word[1]);
}

}  // namespace

TEST(Position, StartPosition)
{
    Position p;
    EXPECT_EQ(p.ToFEN(), Position::StartFEN);
    EXPECT_EQ(p.ply, 0);
    EXPECT_EQ(p.castling, 15);
    EXPECT_EQ(p.epFile, -1);
    EXPECT_EQ(p.whiteToMove, 1);
    EXPECT_EQ(p.PieceAt(4, 0), WhiteKing);
    EXPECT_EQ(p.PieceAt(3, 7), BlackQueen);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p.dirX[i], DirectionFile[i]);
        EXPECT_EQ(p.dirY[i], DirectionRank[i]);
    }
    ExpectKeyMatchesBoard(p);
}
