#include "chess/Position.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "chess/BoardInfo.h"
#include "tests/chess/ChessTestSupport.h"

namespace {
void ExpectKeyMatchesBoard(const Position& p)
{
    const PositionKey k = RecomputedKey(p);
    EXPECT_EQ(p.key.word[0], k.word[0]);
    EXPECT_EQ(p.key.word[1], k.word[1]);
}

// "e2e4", "a7b8Q": coordinates and an optional FEN letter of the promotion piece.
int CoordinateMove(const Position& p, const char* text)
{
    const int promotion = text[4] ? PieceFromLetter(text[4]) : 0;
    const int to = SquareOf(text + 2);
    return p.PackMove(text[0] - 'a', text[1] - '1', text[2] - 'a', text[3] - '1', promotion,
                      p.board[to]);
}

const char* const EmptyBoard = "8/8/8/8/8/8/8/8 w - - 0 1";
} // namespace

TEST(Position, ConstructedAtTheStart)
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

TEST(Position, ReadsAndWritesFEN)
{
    struct Case {
        const char* fen;
        bool accepted;
        const char* written; // nullptr: the text itself
        int ply;
    };
    const Case cases[] = {
        {Position::StartFEN, true, nullptr, 0},
        {EmptyBoard, true, nullptr, 0}, // no kings required
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", true, Position::StartFEN, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", true, Position::StartFEN, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true, Position::StartFEN, 0},
        // Rights are masked by the board: king off e1, no rook on a8.
        {"4k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", true, "4k2r/8/8/8/8/8/8/R2K3R w k - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", true, nullptr, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", false, nullptr, 0}, // K before Q only
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2", true, nullptr, 2},
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 2", false, nullptr, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true, nullptr, 1},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq i3 0 1", false, nullptr, 0},
        {"8/8/8/8/8/8/8/8 w - - 100 1", true, EmptyBoard, 0},
        {"8/8/8/8/8/8/8/8 w - - 101 1", false, nullptr, 0},
        {"8/8/8/8/8/8/8/8 w - - 0 0", true, EmptyBoard, 0},
        {"8/8/8/8/8/8/8/8 b - - 0 5", true, "8/8/8/8/8/8/8/8 b - - 0 5", 9},
        {"8/8/8/8/8/8/8/8 w - - 0 10000", true, nullptr, 19998},
        {"8/8/8/8/8/8/8/8 w - - 0 10001", false, nullptr, 0},
        {"8/8/8/8/8/8/8/8 w - - 0 12 and more", true, "8/8/8/8/8/8/8/8 w - - 0 12", 22},
        {"8/8/8/8/8/8/8/8 w - -x", true, EmptyBoard, 0}, // the rest is ignored
        {"8/8/8/8/8/8/8/8 w - - x", false, nullptr, 0},
        {"8/8/8/8/8/8/8/8 x - - 0 1", false, nullptr, 0},
        {"8/8/8/8/8/8/8/8 w", false, nullptr, 0},
        {"8/8/8/8/8/8/8 w - - 0 1", false, nullptr, 0},           // seven ranks
        {"8/8/8/8/8/8/8/8/8 w - - 0 1", false, nullptr, 0},       // nine ranks
        {"rnbqkbnrr/8/8/8/8/8/8/8 w - - 0 1", false, nullptr, 0}, // nine squares
        {"p8/8/8/8/8/8/8/8 w - - 0 1", false, nullptr, 0},
        // A short rank is refused: it would keep squares of the previous position.
        {"4/8/8/8/8/8/8/8 w - - 0 1", false, nullptr, 0},
        {"", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position p;
        EXPECT_EQ(p.SetFEN(c.fen), c.accepted);
        ExpectKeyMatchesBoard(p);
        if (!c.accepted) continue;
        EXPECT_EQ(p.ToFEN(), c.written ? c.written : c.fen);
        EXPECT_EQ(p.ply, c.ply);
    }
}

// A refused text says why, in words a user can act on; an accepted one says nothing.
TEST(Position, RefusedFENSaysWhy)
{
    struct Case {
        const char* fen;
        const char* why;
    };
    const Case cases[] = {
        {"", "the text is empty"},
        {"garbage", "the board does not have exactly eight ranks"},
        {"8/8/8/8/8/8/8 w - - 0 1", "the board does not have exactly eight ranks"},
        {"8/8/8/8/8/8/8/8/8 w - - 0 1", "the board does not have exactly eight ranks"},
        {"4/8/8/8/8/8/8/8 w - - 0 1",
         "a rank of the board does not describe exactly eight squares"},
        {"p8/8/8/8/8/8/8/8 w - - 0 1",
         "a rank of the board does not describe exactly eight squares"},
        {"8/8/8/8/8/8/8/ppppppppp w - - 0 1",
         "a rank of the board does not describe exactly eight squares"},
        {"8/8/8/8/8/8/8/8", "no side to move follows the board"},
        {"8/8/8/8/8/8/8/8 ", "the text ends after the board"},
        {"8/8/8/8/8/8/8/8 x - - 0 1", "the side to move is neither w nor b"},
        {"8/8/8/8/8/8/8/8 w", "the text ends after the side to move"},
        {"8/8/8/8/8/8/8/8 white", "the side to move is neither w nor b"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1",
         "the castling rights are not - or some of KQkq, in that order"},
        {"8/8/8/8/8/8/8/8 w - e3 0 1", "the en-passant square is not on the rank the side to move "
                                       "captures on (6 for white, 3 for black)"},
        {"8/8/8/8/8/8/8/8 w - i6 0 1", "the en-passant field is neither - nor a square"},
        {"8/8/8/8/8/8/8/8 w - - 101 1", "the half-move clock is above 100"},
        {"8/8/8/8/8/8/8/8 w - - x", "the half-move clock is not a number"},
        {"8/8/8/8/8/8/8/8 w - - 0 10001", "the move number is above 10000"},
        {Position::StartFEN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position p;
        const char* why = nullptr;
        EXPECT_EQ(p.SetFEN(c.fen, &why), c.why == nullptr);
        EXPECT_STREQ(why, c.why);
    }
}

// A FEN the rules cannot play because a king is missing is told before any move raises
// "Illegal move, king captured" for it.
TEST(Position, MissingKingIsNamed)
{
    struct Case {
        const char* fen;
        const char* missing; // nullptr: both kings are there
    };
    const Case cases[] = {
        {Position::StartFEN, nullptr},
        {"4k3/8/8/8/8/8/4P3/8 w - - 0 1", "white"},
        {"8/8/8/8/8/8/4P3/4K3 b - - 0 1", "black"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "white"},
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        const char* missing = p.MissingKing();
        EXPECT_STREQ(missing ? missing : "none", c.missing ? c.missing : "none");
    }
}

TEST(Position, NonPieceCharacterInFENLeavesItsKeyEntry)
{
    Position p;
    ASSERT_TRUE(p.SetFEN("7?/8/8/8/8/8/8/8 w - - 0 1"));
    EXPECT_EQ(p.ToFEN(), EmptyBoard);
    PositionKey expected;
    expected.Toggle(63, 0);
    EXPECT_EQ(p.key.word[0], expected.word[0]);
    EXPECT_EQ(p.key.word[1], expected.word[1]);
}

// Each row plays its moves from its FEN and compares the FEN reached; then the moves are
// taken back one by one, which must give every earlier position back exactly, key included.
// On the way, DifferenceChange must predict every change of CountDifferences.
TEST(Position, MakesAndTakesBackMoves)
{
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> moves;
        const char* expected;
    };
    const Case cases[] = {
        {"double step without an enemy pawn beside",
         Position::StartFEN,
         {"e2e4"},
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"double step beside an enemy pawn",
         Position::StartFEN,
         {"e2e4", "c7c5", "e4e5", "d7d5"},
         "rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        {"white en passant",
         Position::StartFEN,
         {"e2e4", "c7c5", "e4e5", "d7d5", "e5d6"},
         "rnbqkbnr/pp2pppp/3P4/2p5/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
        {"black en passant",
         "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1",
         {"e2e4", "d4e3"},
         "4k3/8/8/8/8/4p3/8/4K3 w - - 0 2"},
        {"white castles short",
         "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
         {"e1g1"},
         "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},
        {"white castles long",
         "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
         {"e1c1"},
         "4k3/8/8/8/8/8/8/2KR3R b - - 0 1"},
        {"black castles short",
         "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
         {"e8g8"},
         "r4rk1/8/8/8/8/8/8/4K3 w - - 0 2"},
        {"black castles long",
         "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
         {"e8c8"},
         "2kr3r/8/8/8/8/8/8/4K3 w - - 0 2"},
        {"rook taken on h8",
         "r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1",
         {"h1h8"},
         "r3k2R/8/8/8/8/8/8/4K3 b q - 0 1"},
        {"rook leaves a1",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"a1b1"},
         "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 0 1"},
        {"king step ends both rights",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"e1e2"},
         "r3k2r/8/8/8/8/8/4K3/R6R b kq - 0 1"},
        {"promotion with capture",
         "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
         {"a7b8Q"},
         "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"black under-promotion",
         "4k3/8/8/8/8/8/p7/4K3 b - - 0 1",
         {"a2a1n"},
         "4k3/8/8/8/8/8/8/n3K3 w - - 0 2"},
        {"knights out and back",
         Position::StartFEN,
         {"g1f3", "g8f6", "f3g1", "f6g8"},
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 3"},
    };
    Position emptyBoard;
    ASSERT_TRUE(emptyBoard.SetFEN(EmptyBoard));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        Position finalPosition;
        ASSERT_TRUE(finalPosition.SetFEN(c.expected));
        const Position start;
        const Position* targets[] = {&start, &finalPosition, &emptyBoard};

        std::vector<Position> before;
        std::vector<int> packed;
        for (const char* text : c.moves) {
            const int move = CoordinateMove(p, text);
            int predicted[3];
            for (int t = 0; t < 3; ++t)
                predicted[t] =
                    p.CountDifferences(*targets[t]) + p.DifferenceChange(move, *targets[t]);
            before.push_back(p);
            packed.push_back(move);
            p.DoMove(move);
            ExpectKeyMatchesBoard(p);
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(p.CountDifferences(*targets[t]), predicted[t]) << text;
        }
        EXPECT_EQ(p.ToFEN(), c.expected);
        EXPECT_TRUE(p.SamePosition(finalPosition));
        for (std::size_t i = packed.size(); i-- > 0;) {
            p.UndoMove(packed[i], before[i].castling, before[i].epFile);
            EXPECT_EQ(std::memcmp(&p, &before[i], sizeof p), 0) << c.moves[i];
        }
    }
}

TEST(Position, KeyOfTheStartComesBackAfterKnightsReturn)
{
    Position p;
    const std::uint32_t low = p.KeyLow();
    const std::uint32_t high = p.KeyHigh();
    for (const char* san : {"Nf3", "Nf6", "Ng1", "Ng8"}) p.DoMove(p.ReadSAN(san));
    EXPECT_EQ(p.ply, 4);
    EXPECT_EQ(p.KeyLow(), low);
    EXPECT_EQ(p.KeyHigh(), high);
    p.DoMove(p.ReadSAN("Nf3"));
    EXPECT_NE(p.KeyLow(), low);
}

TEST(Position, KeyPartsForSideCastlingAndEnPassant)
{
    Position p;
    p.DoMove(p.ReadSAN("e4"));
    const PositionKey& k = p.key;
    // The en-passant entry enters both words alike; side and castling change the full key.
    const std::uint32_t epLow = k.KeyLow(false, 15, 5) ^ k.KeyLow(false, 15, 0);
    const std::uint32_t epHigh = k.KeyHigh(false, 15, 5) ^ k.KeyHigh(false, 15, 0);
    EXPECT_EQ(epLow, epHigh);
    EXPECT_NE(epLow, 0u);
    EXPECT_EQ(k.KeyLow(true, 15, 0) ^ k.KeyLow(false, 15, 0), WhiteSideKey ^ BlackSideKey);
    EXPECT_NE(k.KeyLow(false, 15, 0), k.KeyLow(false, 14, 0));
    // Nothing that enters word 0 sets bit 31.
    for (int castling = 0; castling < 16; ++castling)
        for (int ep = 0; ep < 9; ++ep)
            for (bool white : {true, false}) EXPECT_LT(k.KeyLow(white, castling, ep), 0x80000000u);
    // The tree tells positions apart by both words, and since the entries of side, castling
    // and en passant enter both alike, positions of one board only by word 1: its values for
    // every side, castling rights and en-passant file must all differ.
    std::set<std::uint32_t> highs;
    for (int castling = 0; castling < 16; ++castling)
        for (int ep = 0; ep < 9; ++ep)
            for (bool white : {true, false}) highs.insert(k.KeyHigh(white, castling, ep));
    EXPECT_EQ(highs.size(), 16u * 9u * 2u);
    for (int sq = 0; sq < 64; ++sq)
        for (int code = 0; code <= 12; ++code) {
            PositionKey one;
            one.Toggle(sq, code);
            EXPECT_LT(one.word[0], 0x80000000u);
            one.Toggle(sq, code);
            EXPECT_EQ(one.word[0] | one.word[1], 0u);
        }
}

TEST(Position, SamePositionComparesSideRightsAndEnPassant)
{
    Position a;
    Position b;
    b.ply = 7;
    EXPECT_TRUE(a.SamePosition(b));
    const char* differing[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Qkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1",
    };
    for (const char* fen : differing) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(b.SetFEN(fen));
        EXPECT_FALSE(a.SamePosition(b));
    }
    EXPECT_EQ(a.CountDifferences(b), 1);
}

TEST(Position, PawnsNeverGoBack)
{
    Position start;
    Position afterE4;
    afterE4.DoMove(afterE4.ReadSAN("e4"));
    Position afterE5 = afterE4;
    afterE5.DoMove(afterE5.ReadSAN("e5"));
    EXPECT_TRUE(start.PawnsCanReach(afterE4));
    EXPECT_TRUE(start.PawnsCanReach(afterE5));
    EXPECT_TRUE(afterE4.PawnsCanReach(afterE5));
    EXPECT_FALSE(afterE4.PawnsCanReach(start));   // the white pawn of e2
    EXPECT_FALSE(afterE5.PawnsCanReach(afterE4)); // the black pawn of e7
}

TEST(Position, RemovePieceKeepsTheKey)
{
    Position p;
    p.RemovePiece(3, 7);
    p.RemovePiece(3, 4); // already empty
    EXPECT_EQ(p.ToFEN(), "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ExpectKeyMatchesBoard(p);
}

TEST(StdBoardInfo, ShowsAndChangesItsPosition)
{
    StdBoardInfo info;
    EXPECT_EQ(info.SquareCount(), 64);
    EXPECT_EQ(info.PieceAt(0), WhiteRook);
    EXPECT_EQ(info.PieceAt(60), BlackKing);

    std::unique_ptr<IBoardInfo> clone(info.Clone());
    MoveInfo e4(info.position.ReadSAN("e4"));
    EXPECT_EQ(info.Apply(&e4), 1);
    EXPECT_EQ(info.PieceAt(SquareOf("e4")), WhitePawn);
    EXPECT_EQ(clone->PieceAt(SquareOf("e4")), Empty);
    EXPECT_EQ(clone->PieceAt(SquareOf("e2")), WhitePawn);

    MoveInfo other(0, 1);
    EXPECT_EQ(info.Apply(&other), 0);
    EXPECT_EQ(info.PieceAt(SquareOf("e4")), WhitePawn);
    MoveInfo reset(0, 2);
    EXPECT_EQ(info.Apply(&reset), 1);
    EXPECT_EQ(info.position.ToFEN(), Position::StartFEN);
}
