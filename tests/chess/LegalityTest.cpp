#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "chess/Position.h"
#include "core/TextError.h"
#include "tests/chess/ChessTestSupport.h"

namespace {
// Counts the leaf nodes of the legal move tree, and checks on the way that every move taken
// back with UndoMove gives the identical position (every field and the key).
long Perft(Position& p, int depth)
{
    int moves[Position::MaxLegalMoves];
    const int n = p.LegalMoves(moves);
    if (depth == 1) return n;
    long nodes = 0;
    for (int i = 0; i < n; ++i) {
        const Position before = p;
        p.DoMove(moves[i]);
        nodes += Perft(p, depth - 1);
        p.UndoMove(moves[i], before.castling, before.epFile);
        if (std::memcmp(&before, &p, sizeof p) != 0) {
            ADD_FAILURE() << "UndoMove of " << MoveText(moves[i]).c_str() << " in "
                          << before.ToFEN().c_str() << " gives " << p.ToFEN().c_str();
            return -1;
        }
    }
    return nodes;
}
} // namespace

// Node counts published on the Chess Programming Wiki ("Perft Results"); they exercise
// castling through and out of check, en passant with pins and every promotion.
TEST(Legality, PerftMatchesPublishedCounts)
{
    struct Case {
        const char* name;
        const char* fen;
        int depth;
        long nodes;
    };
    const Case cases[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3,
         97862},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
        {"position 4 mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
         3, 9467},
        {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
        {"position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
         3, 89890},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        EXPECT_EQ(Perft(p, c.depth), c.nodes);
    }
}

TEST(Legality, SingleMoves)
{
    struct Case {
        const char* name;
        const char* fen;
        int piece, ff, fr, tf, tr, promotion;
        bool legal;
    };
    const char* start = Position::StartFEN;
    const char* knightD4 = "4k3/8/8/8/3N4/8/8/4K3 w - - 0 1";
    const Case cases[] = {
        {"e2-e4", start, WhitePawn, 4, 1, 4, 3, 0, true},
        {"e2-e4 over a piece on e3", "rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/R1BQKBNR w KQkq - 0 1",
         WhitePawn, 4, 1, 4, 3, 0, false},
        {"g1-f3", start, WhiteKnight, 6, 0, 5, 2, 0, true},
        {"wrong piece code", start, WhiteBishop, 6, 0, 5, 2, 0, false},
        {"white piece with Black to move",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", WhiteKnight, 6, 0, 5, 2, 0,
         false},
        {"piece 0 takes whatever stands there",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 0, 6, 7, 5, 5, 0, true},
        {"piece 0 never moves the other side",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 0, 6, 0, 5, 2, 0, false},
        {"off the board", start, WhiteKnight, 6, 0, 8, 1, 0, false},
        {"knight d4-e6", knightD4, WhiteKnight, 3, 3, 4, 5, 0, true},
        {"knight d4-b3", knightD4, WhiteKnight, 3, 3, 1, 2, 0, true},
        {"knight d4-f4", knightD4, WhiteKnight, 3, 3, 5, 3, 0, false},
        {"knight d4-d5", knightD4, WhiteKnight, 3, 3, 3, 4, 0, false},
        {"rook a1-a5 over a pawn", "4k3/8/8/8/8/8/P7/R3K3 w Q - 0 1", WhiteRook, 0, 0, 0, 4, 0,
         false},
        {"king e1-e3", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WhiteKing, 4, 0, 4, 2, 0, false},
        {"pawn a2xb3", "4k3/8/8/8/8/1nn5/P7/4K3 w - - 0 1", WhitePawn, 0, 1, 1, 2, 0, true},
        {"pawn a2xc3", "4k3/8/8/8/8/1nn5/P7/4K3 w - - 0 1", WhitePawn, 0, 1, 2, 2, 0, false},
        {"pawn a2xb4", "4k3/8/8/8/1n6/8/P7/4K3 w - - 0 1", WhitePawn, 0, 1, 1, 3, 0, false},
        {"own piece on the target", start, WhiteRook, 0, 0, 0, 1, 0, false},
        {"a rook never takes a king", "R3k3/8/8/8/8/8/8/4K3 w - - 0 1", WhiteRook, 0, 7, 4, 7, 0,
         false},
        {"promotion 0 refused", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", WhitePawn, 4, 6, 4, 7, 0, false},
        {"promotion to a king refused", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", WhitePawn, 4, 6, 4, 7, 11,
         false},
        {"promotion to a black queen refused", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", WhitePawn, 4, 6, 4,
         7, 10, false},
        {"promotion to a queen", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", WhitePawn, 4, 6, 4, 7, 9, true},
        {"black promotion to a knight", "4k3/8/8/8/8/8/3p4/K7 b - - 0 1", BlackPawn, 3, 1, 3, 0, 4,
         true},
        {"promotion piece on a plain move", start, WhitePawn, 4, 1, 4, 3, 9, false},
        {"pinned knight", "4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1", WhiteKnight, 4, 1, 2, 2, 0, false},
        {"king into a pawn's attack", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 1", WhiteKing, 4, 0, 4, 1, 0,
         false},
        {"white long castling needs Q, not q", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", WhiteKing, 4,
         0, 2, 0, 0, false},
        {"black long castling by q alone", "r3k2r/8/8/8/8/8/8/R3K2R b q - 0 1", BlackKing, 4, 7, 2,
         7, 0, true},
        {"castling through check", "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1", WhiteKing, 4, 0, 6, 0,
         0, false},
        {"castling long with b1 attacked", "r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", WhiteKing, 4, 0,
         2, 0, 0, true},
        {"castling out of check", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", WhiteKing, 4, 0, 6, 0,
         0, false},
        {"en passant after 1. e4 Nf6 2. e5 d5",
         "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", WhitePawn, 4, 4, 3, 5, 0,
         true},
        {"en passant horizontal pin", "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", WhitePawn, 1, 4, 2, 5, 0,
         false},
        // A pawn beside the en-passant file but not on its fifth rank must not take the pawn
        // behind the target square: that pawn did not just make its double step.
        {"en passant only from the fifth rank", "4k3/8/8/8/8/2Pp4/8/4K3 w - d6 0 1", WhitePawn, 2,
         2, 3, 3, 0, false},
        {"no en passant from the sixth rank", "4k3/8/2Pp4/8/8/8/8/4K3 w - d6 0 1", WhitePawn, 2, 5,
         3, 6, 0, false},
        {"no black en passant from the third rank", "4k3/8/3Pp3/8/8/8/8/4K3 b - d3 0 1", BlackPawn,
         4, 5, 3, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        EXPECT_EQ(p.IsLegal(c.piece, c.ff, c.fr, c.tf, c.tr, c.promotion), c.legal);
    }
}

TEST(Legality, EnPassantCopyLosesTheVictim)
{
    Position p;
    ASSERT_TRUE(p.SetFEN("rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"));
    Position copy = p;
    copy.DoMove(4, 4, 3, 5, 0);
    EXPECT_EQ(copy.ToFEN(), "rnbqkb1r/ppp1pppp/3P1n2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
}

TEST(Legality, MissingKingRaises)
{
    Position p;
    ASSERT_TRUE(p.SetFEN("4k3/8/8/8/8/8/4P3/8 w - - 0 1"));
    // Steps before the king test pass for both a good and a bad pattern: both raise.
    for (int toRank : {2, 4}) {
        try {
            (void)p.IsLegal(WhitePawn, 4, 1, 4, toRank, 0);
            ADD_FAILURE() << "no error for e2-e" << toRank + 1;
        } catch (const TextError& e) {
            EXPECT_STREQ(e.text, "Illegal move, king captured");
        }
    }
    // Refused before the king test: no error.
    EXPECT_FALSE(p.IsLegal(WhiteKnight, 4, 1, 4, 2, 0));
    EXPECT_THROW((void)p.KingAttacked(true), TextError);
    EXPECT_FALSE(p.KingAttacked(false));
}

// The king test looks at the first king of the mover in board order (a1, b1, ... h8) after
// the move, so on a board with two white kings a1 and e1 and a black rook h1 only the king
// that comes first after the move counts. Hand-derived from that rule.
TEST(Legality, KingTestTakesTheFirstKingAfterTheMove)
{
    Position p;
    ASSERT_TRUE(p.SetFEN("4k3/8/8/8/8/8/8/K3K2r w - - 0 1"));
    struct Case {
        const char* name;
        int ff, fr, tf, tr;
        bool legal;
    };
    const Case cases[] = {
        // a1 stays first; e1 leaving the rank opens it to the rook.
        {"e1-e2 uncovers a1", 4, 0, 4, 1, false},
        // a1 stays first and f1 still covers it; f1 itself is not looked at.
        {"e1-f1 stays between", 4, 0, 5, 0, true},
        // a2 comes after e1 in board order: e1, attacked through f1 and g1, is looked at.
        {"a1-a2 leaves e1 first", 0, 0, 0, 1, false},
        // b1 comes before e1 and the e1 king covers it.
        {"a1-b1 stays first", 0, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.IsLegal(WhiteKing, c.ff, c.fr, c.tf, c.tr, 0), c.legal);
    }
}

TEST(Legality, AttacksAndPins)
{
    Position p;
    ASSERT_TRUE(p.SetFEN("4k3/8/8/3p4/8/1b6/8/R3K2R w KQ - 0 1"));
    struct Case {
        const char* square;
        bool byWhite;
        bool attacked;
    };
    const Case cases[] = {
        {"c4", false, true},  {"e4", false, true}, // black pawn d5 takes towards rank 4
        {"d4", false, false}, {"c2", false, true}, // bishop b3
        {"d1", false, true},  {"a2", false, true},
        {"e1", false, false}, {"a8", true, true}, // rook a1 up the file
        {"d8", true, false},  {"f1", true, true}, // king e1, rook h1
        {"f2", true, true},   {"e2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.square);
        const int sq = SquareOf(c.square);
        EXPECT_EQ(p.IsAttacked(sq % 8, sq / 8, c.byWhite), c.attacked);
    }
    EXPECT_FALSE(p.CanCastleWhiteLong()); // d1 attacked by the bishop
    EXPECT_TRUE(p.CanCastleWhiteShort());

    ASSERT_TRUE(p.SetFEN("4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1"));
    EXPECT_TRUE(p.LeavesKingAttacked(4, 1, 2, 2)); // knight e2 is pinned
    EXPECT_FALSE(p.LeavesKingAttacked(1, 0, 2, 2));
    EXPECT_FALSE(p.LeavesKingAttacked(4, 1, 4, 6)); // takes the pinning rook
}

// The legal moves of each position, found by IsLegal on every square pair and promotion,
// must equal Stockfish's "go perft 1" list. Stockfish is driven through one pipe for all
// positions.
namespace {
const char* const TrickyFENs[] = {
    "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1", // castling through check
    "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", // castling out of check
    "r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1",  // long castling past an attacked b1
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", // rights without their rooks
    "r3k3/8/8/8/8/8/8/4K3 b KQkq - 0 1",
    "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1",   // en passant, horizontal pin
    "8/1k6/8/8/3Pp3/8/8/4K2B b - d3 0 1", // en passant, diagonal pin
    "8/8/8/2k5/3Pp3/8/8/K7 b - d3 0 1",   // en passant answers a pawn check
    "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1",
    "4k3/8/8/8/2pP4/8/8/4K2q w - - 0 1",  // pawns side by side, no ep square
    "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", // promotions with capture
    "4k3/8/8/8/8/8/p6p/1N2K1N1 b - - 0 1",
    "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1",    // double check
    "4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1", // pinned knight
    "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1",    // rook pinned on a file, moving along it
    "4k3/8/8/1b6/8/3B4/8/5K2 w - - 0 1",     // bishop pinned on a diagonal
    "4k3/4r3/8/8/4K3/8/8/8 w - - 0 1",       // king in check on a file
    "4k3/8/8/8/8/2b5/3q4/4K3 w - - 0 1",     // checking queen guarded
    "8/8/8/8/k2Pp2R/8/8/4K3 b - d3 0 1",     // black en passant, pin along the rank
    "8/8/3k4/8/3K4/8/8/8 w - - 0 1",         // kings in opposition
    "4k3/3P4/8/8/8/8/8/K2r4 w - - 0 1",      // promotion while in check
    "3k4/8/8/8/8/8/3Q4/3K4 b - - 0 1",
    "7k/5Q2/8/8/8/8/8/K7 b - - 0 1", // stalemate
    "k7/8/8/8/8/8/8/K6R b - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
};

// Plays the first games of the SAN fixture and keeps every fifth position.
std::vector<std::string> GamePositions(int games)
{
    std::vector<std::string> fens;
    std::ifstream in(TEST_DATA_DIR "/chess/san-uci-games.txt");
    std::string line;
    bool sanLine = true;
    while (games > 0 && std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (sanLine) {
            Position p;
            std::istringstream words(line);
            int ply = 0;
            for (std::string san; words >> san; ++ply) {
                p.DoMove(p.ReadSAN(san.c_str()));
                if (ply % 5 == 0) fens.emplace_back(p.ToFEN().c_str());
            }
            --games;
        }
        sanLine = !sanLine;
    }
    return fens;
}

// Stockfish's perft-1 move lists, in the order of the positions, each sorted.
std::vector<std::vector<std::string>> StockfishMoves(const std::string& stockfish,
                                                     const std::vector<std::string>& fens)
{
    char path[] = "/tmp/chess_tests_stockfishXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::string script;
    for (const std::string& fen : fens) script += "position fen " + fen + "\ngo perft 1\n";
    script += "quit\n";
    const bool written =
        write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    std::vector<std::vector<std::string>> lists;
    if (written) {
        std::istringstream out(CommandOutput(stockfish + " < " + path + " 2>/dev/null"));
        std::vector<std::string> current;
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("Nodes searched", 0) == 0) {
                std::sort(current.begin(), current.end());
                lists.push_back(current);
                current.clear();
            } else if (const auto colon = line.find(": ");
                       colon != std::string::npos && colon >= 4 && colon <= 5) {
                current.push_back(line.substr(0, colon));
            }
        }
    }
    unlink(path);
    return lists;
}
} // namespace

TEST(Legality, AgreesWithStockfish)
{
    const std::string stockfish = FindProgram("stockfish");
    if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";

    std::vector<std::string> fens;
    std::vector<std::vector<std::string>> ours;
    for (const char* fen : TrickyFENs) fens.emplace_back(fen);
    for (const std::string& fen : GamePositions(60)) fens.push_back(fen);
    for (std::string& fen : fens) {
        Position p;
        ASSERT_TRUE(p.SetFEN(fen.c_str())) << fen;
        ours.push_back(LegalMoveTexts(p));
        // Stockfish gets the position as we read it: a castling right without its rook is
        // already dropped, which Stockfish would not do by itself.
        fen = p.ToFEN().c_str();
    }
    const std::vector<std::vector<std::string>> theirs = StockfishMoves(stockfish, fens);
    ASSERT_EQ(theirs.size(), fens.size()) << "stockfish did not answer every position";
    for (std::size_t i = 0; i < fens.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << fens[i];
}

// A packed move from a file passes exactly when it is one of the moves LegalMoves lists: any
// other field value (a moving or captured piece that is not on its square, a square off the
// board, a promotion where none is due) fails.
TEST(Legality, IsLegalMoveIsMembershipOfTheLegalMoves)
{
    std::vector<std::string> fens(std::begin(TrickyFENs), std::end(TrickyFENs));
    for (const std::string& fen : GamePositions(2)) fens.push_back(fen);
    fens.push_back("4k3/8/8/8/8/8/8/8 w - - 0 1"); // no white king: nothing is legal
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        Position p;
        ASSERT_TRUE(p.SetFEN(fen.c_str()));
        int moves[Position::MaxLegalMoves];
        std::vector<int> legal;
        try {
            legal.assign(moves, moves + p.LegalMoves(moves));
        } catch (const TextError&) {
        }
        int passed = 0;
        for (int from = 0; from < 64; ++from) {
            for (int to = 0; to < 64; ++to) {
                for (int promotion = 0; promotion <= 12; ++promotion) {
                    for (int moving : {p.board[from], p.board[from] ^ 2}) {
                        for (int captured : {p.board[to], p.board[to] == 0 ? 1 : 0}) {
                            const int m = MakePackedMove(from % 8, from / 8, to % 8, to / 8,
                                                         promotion, captured, moving);
                            const bool listed =
                                std::find(legal.begin(), legal.end(), m) != legal.end();
                            ASSERT_EQ(p.IsLegalMove(m), listed) << MoveText(m).c_str();
                            passed += listed;
                        }
                    }
                }
            }
        }
        // Every legal move was among the candidates.
        EXPECT_EQ(passed, static_cast<int>(legal.size()));
    }
    // Squares off the board (the 4-bit fields hold 8..15) are never legal.
    Position start;
    for (int bits : {0x8, 0x80, 0x800, 0x8000})
        EXPECT_FALSE(start.IsLegalMove(MakePackedMove(4, 1, 4, 3, 0, 0, WhitePawn) | bits));
    EXPECT_TRUE(start.IsLegalMove(MakePackedMove(4, 1, 4, 3, 0, 0, WhitePawn)));
}
