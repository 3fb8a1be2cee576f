/*
 * Checks that moves written as SAN text and read back agree with the packed integers the position
 * uses. A table of hand-picked positions fixes the exact text both ways, a second table covers the
 * reader's refusals, and random games try the round trip on many more positions. Expected moves
 * are spelled in long algebraic and packed by a helper against the position before the move is
 * played, since side to move and target square both enter the result.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chess/Move.h"
#include "chess/Position.h"
#include "chess/SanText.h"

namespace {
// The packed move of a long-algebraic text on the position (e7e8q for a promotion).
int Packed(const Position& p, const std::string& text)
{
    // Files and ranks count from 0, so e7e8q gives 4, 6, 4, 7.
    const int ff = text[0] - 'a', fr = text[1] - '1', tf = text[2] - 'a', tr = text[3] - '1';
    int promotion = 0;
    // The fifth letter is lower case in the tables; for White it is raised, q to Q, because the
    // letter's case carries the piece's colour.
    if (text.size() == 5)
        promotion = PieceFromLetter(p.whiteToMove ? static_cast<char>(text[4] - 'a' + 'A') : text[4]);
    // The piece on the target square is packed too. In the en passant row d6 is empty, so the pawn
    // on d5 is not what gets passed.
    return p.PackMove(ff, fr, tf, tr, promotion, p.PieceAt(tf, tr));
}

struct SanTextCase {
    const char* name;
    const char* fen;
    const char* move;  // long algebraic
    const char* san;   // as PGN writes it
};

// Queens on a3, a1 and c1 all reach b2: a3 shares the file and c1 the rank, so only the full
// square a1 tells the mover.
const SanTextCase Cases[] = {
    {"pawn step", Position::StartFEN, "e2e4", "e4"},
    {"knight", Position::StartFEN, "g1f3", "Nf3"},
    {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
    {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
    {"knights told by file", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
    {"rooks told by rank", "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
    {"queens told by square", "7k/8/8/8/8/Q7/8/Q1Q4K w - - 0 1", "a1b2", "Qa1b2+"},
    {"a pinned knight tells nothing", "4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1", "b1c3", "Nc3"},
    {"capture by a piece", "4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", "Nxd5"},
    {"short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
    {"long castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
    {"promotion with check", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "b8=Q+"},
    {"under-promotion by capture", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", "bxa8=N"},
    {"check", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
    {"mate", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
    {"king move, no castling", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1f2", "Kf2"},
};

TEST(SanText, WritesTheMoveAsPgnDoes)
{
    for (const SanTextCase& c : Cases) {
        SCOPED_TRACE(c.name);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        const int move = Packed(p, c.move);
        // Catches a mistyped row before its text is compared.
        ASSERT_TRUE(p.IsLegalMove(move));
        EXPECT_EQ(SanText(p, move), c.san);
        EXPECT_EQ(p.ReadSAN(c.san), move);
    }
}

// The reporting form of the SAN reader: the move it reads, or the text with the reader's
// message, and the move left alone.
TEST(SanText, ReadSanMoveReportsWhatTheReaderRefuses)
{
    struct Row {
        const char* san;
        const char* move;   // long algebraic, or nullptr when refused
        const char* error;  // when refused
    };
    const Row rows[] = {
        {"Nf3", "g1f3", ""},
        {"e4", "e2e4", ""},
        {"Nf4", nullptr, "Nf4: Illegal Knight move"},
        {"O-O", nullptr, "O-O: Illegal King move"},
        {"Zz9", nullptr, "Zz9: Illegal char in SAN"},
    };
    Position p;
    p.SetStart();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.san);
        // A value no row expects, so a refused read that wrote to it would show.
        int move = -7;
        String error;
        const bool read = ReadSanMove(p, row.san, move, error);
        EXPECT_EQ(read, row.move != nullptr);
        if (row.move) {
            EXPECT_EQ(move, Packed(p, row.move));
            EXPECT_TRUE(error.IsEmpty());
        } else {
            EXPECT_EQ(move, -7);
            EXPECT_STREQ(error.c_str(), row.error);
        }
    }
}

// Every legal move of positions along random games reads back as the same move.
TEST(SanText, EveryMoveOfRandomGamesReadsBack)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(25);
    for (int game = 0; game < 40; ++game) {
        Position p;
        p.SetStart();
        for (int ply = 0; ply < 120; ++ply) {
            int moves[Position::MaxLegalMoves];
            const int count = p.LegalMoves(moves);
            // Mate or stalemate ends the game; the draw below also needs at least one move.
            if (count == 0) break;
            for (int i = 0; i < count; ++i) {
                const std::string san = SanText(p, moves[i]);
                ASSERT_EQ(p.ReadSAN(san.c_str()), moves[i]) << p.ToFEN().c_str() << " " << san;
            }
            // Played only after the whole list is checked, as the moves belong to the position
            // before it.
            p.DoMove(moves[std::uniform_int_distribution<int>(0, count - 1)(rng)]);
        }
    }
}
}  // namespace
