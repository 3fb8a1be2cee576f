#include "book/MoveTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "tests/book/BookFixtures.h"

namespace {
struct WeightCase {
    const char* name;
    std::function<void(MoveNode&, BookOptions&)> set;
    bool white;
    std::int32_t expected;
};
}  // namespace

// Expected values worked out by hand from the weight rule.
TEST(Weights, WeightOfOneNode)
{
    auto counters = [](int w, int d, int b) {
        return [=](MoveNode& n, BookOptions&) {
            n.whiteWins = w;
            n.draws = d;
            n.blackWins = b;
        };
    };
    const WeightCase cases[] = {
        {"white move 2 wins 1 draw 1 loss: 2*3 + 1 - 1", counters(2, 1, 1), true, 6},
        {"the same counters as a black move: 1*3 + 1 - 2", counters(2, 1, 1), false, 2},
        {"negative total gives 0", counters(0, 0, 4), true, 0},
        {"too few games and engine games: manual weight alone",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 2, n.draws = 1, n.blackWins = 1, n.engineWinsAsWhite = 4;
             n.manualWeight = 4, o.pgnMinGames = 5;
         },
         true, 4},
        {"relevance 50, engine 6 of 6 as White: 10 * (50*6/6 + 100) / 100",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 3, n.draws = 1, n.engineWinsAsWhite = 6, o.relevance = 50;
         },
         true, 15},
        {"engine games of the other colour do not count",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 3, n.draws = 1, n.engineWinsAsBlack = 6, o.relevance = 50;
         },
         true, 10},
        {"relevance 33, engine lost 5 of 5: 10 * (33*-5/5 + 100) / 100 truncates 6.7",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 3, n.draws = 1, n.engineLossesAsWhite = 5, o.relevance = 33;
         },
         true, 6},
        {"only the engine part: 5 wins as Black",
         [](MoveNode& n, BookOptions& o) { n.engineWinsAsBlack = 5, o.pgnMinGames = 5; }, false,
         5},
        {"manual correction below zero", [](MoveNode& n, BookOptions&) {
             n.whiteWins = 2, n.manualWeight = -10;
         },
         true, 0},
        {"engine minimum 0 and no engine games: no division, the PGN part",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 2, o.engineMinGames = 0, o.relevance = 50;
         },
         true, 6},
        {"overflowing products saturate instead of wrapping negative",
         [](MoveNode& n, BookOptions& o) { n.whiteWins = INT_MAX / 2, o.pgnWin = 10; }, true,
         INT_MAX},
        // Regression: the product was clamped to 32 bits before the division by 100, so
        // 12,000,000 * 200 / 100 came out as 21,474,836 instead of 24,000,000.
        {"big PGN part times the engine factor: 4M*3 * (100*5/5 + 100) / 100",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 4000000, n.engineWinsAsWhite = 5, o.relevance = 100;
         },
         true, 24000000},
        {"engine lost 5 of 5, relevance 50: 5M*10 * (50*-5/5 + 100) / 100",
         [](MoveNode& n, BookOptions& o) {
             n.whiteWins = 5000000, n.engineLossesAsWhite = 5, o.relevance = 50, o.pgnWin = 10;
         },
         true, 25000000},
        {"overflowing correction saturates", [](MoveNode& n, BookOptions&) {
             n.whiteWins = INT_MAX / 3, n.manualWeight = INT_MAX;
         },
         true, INT_MAX},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        const int node = AddLine(tree, "1. e4").back();
        c.set(tree.Node(node), tree.options);
        EXPECT_EQ(tree.Weight(node, c.white), c.expected);
    }
}

TEST(Weights, LevelsAndLikelinessOfAList)
{
    struct Case {
        int minRelWeight;
        std::vector<int> levels;
        std::vector<int> likeliness;
    };
    // Weights 10, 5, 1: levels 10*15/20 = 7, 5*15/20 = 3, 0; shares 7/10, 3/10, 0.
    const Case cases[] = {{0, {7, 3, 0}, {70, 30, 0}}, {60, {7, 0, 0}, {100, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minRelWeight);
        MoveTree tree;
        const std::vector<int> nodes = {AddWeighted(tree, "1. e4", 10),
                                        AddWeighted(tree, "1. d4", 5),
                                        AddWeighted(tree, "1. c4", 1)};
        tree.options.minRelWeight = c.minRelWeight;
        const int first = tree.FirstChild(0);
        EXPECT_EQ(tree.MaxWeight(first, true), 10);
        EXPECT_EQ(tree.SumWeights(first, true), 16);
        std::vector<int> levels, likeliness;
        for (int n : nodes) {
            levels.push_back(tree.WeightLevel(tree.MaxWeight(first, true), tree.Weight(n, true)));
            likeliness.push_back(tree.Likeliness(first, n, true));
        }
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(likeliness, c.likeliness);
    }
}

TEST(Weights, ListOfZeroWeightsHasNoLikeliness)
{
    MoveTree tree;
    const int e4 = AddWeighted(tree, "1. e4", 0);
    const int d4 = AddWeighted(tree, "1. d4", 0);
    EXPECT_EQ(tree.MaxWeight(tree.FirstChild(0), true), 0);
    EXPECT_EQ(tree.Likeliness(tree.FirstChild(0), e4, true), 0);
    EXPECT_EQ(tree.Likeliness(tree.FirstChild(0), d4, true), 0);
    EXPECT_EQ(tree.MaxWeight(-1, true), 0);
    EXPECT_EQ(tree.SumWeights(-1, true), 0);
}

// A move of weight 0 stays in the compressed book when a line below it has weight; a
// transposition node does not look below itself (its owner does).
TEST(Weights, InclusionFollowsTheLinesBelowOwners)
{
    MoveTree tree;
    const auto line = AddLine(tree, "1. e4 e5 2. Nf3");
    tree.Node(line[2]).manualWeight = 3;
    EXPECT_TRUE(tree.IsIncluded(line[0], true));
    EXPECT_TRUE(tree.IsIncluded(line[1], false));
    EXPECT_TRUE(tree.IsIncluded(0, false));

    const auto other = AddLine(tree, "1. Nf3 e5 2. e4 Nc6");
    const int transposed = other[2];
    ASSERT_FALSE(tree.Node(transposed).owner);
    tree.Node(other[3]).manualWeight = 2;  // in the shared list, under both
    EXPECT_FALSE(tree.IsIncluded(transposed, true));
    EXPECT_TRUE(tree.IsIncluded(line[2], true));
    tree.Node(line[2]).manualWeight = 0;
    EXPECT_TRUE(tree.IsIncluded(line[2], true));  // through Nc6 in its list

    MoveTree empty;
    EXPECT_FALSE(empty.IsIncluded(0, false));
}
