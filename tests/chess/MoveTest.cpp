#include "chess/Move.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Move, LettersAndDigitsOutsideTheBoardAreBlank)
{
    EXPECT_EQ(FileLetter(0), 'a');
    EXPECT_EQ(FileLetter(7), 'h');
    EXPECT_EQ(FileLetter(-1), ' ');
    EXPECT_EQ(FileLetter(8), ' ');
    EXPECT_EQ(RankDigit(0), '1');
    EXPECT_EQ(RankDigit(7), '8');
    EXPECT_EQ(RankDigit(8), ' ');
    EXPECT_EQ(PieceLetter(0), ' ');
    EXPECT_EQ(PieceLetter(13), ' ');
    EXPECT_EQ(PieceFromLetter('x'), 0);
    EXPECT_EQ(PieceFromLetter(' '), 0);
}

TEST(Move, PieceLettersRoundTripInCodeOrder)
{
    const char letters[] = "PpNnBbRrQqKk";
    for (int code = 1; code <= 12; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(PieceLetter(code), letters[code - 1]);
        EXPECT_EQ(PieceFromLetter(letters[code - 1]), code);
    }
}

TEST(Move, TextOfPackedMoves)
{
    struct Case {
        int ff, fr, tf, tr, promotion, captured, moving;
        const char* text;
    };
    const Case cases[] = {
        {6, 0, 5, 2, 0, 0, 3, "g1f3"},   {4, 6, 4, 7, 3, 0, 1, "e7e8n"}, // white knight promotion
        {4, 1, 4, 0, 10, 0, 2, "e2e1q"}, // black queen promotion, still lower case
        {1, 6, 0, 7, 8, 7, 1, "b7a8r"},  {2, 1, 1, 0, 6, 3, 2, "c2b1b"},
        {4, 0, 6, 0, 0, 0, 11, "e1g1"}, // castling is just the king's move
        {0, 0, 7, 7, 11, 0, 1, "a1h8"}, // a king code is no promotion suffix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int move = MakePackedMove(c.ff, c.fr, c.tf, c.tr, c.promotion, c.captured, c.moving);
        EXPECT_EQ(MoveText(move), c.text);
        char buffer[8];
        EXPECT_EQ(MoveTextTo(move, buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(MoveFromFile(move), c.ff);
        EXPECT_EQ(MoveToRank(move), c.tr);
        EXPECT_EQ(MovePromotion(move), c.promotion);
        EXPECT_EQ(MoveCaptured(move), c.captured);
        EXPECT_EQ(MoveMoving(move), c.moving);
    }
    EXPECT_EQ(MoveText(NoMove), "nm");
}

TEST(Move, CapturedFieldMakesADifferentMove)
{
    EXPECT_NE(MakePackedMove(4, 1, 4, 3, 0, 0, 1), MakePackedMove(4, 1, 4, 3, 0, 2, 1));
    EXPECT_EQ(MoveText(MakePackedMove(4, 1, 4, 3, 0, 0, 1)),
              MoveText(MakePackedMove(4, 1, 4, 3, 0, 2, 1)));
}
