#include "book/Polyglot.h"

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <filesystem>
#include <random>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "book/PolyglotKey.h"
#include "book/QcbReader.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/RandomLines.h"

// Entries print as key, move and weight in hexadecimal, as polyglot's tools show them.
void PrintTo(const PolyglotEntry& e, std::ostream* out)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%016llx %04x %u %u}", static_cast<unsigned long long>(e.key),
                  e.move, e.weight, e.learn);
    *out << text;
}

namespace {
Position AfterMoves(const std::vector<std::string>& sans)
{
    Position position;
    position.SetStart();
    for (const std::string& san : sans) position.DoMove(position.ReadSAN(san.c_str()));
    return position;
}

int Move(const Position& position, const char* san)
{
    return position.ReadSAN(san);
}

// Move codes worked out from the format: to file | to rank << 3 | from file << 6 |
// from rank << 9 | promotion << 12.
constexpr std::uint16_t Code(int fromFile, int fromRank, int toFile, int toRank, int promotion = 0)
{
    return static_cast<std::uint16_t>(toFile | (toRank << 3) | (fromFile << 6) | (fromRank << 9) |
                                      (promotion << 12));
}
}  // namespace

// The sample positions of the format's description with the keys it gives for them, each
// reached once by its FEN and once by playing its moves.
TEST(PolyglotKey, SamplePositionsOfTheFormat)
{
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        std::uint64_t key;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}, 0x463b96181691fc9c},
        // The FEN names e3, but no black pawn can take there: the key has no en-passant part.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {"e4"}, 0x823c9b50fd114196},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
         {"e4", "d5"},
         0x0756b94461c50fb0},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
         {"e4", "d5", "e5"},
         0x662fafb965db29d4},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         {"e4", "d5", "e5", "f5"},
         0x22a48b5a8e47ff78},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
         {"e4", "d5", "e5", "f5", "Ke2"},
         0x652a607ca3f242c1},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
         {"e4", "d5", "e5", "f5", "Ke2", "Kf7"},
         0x00fdd303c946bdd9},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
         {"a4", "b5", "h4", "b4", "c4"},
         0x3c8123ea7b067637},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
         {"a4", "b5", "h4", "b4", "c4", "bxc3", "Ra3"},
         0x5c3f9b829b279560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position byFen;
        ASSERT_TRUE(byFen.SetFEN(c.fen));
        EXPECT_EQ(PolyglotKey(byFen), c.key);
        EXPECT_EQ(PolyglotKey(AfterMoves(c.moves)), c.key);
    }
}

// The same board with other rights, another side to move or an en-passant file that a pawn
// can use changes the key; an en-passant file that no pawn can use does not.
TEST(PolyglotKey, StateBeyondTheBoard)
{
    const char* board = "r3k2r/8/8/3pP3/8/8/8/R3K2R";
    struct Case {
        const char* state;
        bool sameAsPlain;
    };
    const Case cases[] = {
        {"w KQkq -", true}, {"w KQkq d6", false}, {"w KQkq f6", false},
        {"w KQkq a6", true},  // no white pawn beside a5
        {"w Kkq -", false},  {"w Qkq -", false},  {"w KQq -", false},
        {"w KQk -", false},  {"b KQkq -", false},
    };
    Position plain;
    ASSERT_TRUE(plain.SetFEN((std::string(board) + " w KQkq -").c_str()));
    std::set<std::uint64_t> keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Position p;
        ASSERT_TRUE(p.SetFEN((std::string(board) + " " + c.state).c_str()));
        EXPECT_EQ(PolyglotKey(p) == PolyglotKey(plain), c.sameAsPlain);
        if (!c.sameAsPlain) {
            EXPECT_TRUE(keys.insert(PolyglotKey(p)).second) << "key met twice";
        }
    }
}

TEST(PolyglotMove, CodesOfTheFormat)
{
    struct Case {
        const char* fen;
        const char* san;
        std::uint16_t code;
    };
    const Case cases[] = {
        {Position::StartFEN, "e4", 0x031c},  // e2e4, as the description's books hold it
        {Position::StartFEN, "Nf3", 0x0195},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", Code(4, 0, 7, 0)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", Code(4, 0, 0, 0)},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", Code(4, 7, 7, 7)},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", Code(4, 7, 0, 7)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Kf1", Code(4, 0, 5, 0)},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=Q", Code(0, 6, 0, 7, 4)},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8=N", Code(0, 6, 1, 7, 1)},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a1=B", Code(0, 1, 0, 0, 2)},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a1=R", Code(0, 1, 0, 0, 3)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", Code(4, 4, 3, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        const int move = Move(p, c.san);
        EXPECT_EQ(PolyglotMoveCode(move), c.code);
        EXPECT_EQ(DecodePolyglotMove(p, c.code), move);
    }
}

TEST(PolyglotMove, CodesThatAreNoLegalMoveDecodeToNothing)
{
    struct Case {
        const char* name;
        const char* fen;
        std::uint16_t code;
        bool legal;
    };
    const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const Case cases[] = {
        {"a1a1, the empty move", Position::StartFEN, 0, false},
        {"bit 15 set", Position::StartFEN, static_cast<std::uint16_t>(0x8000 | 0x031c), false},
        {"promotion field 5", Position::StartFEN, static_cast<std::uint16_t>(0x5000 | 0x031c),
         false},
        {"promotion on a pawn push", Position::StartFEN, static_cast<std::uint16_t>(0x4000 | 0x031c),
         false},
        {"pawn onto the last rank without a piece", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
         Code(0, 6, 0, 7), false},
        {"black move with White to move", Position::StartFEN, Code(4, 6, 4, 4), false},
        {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", Code(4, 0, 7, 0),
         false},
        {"castling through a piece", "r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", Code(4, 0, 7, 0),
         false},
        {"castling code with the king away from e1", "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1",
         Code(4, 0, 7, 0), false},
        {"a rook on e1 going to h1 is a rook move", "4k3/8/8/8/8/8/8/K3R3 w - - 0 1",
         Code(4, 0, 7, 0), true},
        {"plain castling", castle, Code(4, 0, 7, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p;
        ASSERT_TRUE(p.SetFEN(c.fen));
        const int move = DecodePolyglotMove(p, c.code);
        EXPECT_EQ(move != NoMove, c.legal) << MoveText(move).c_str();
        if (move != NoMove) {
            EXPECT_EQ(PolyglotMoveCode(move), c.code);
        }
    }
}

namespace {
const std::uint64_t StartKey = 0x463b96181691fc9c;
const std::uint64_t AfterE4Key = 0x823c9b50fd114196;
const std::uint16_t E2E4 = 0x031c, D2D4 = Code(3, 1, 3, 3), C2C4 = Code(2, 1, 2, 3),
                    E7E5 = Code(4, 6, 4, 4), C7C5 = Code(2, 6, 2, 4);

void Count(MoveTree& tree, int node, int whiteWins, int draws, int blackWins)
{
    tree.Node(node).whiteWins = whiteWins;
    tree.Node(node).draws = draws;
    tree.Node(node).blackWins = blackWins;
}

PolyglotOptions With(PolyglotWeights weights, int minGames = 0,
                     PolyglotSides sides = PolyglotSides::Both, int depth = 0)
{
    PolyglotOptions o;
    o.weights = weights;
    o.minGames = minGames;
    o.sides = sides;
    o.depth = depth;
    return o;
}
}  // namespace

// One small tree seen through every weighting. 1. e4 (W 2, D 1, B 1), 1. d4 (W 0, D 1, B 3),
// 1. c4 no games but a manual weight 4; after 1. e4: e5 (W 1, D 0, B 1), c5 (W 0, D 1, B 0).
TEST(PolyglotExport, EntriesOfEachWeighting)
{
    MoveTree tree;
    const int e4 = AddLine(tree, "1. e4").back();
    const int d4 = AddLine(tree, "1. d4").back();
    const int c4 = AddLine(tree, "1. c4").back();
    const int e5 = AddLine(tree, "1. e4 e5").back();
    const int c5 = AddLine(tree, "1. e4 c5").back();
    Count(tree, e4, 2, 1, 1);  // book weight 2*3 + 1 - 1 = 6
    Count(tree, d4, 0, 1, 3);  // book weight 1 - 3 < 0, so 0
    tree.Node(c4).manualWeight = 4;
    Count(tree, e5, 1, 0, 1);  // for Black: 3 - 1 = 2
    Count(tree, c5, 0, 1, 0);  // 1

    struct Case {
        const char* name;
        PolyglotOptions options;
        std::vector<PolyglotEntry> expected;
    };
    const Case cases[] = {
        {"book: the compressed book's moves, 1. d4 of weight 0 left out",
         With(PolyglotWeights::Book),
         {{StartKey, E2E4, 6, 0}, {StartKey, C2C4, 4, 0}, {AfterE4Key, E7E5, 2, 0},
          {AfterE4Key, C7C5, 1, 0}}},
        {"games: every move a game went through",
         With(PolyglotWeights::Games),
         {{StartKey, E2E4, 4, 0}, {StartKey, D2D4, 4, 0}, {AfterE4Key, E7E5, 2, 0},
          {AfterE4Key, C7C5, 1, 0}}},
        {"polyglot: 2 x wins + draws of the mover, above 0",
         With(PolyglotWeights::Polyglot),
         {{StartKey, E2E4, 5, 0}, {StartKey, D2D4, 1, 0}, {AfterE4Key, E7E5, 2, 0},
          {AfterE4Key, C7C5, 1, 0}}},
        {"uniform: the polyglot moves with weight 1",
         With(PolyglotWeights::Uniform),
         {{StartKey, E2E4, 1, 0}, {StartKey, D2D4, 1, 0}, {AfterE4Key, E7E5, 1, 0},
          {AfterE4Key, C7C5, 1, 0}}},
        {"min games 3 leaves out the replies and the hand move",
         With(PolyglotWeights::Book, 3),
         {{StartKey, E2E4, 6, 0}}},
        {"only White", With(PolyglotWeights::Games, 0, PolyglotSides::White),
         {{StartKey, E2E4, 4, 0}, {StartKey, D2D4, 4, 0}}},
        {"only Black", With(PolyglotWeights::Games, 0, PolyglotSides::Black),
         {{AfterE4Key, E7E5, 2, 0}, {AfterE4Key, C7C5, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolyglotEntries(tree, c.options), c.expected);
    }
}

// Keys ascending; within a position falling weight, equal weights in the book's list order.
TEST(PolyglotExport, OrderOfEntries)
{
    MoveTree tree;
    AddWeighted(tree, "1. c4", 3);
    AddWeighted(tree, "1. e4", 5);
    AddWeighted(tree, "1. d4", 3);
    AddWeighted(tree, "1. e4 c5", 1);
    AddWeighted(tree, "1. e4 e5", 1);
    AddWeighted(tree, "1. d4 d5", 2);
    const std::vector<PolyglotEntry> entries = PolyglotEntries(tree, PolyglotOptions());
    std::vector<std::pair<std::uint64_t, std::uint16_t>> got;
    for (const PolyglotEntry& e : entries) got.emplace_back(e.key, e.move);
    const std::uint64_t afterD4 = PolyglotKey(AfterMoves({"d4"}));
    std::vector<std::pair<std::uint64_t, std::uint16_t>> expected = {
        {StartKey, E2E4}, {StartKey, C2C4}, {StartKey, D2D4},
        {AfterE4Key, C7C5}, {AfterE4Key, E7E5}, {afterD4, Code(3, 6, 3, 4)}};
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(got, expected);
}

// A transposition's moves are one set of entries, written once, with the games of both
// move orders.
TEST(PolyglotExport, TranspositionsAreOneEntrySet)
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5", WhiteWon);
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5 3. Bb5", Drawn);
    const std::vector<PolyglotEntry> entries =
        PolyglotEntries(tree, With(PolyglotWeights::Polyglot));
    const std::uint64_t ruy = PolyglotKey(AfterMoves({"e4", "e5", "Nf3", "Nc6"}));
    int found = 0;
    for (const PolyglotEntry& e : entries) {
        if (e.key != ruy) continue;
        ++found;
        EXPECT_EQ(e.move, Code(5, 0, 1, 4));  // f1b5
        EXPECT_EQ(e.weight, 3);               // a win and a draw
    }
    EXPECT_EQ(found, 1);
    // 1. e4 and 1. Nf3, 2. Nf3 of the first order (its black moves lost: weight 0, left
    // out), the four moves of the second order after 1. Nf3, and Bb5 once.
    EXPECT_EQ(entries.size(), 7u);
}

TEST(PolyglotExport, WeightsAboveSixteenBitsAreScaled)
{
    MoveTree tree;
    const int e4 = AddWeighted(tree, "1. e4", 200000);
    AddWeighted(tree, "1. d4", 100000);
    AddWeighted(tree, "1. c4", 1);
    AddWeighted(tree, "1. e4 e5", 7);
    // Per position: the largest becomes 65535, the others keep their share; a weight above 0
    // stays above 0.
    const std::vector<PolyglotEntry> book = PolyglotEntries(tree, PolyglotOptions());
    const std::vector<PolyglotEntry> expectedBook = {
        {StartKey, E2E4, 65535, 0}, {StartKey, D2D4, 32767, 0}, {StartKey, C2C4, 1, 0},
        {AfterE4Key, E7E5, 7, 0}};
    EXPECT_EQ(book, expectedBook);

    // Polyglot's weights are scaled over the whole book.
    Count(tree, e4, 50000, 0, 0);
    Count(tree, AddLine(tree, "1. e4 e5").back(), 0, 0, 40000);
    const std::vector<PolyglotEntry> polyglot =
        PolyglotEntries(tree, With(PolyglotWeights::Polyglot));
    const std::vector<PolyglotEntry> expectedPolyglot = {{StartKey, E2E4, 65535, 0},
                                                         {AfterE4Key, E7E5, 52428, 0}};
    EXPECT_EQ(polyglot, expectedPolyglot);
}

TEST(PolyglotExport, EngineGamesCountForTheSideThatMoved)
{
    MoveTree tree;
    const int e4 = AddLine(tree, "1. e4").back();
    const int e5 = AddLine(tree, "1. e4 e5").back();
    for (int node : {e4, e5}) {
        MoveNode& n = tree.Node(node);
        n.engineWinsAsWhite = 1;    // White won
        n.engineLossesAsBlack = 2;  // White won
        n.engineDrawsAsWhite = 1;
        n.engineDrawsAsBlack = 1;
        n.engineWinsAsBlack = 3;    // Black won
        n.engineLossesAsWhite = 1;  // Black won
    }
    const std::vector<PolyglotEntry> polyglot =
        PolyglotEntries(tree, With(PolyglotWeights::Polyglot));
    const std::vector<PolyglotEntry> expected = {{StartKey, E2E4, 2 * 3 + 2, 0},
                                                 {AfterE4Key, E7E5, 2 * 4 + 2, 0}};
    EXPECT_EQ(polyglot, expected);
    const std::vector<PolyglotEntry> games = PolyglotEntries(tree, With(PolyglotWeights::Games));
    EXPECT_EQ(games.at(0).weight, 9);
}

TEST(PolyglotExport, DepthAsForTheCompressedBook)
{
    MoveTree tree;
    AddWeighted(tree, "1. e4", 1);
    AddWeighted(tree, "1. e4 e5", 1);
    AddWeighted(tree, "1. e4 e5 2. Nf3", 1);
    for (PolyglotWeights w : {PolyglotWeights::Book, PolyglotWeights::Uniform}) {
        for (int node = 1; node < tree.NodeCount(); ++node) Count(tree, node, 1, 0, 1);
        EXPECT_EQ(PolyglotEntries(tree, With(w, 0, PolyglotSides::Both, 1)).size(), 2u);
        EXPECT_EQ(PolyglotEntries(tree, With(w, 0, PolyglotSides::Both, 2)).size(), 3u);
        EXPECT_EQ(PolyglotEntries(tree, With(w, 0, PolyglotSides::Both, 0)).size(), 3u);
    }
}

namespace {
// A tree of random lines with transpositions, random results and some manual weights. Without
// promotions every line ends before its first one.
MoveTree RandomBook(std::uint32_t seed, int lines, bool promotions = true)
{
    MoveTree tree;
    RandomLines random(seed, 4);
    std::mt19937 rng(seed);
    for (int i = 0; i < lines; ++i) {
        const std::vector<int> line = random.Line(12);
        Position position;
        position.SetStart();
        int node = 0;
        const int result = static_cast<int>(rng() % 3);
        for (int move : line) {
            if (!promotions && MovePromotion(move) != 0) break;
            int child = tree.FindChild(node, move);
            if (child == -1) child = tree.AddChild(move, position, node);
            MoveNode& n = tree.Node(child);
            (result == 0 ? n.whiteWins : result == 1 ? n.draws : n.blackWins) += 1;
            if (rng() % 17 == 0) n.manualWeight = static_cast<int>(rng() % 9) - 4;
            position.DoMove(move);
            node = child;
        }
    }
    return tree;
}
}  // namespace

// With book weights the moves are those of the compressed book, and each weight gives the
// level that book holds for the move.
TEST(PolyglotExport, BookWeightsKeepTheCompressedBooksMovesAndLevels)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // The records keep no promotion piece, so the board the reader replays would differ
        // from the book's after an under-promotion.
        MoveTree tree = RandomBook(seed, 300, false);
        tree.options.minRelWeight = 20;
        for (int depth : {0, 3}) {
            SCOPED_TRACE(depth);
            std::vector<std::uint16_t> records;
            tree.WriteRecords(records, depth);
            QcbBook qcb;
            String error;
            ASSERT_TRUE(DecodeQcbRecords(records, qcb, error)) << error.c_str();

            // (key, move) -> level, from the decoded compressed book replayed on a board.
            // Promotions are compared by their squares: the records keep no piece.
            std::map<std::pair<std::uint64_t, int>, int> fromQcb;
            struct Walk {
                int entry;
                Position position;
            };
            std::vector<Walk> stack;
            Position start;
            start.SetStart();
            if (!qcb.entries.empty()) stack.push_back({0, start});
            while (!stack.empty()) {
                Walk w = stack.back();
                stack.pop_back();
                for (int e = w.entry; e != -1; e = qcb.entries[static_cast<std::size_t>(e)].nextSibling) {
                    const QcbEntry& entry = qcb.entries[static_cast<std::size_t>(e)];
                    fromQcb[{PolyglotKey(w.position), PolyglotMoveCode(entry.move) & 0x0fff}] =
                        (entry.record >> 2) & 7;
                    if (entry.firstReply != -1) {
                        Position next = w.position;
                        next.DoMove(entry.move);
                        stack.push_back({entry.firstReply, next});
                    }
                }
            }

            PolyglotOptions options;
            options.depth = depth;
            const std::vector<PolyglotEntry> entries = PolyglotEntries(tree, options);
            std::map<std::uint64_t, int> max;
            for (const PolyglotEntry& e : entries) max[e.key] = std::max<int>(max[e.key], e.weight);
            std::map<std::pair<std::uint64_t, int>, int> fromBin;
            for (const PolyglotEntry& e : entries)
                fromBin[{e.key, e.move & 0x0fff}] = tree.WeightLevel(max[e.key], e.weight);
            for (const auto& [k, level] : fromQcb) {
                const auto it = fromBin.find(k);
                EXPECT_TRUE(it != fromBin.end() && it->second == level)
                    << std::hex << k.first << " " << k.second << " level " << level;
            }
            EXPECT_EQ(fromBin.size(), fromQcb.size());
            EXPECT_EQ(fromBin.size(), entries.size()) << "a move written twice";
        }
    }
}

TEST(PolyglotFile, EncodeAndDecode)
{
    const std::vector<PolyglotEntry> entries = {{0x0102030405060708, 0x090a, 0x0b0c, 0x0d0e0f10},
                                                {0xf102030405060708, 0xffff, 0, 7}};
    const std::vector<unsigned char> bytes = EncodePolyglot(entries);
    const std::vector<unsigned char> expected = {
        1,    2, 3, 4, 5, 6, 7, 8, 9,    10,   11, 12, 13, 14, 15, 16,
        0xf1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0xff, 0,  0,  0,  0,  0,  7};
    EXPECT_EQ(bytes, expected);
    PolyglotFile book;
    DecodePolyglot(bytes.data(), bytes.size(), book);
    EXPECT_EQ(book.entries, entries);
    EXPECT_TRUE(PolyglotDamage(book).IsEmpty());
}

// Cut at every length, a file keeps its whole entries and tells how much is left over;
// keys out of order are told with the first entry that breaks the order.
TEST(PolyglotFile, DamageIsTold)
{
    const std::vector<PolyglotEntry> entries = {{1, 2, 3, 0}, {5, 6, 7, 0}, {9, 10, 11, 0}};
    const std::vector<unsigned char> bytes = EncodePolyglot(entries);
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        PolyglotFile book;
        DecodePolyglot(bytes.data(), size, book);
        EXPECT_EQ(book.entries,
                  std::vector<PolyglotEntry>(entries.begin(), entries.begin() + size / 16));
        EXPECT_EQ(book.extraBytes, size % 16);
        const String damage = PolyglotDamage(book);
        if (size % 16 == 0)
            EXPECT_TRUE(damage.IsEmpty());
        else
            EXPECT_EQ(std::string(damage.c_str()),
                      "cut short: " + std::to_string(size % 16) +
                          (size % 16 == 1 ? " byte" : " bytes") +
                          " after the last whole entry of 16 bytes");
    }

    PolyglotFile unsorted;
    const std::vector<unsigned char> swapped =
        EncodePolyglot({{1, 0, 0, 0}, {9, 0, 0, 0}, {5, 0, 0, 0}, {2, 0, 0, 0}});
    DecodePolyglot(swapped.data(), swapped.size(), unsorted);
    EXPECT_EQ(unsorted.firstUnsorted, 2);
    EXPECT_STREQ(PolyglotDamage(unsorted).c_str(),
                 "its keys are out of order at entry 2 (the entries must be sorted by key)");
}

TEST(PolyglotFile, WriteAndReadBack)
{
    ScratchDir dir;
    MoveTree tree = RandomBook(7, 100);
    String error;
    std::size_t count = 0;
    ASSERT_TRUE(ExportPolyglot(tree, (dir / "b.bin").c_str(), With(PolyglotWeights::Games), error,
                               &count))
        << error.c_str();
    PolyglotFile book;
    ASSERT_TRUE(ReadPolyglot((dir / "b.bin").c_str(), book, error)) << error.c_str();
    EXPECT_EQ(book.entries, PolyglotEntries(tree, With(PolyglotWeights::Games)));
    EXPECT_EQ(book.entries.size(), count);
    EXPECT_EQ(book.firstUnsorted, -1);

    EXPECT_FALSE(ReadPolyglot((dir / "missing.bin").c_str(), book, error));
    EXPECT_STREQ(error.c_str(),
                 (std::string("cannot open ") + (dir / "missing.bin") + ": No such file or directory")
                     .c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ExportPolyglot(tree, (dir / "no/such/dir.bin").c_str(), PolyglotOptions(), error));
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(error.c_str()).rfind("Cannot write the Polyglot book ", 0), 0u);
}

TEST(PolyglotFile, FailedWriteKeepsThePreviousFile)
{
    ScratchDir dir;
    const std::string target = dir / "b.bin";
    WriteBytes(target, "the previous book");
    const MoveTree tree = RandomBook(3, 200);
    ASSERT_GT(PolyglotEntries(tree, PolyglotOptions()).size() * 16, 2048u);
    // A file size limit below the book's size makes the write fail as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    String error;
    const bool written = ExportPolyglot(tree, target.c_str(), PolyglotOptions(), error);
    (void)testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(std::string(error.c_str()), "Cannot write the Polyglot book " + target + ": File too large");
    EXPECT_EQ(ReadBytes(target), "the previous book");
}

// .bin -> tree -> .bin with book weights gives the same entries when every move of the file
// has a weight above 0. (A move of weight 0 is kept only while it leads to weighted moves
// through its own child list; the tree of the file need not give it that list, as the file
// does not tell which move order came first.)
TEST(PolyglotImport, RoundTrip)
{
    for (std::uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        MoveTree source = RandomBook(seed, 300);
        source.options.pgnLoss = 1;  // every game adds weight, and so does every correction
        for (int n = 1; n < source.NodeCount(); ++n)
            source.Node(n).manualWeight = std::abs(source.Node(n).manualWeight);
        const std::vector<PolyglotEntry> entries = PolyglotEntries(source, PolyglotOptions());
        for (const PolyglotEntry& e : entries) ASSERT_GT(e.weight, 0);
        MoveTree tree;
        const PolyglotImportCounts counts = ImportPolyglot(tree, entries, 0);
        EXPECT_EQ(counts.added, entries.size());
        EXPECT_EQ(counts.present + counts.illegal + counts.unreached, 0u);
        for (int n = 1; n < tree.NodeCount(); ++n) EXPECT_EQ(PolyglotGames(tree.Node(n)), 0);
        EXPECT_EQ(PolyglotEntries(tree, PolyglotOptions()), entries);
    }

    // A move of weight 0 in front of a weighted reply comes back with it.
    MoveTree source;
    AddWeighted(source, "1. e4", 0);
    AddWeighted(source, "1. e4 e5", 3);
    AddWeighted(source, "1. d4", 5);
    const std::vector<PolyglotEntry> entries = PolyglotEntries(source, PolyglotOptions());
    ASSERT_EQ(entries.size(), 3u);
    MoveTree tree;
    (void)ImportPolyglot(tree, entries, 0);
    EXPECT_EQ(PolyglotEntries(tree, PolyglotOptions()), entries);
}

TEST(PolyglotImport, TranspositionsShareOneChildList)
{
    MoveTree source;
    AddWeighted(source, "1. e4 e5 2. Nf3 Nc6 3. Bb5", 1);
    for (int n = 1; n < source.NodeCount(); ++n) source.Node(n).manualWeight = 1;
    AddWeighted(source, "1. Nf3 Nc6 2. e4", 1);
    AddWeighted(source, "1. Nf3 Nc6 2. e4 e5", 1);
    AddWeighted(source, "1. Nf3", 1);
    AddWeighted(source, "1. Nf3 Nc6", 1);
    const std::vector<PolyglotEntry> entries = PolyglotEntries(source, PolyglotOptions());
    MoveTree tree;
    (void)ImportPolyglot(tree, entries, 0);
    EXPECT_EQ(tree.NodeCount(), 1 + 5 + 4);  // Bb5 once, shared by both orders
    const Position ruy = AfterMoves({"Nf3", "Nc6", "e4", "e5"});
    const int owner = tree.FindNode(ruy);
    ASSERT_NE(owner, -1);
    EXPECT_NE(tree.FindChild(owner, Move(ruy, "Bb5")), -1);
}

// Entries whose moves are not legal where they stand, and entries of positions that no move
// of the file leads to, are counted and left out; a move held twice is walked once.
TEST(PolyglotImport, WhatCannotBePlayedIsCounted)
{
    const std::uint64_t afterNf3 = PolyglotKey(AfterMoves({"Nf3"}));
    std::vector<PolyglotEntry> entries = {
        {StartKey, E2E4, 10, 0},
        {StartKey, E2E4, 10, 0},           // the same move again
        {StartKey, Code(4, 1, 4, 4), 5, 0}, // e2e5: no such pawn move
        {StartKey, 0, 1, 0},                // a1a1
        {AfterE4Key, E7E5, 3, 0},
        {afterNf3, Code(3, 6, 3, 4), 1, 0}, // after 1. Nf3, which the file does not hold
        {0xffffffffffffffff, E2E4, 1, 0},   // no position of the walk
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    MoveTree tree;
    const PolyglotImportCounts counts = ImportPolyglot(tree, entries, 0);
    EXPECT_EQ(counts.added, 2u);
    EXPECT_EQ(counts.present, 1u);
    EXPECT_EQ(counts.illegal, 2u);
    EXPECT_EQ(counts.unreached, 2u);
    EXPECT_EQ(tree.NodeCount(), 3);
    const int e4 = tree.FindChild(0, Move(AfterMoves({}), "e4"));
    ASSERT_NE(e4, -1);
    EXPECT_EQ(tree.Node(e4).manualWeight, 10);
}

TEST(PolyglotImport, DepthLimitsTheWalk)
{
    MoveTree source;
    for (const char* line : {"1. e4", "1. e4 e5", "1. e4 e5 2. Nf3", "1. e4 e5 2. Nf3 Nc6"})
        AddWeighted(source, line, 2);
    const std::vector<PolyglotEntry> entries = PolyglotEntries(source, PolyglotOptions());
    for (int depth : {1, 2, 3}) {
        MoveTree tree;
        const PolyglotImportCounts counts = ImportPolyglot(tree, entries, depth);
        EXPECT_EQ(counts.added, static_cast<std::size_t>(depth + 1));
        EXPECT_EQ(counts.unreached, entries.size() - static_cast<std::size_t>(depth + 1));
    }
}

// Any byte of a file flipped: the import still ends, and every entry is accounted for.
TEST(PolyglotImport, FlippedBytesNeverBreakTheWalk)
{
    MoveTree source = RandomBook(5, 40);
    const std::vector<unsigned char> bytes = EncodePolyglot(PolyglotEntries(source, PolyglotOptions()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<unsigned char> damaged = bytes;
        damaged[i] ^= static_cast<unsigned char>(1u << (i % 8));
        PolyglotFile book;
        DecodePolyglot(damaged.data(), damaged.size(), book);
        std::stable_sort(book.entries.begin(), book.entries.end(),
                         [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
        MoveTree tree;
        const PolyglotImportCounts c = ImportPolyglot(tree, book.entries, 0);
        ASSERT_EQ(c.added + c.present + c.illegal + c.unreached, book.entries.size()) << i;
        ASSERT_EQ(static_cast<std::size_t>(tree.NodeCount()), 1 + c.added) << i;
    }
}
