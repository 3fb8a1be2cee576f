#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "tests/book/BookFixtures.h"

namespace {
// The path of a line's last node: [d, 0, nodes...].
SearchPath PathOf(const std::vector<int>& nodes)
{
    SearchPath path{static_cast<int>(nodes.size()) + 1, 0};
    path.insert(path.end(), nodes.begin(), nodes.end());
    return path;
}

SearchPath Root()
{
    SearchPath path;
    MoveTree::InitPath(path);
    return path;
}
}  // namespace

TEST(Search, InitPathIsTheRoot)
{
    EXPECT_EQ(Root(), (SearchPath{1, 0}));
}

TEST(Search, ManualWeightsInDepthFirstOrder)
{
    MoveTree tree;
    SearchPath path = Root();
    EXPECT_FALSE(tree.FindNextManual(path));  // the root alone
    AddLine(tree, "1. d4 d5");
    EXPECT_FALSE(tree.FindNextManual(path));  // no weight set by hand

    const std::vector<int> e4e5 = AddLine(tree, "1. e4 e5");
    tree.Node(e4e5.back()).manualWeight = -3;
    path = Root();
    ASSERT_TRUE(tree.FindNextManual(path));
    EXPECT_EQ(path, PathOf(e4e5));
    EXPECT_EQ(path[0], 3);
    // The node found is not tested again: the next call goes past it and runs out.
    EXPECT_FALSE(tree.FindNextManual(path));
    path = Root();
    EXPECT_TRUE(tree.FindNextManual(path));  // found again after the wrap
    EXPECT_EQ(path, PathOf(e4e5));
}

TEST(Search, TranspositionNodesAreVisitedButNotDescended)
{
    // Under 1. Nf3 e5 the list is [2. d4 (owner), 2. e4 (transposition of 1. e4 e5 2. Nf3),
    // 2. c4 (owner)]. The manual weight below the shared list is found once, under its owner.
    MoveTree tree;
    const std::vector<int> shared = AddLine(tree, "1. e4 e5 2. Nf3 Nc6");
    tree.Node(shared.back()).manualWeight = 5;
    AddLine(tree, "1. Nf3 e5 2. d4");
    const std::vector<int> transposed = AddLine(tree, "1. Nf3 e5 2. e4");
    tree.Node(transposed.back()).manualWeight = 1;
    const std::vector<int> below = AddLine(tree, "1. Nf3 e5 2. c4 Nc6");
    tree.Node(below.back()).manualWeight = 2;
    ASSERT_FALSE(tree.Node(transposed.back()).owner);

    std::vector<SearchPath> found;
    SearchPath path = Root();
    while (tree.FindNextManual(path)) found.push_back(path);
    EXPECT_EQ(found, (std::vector<SearchPath>{PathOf(shared), PathOf(transposed), PathOf(below)}));
}

TEST(Search, LostPositionsWhereTheBookOffersNothing)
{
    // Engine losses with weightless moves (too few engine games to count: weight 0):
    //   1. e4              lost as White, no root move has weight: found; what lies below a
    //                      find is skipped, so 2. Nf3 (lost, alone) is never reported
    //   1. d4 d5           lost as Black, but 1... Nf6 has weight: skipped, and 2... dxc4
    //                      below it (lost, alone) is not looked at
    //   1. d4 Nf6 2. c4    lost as White, 2. Nf3 beside it has no weight either: found
    //   2. Nf3 e6          the engine lost as White in this line, but e6 is Black's move
    MoveTree tree;
    const std::vector<int> e4 = AddLine(tree, "1. e4 e5 2. Nf3");
    tree.Node(e4[0]).engineLossesAsWhite = 2;
    tree.Node(e4[2]).engineLossesAsWhite = 1;
    const std::vector<int> d5 = AddLine(tree, "1. d4 d5 2. c4 dxc4");
    tree.Node(d5[1]).engineLossesAsBlack = 1;
    tree.Node(d5[3]).engineLossesAsBlack = 1;
    const std::vector<int> c4 = AddLine(tree, "1. d4 Nf6 2. c4");
    tree.Node(c4[1]).manualWeight = 2;
    tree.Node(c4[2]).engineLossesAsWhite = 1;
    const std::vector<int> e6 = AddLine(tree, "1. d4 Nf6 2. Nf3 e6");
    tree.Node(e6[3]).engineLossesAsWhite = 3;

    std::vector<SearchPath> found;
    SearchPath path = Root();
    while (tree.FindNextLost(path)) found.push_back(path);
    EXPECT_EQ(found, (std::vector<SearchPath>{PathOf({e4[0]}), PathOf(c4)}));
}

TEST(Search, FindFENFindsTheOwnerReachedFirst)
{
    const char* const afterNc6 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3";
    struct FenCase {
        const char* name;
        // 0: 1. e4 e5 2. Nf3 Nc6 is added first, then 1. Nf3 Nc6 2. e4 e5; 1: the other way
        // round; 2: as 0, but 1. Nf3 is in the tree before both, so the walk meets the
        // transposition node of the 1. Nf3 line before the owner.
        int order;
        const char* fen;
        // 0 the 1. e4 line, 1 the 1. Nf3 line, 2 the root, 3 1. e4 Nf6 2. e5 d5, 4 1. d4,
        // 5 the line to 6. e4 beside a pinned pawn; -1 not found
        int expectedLine;
    };
    const FenCase cases[] = {
        {"start position is the root", 0, Position::StartFEN, 2},
        {"transposed position, 1. e4 line first", 0, afterNc6, 0},
        {"transposed position, 1. Nf3 line first", 1, afterNc6, 1},
        {"a transposition node met first is passed over", 2, afterNc6, 0},
        {"same board with another side to move", 0,
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 3", -1},
        {"same board without castling rights", 0,
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w - - 0 3", -1},
        {"en-passant square after 2... d5", 0,
         "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", 3},
        {"that board without the en-passant square", 0,
         "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", -1},
        // A refused text is searched as far as it was read: the empty one leaves the start
        // board with no castling rights, which no node holds.
        {"empty text", 0, "", -1},
        // Regression: the en-passant file was compared as written, so the FEN most tools
        // write after a double step (the square named whoever can take) found nothing.
        {"double step with the square no pawn can use", 0,
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1", 4},
        {"double step without the square", 0,
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1", 4},
        {"the move counters do not decide", 0,
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 17 40", 4},
        // After 6. e4 the pawn on d4 stands beside it but is pinned to its king by Bb2: the
        // capture cannot be made, with or without the square written.
        {"a pinned pawn beside the double step, square written", 0,
         "rnbq1bnr/ppp2ppp/4pk2/P7/3pP3/1P6/1BPP1PPP/RN1QKBNR b KQ e3 0 6", 5},
        {"a pinned pawn beside the double step, no square", 0,
         "rnbq1bnr/ppp2ppp/4pk2/P7/3pP3/1P6/1BPP1PPP/RN1QKBNR b KQ - 0 6", 5},
        {"a square on another file than the double step", 0,
         "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", -1},
    };
    for (const FenCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        std::vector<std::vector<int>> lines(6);
        if (c.order == 2) AddLine(tree, "1. Nf3");
        if (c.order == 1) lines[1] = AddLine(tree, "1. Nf3 Nc6 2. e4 e5");
        lines[0] = AddLine(tree, "1. e4 e5 2. Nf3 Nc6");
        if (c.order != 1) lines[1] = AddLine(tree, "1. Nf3 Nc6 2. e4 e5");
        lines[3] = AddLine(tree, "1. e4 Nf6 2. e5 d5");
        lines[4] = AddLine(tree, "1. d4");
        lines[5] = AddLine(tree, "1. b3 d5 2. Bb2 d4 3. a3 e6 4. a4 Ke7 5. a5 Kf6 6. e4");
        SearchPath path = Root();
        const bool found = tree.FindFEN(path, c.fen);
        EXPECT_EQ(found, c.expectedLine != -1);
        if (c.expectedLine == 2)
            EXPECT_EQ(path, Root());
        else if (c.expectedLine >= 0)
            EXPECT_EQ(path, PathOf(lines[static_cast<std::size_t>(c.expectedLine)]));
        else
            EXPECT_EQ(path, Root());  // unchanged
    }
}

TEST(Search, PathsThatDoNotFitTheTreeFindNothing)
{
    MoveTree tree;
    const std::vector<int> a = AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5");
    const std::vector<int> b = AddLine(tree, "1. Nf3 Nc6 2. e4 e5");
    const std::vector<int> d4 = AddLine(tree, "1. d4");
    tree.Node(d4[0]).manualWeight = 1;  // after every node of the paths below
    ASSERT_FALSE(tree.Node(b[3]).owner);
    const SearchPath stale[] = {
        {},                                    // never set
        {-1},                                  // the view's "not used yet"
        {3, 0, a[0]},                          // shorter than its depth
        {2, 0, 99},                            // a node the tree does not have
        {3, 0, a[1], a[0]},                    // nodes that do not link up
        {2, 5, a[0]},                          // not starting at the root
        {6, 0, b[0], b[1], b[2], b[3], a[4]},  // through a transposition node
    };
    for (const SearchPath& p : stale) {
        SearchPath path = p;
        EXPECT_FALSE(tree.FindNextManual(path));
        EXPECT_FALSE(tree.FindNextLost(path));
        EXPECT_FALSE(tree.FindFEN(path, Position::StartFEN));
        EXPECT_EQ(path, p);
    }
}
