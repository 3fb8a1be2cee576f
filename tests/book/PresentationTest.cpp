#include "book/Presentation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "book/TreeDiff.h"
#include "tests/book/BookFixtures.h"

namespace {
// 1. e4 e5 2. Nf3 won twice by White, 1. e4 c5 drawn, 1. d4 won by Black. Worked by hand with
// the default options: e4 weighs 2*3 + 1 = 7 (level 7), d4 -1 -> 0, so e4 has 100% and d4 0%;
// for Black after e4, e5 weighs -2 -> 0 and c5 1 (level 7), so c5 100% and e5 0%; Nf3 weighs
// 6 and is alone in its list. The root weighs 2*3 + 1 - 1 = 6 seen from White.
struct Sample {
    MoveTree tree;
    std::vector<int> e4e5nf3, e4c5, d4;
    Sample()
    {
        AddLine(tree, "1. e4 e5 2. Nf3", WhiteWon);
        e4e5nf3 = AddLine(tree, "1. e4 e5 2. Nf3", WhiteWon);
        e4c5 = AddLine(tree, "1. e4 c5", Drawn);
        d4 = AddLine(tree, "1. d4", BlackWon);
    }
    SearchPath Path(std::vector<int> nodes) const
    {
        SearchPath p{static_cast<int>(nodes.size()) + 1, 0};
        p.insert(p.end(), nodes.begin(), nodes.end());
        return p;
    }
};
}  // namespace

TEST(Presentation, NewTreeShowsStartWithNoGames)
{
    MoveTree tree;
    EXPECT_STREQ(ItemLabel(tree, {1, 0}).c_str(), "Start [G:0]");
    EXPECT_STREQ(MovesText(tree, {1, 0}).c_str(), "");
    EXPECT_STREQ(MovesText(tree, {}).c_str(), "");
}

TEST(Presentation, ItemLabels)
{
    Sample s;
    const auto& l = s.e4e5nf3;
    struct Case {
        SearchPath path;
        const char* label;
    };
    const Case cases[] = {
        {{1, 0}, "Start [G:4][I]"},
        {s.Path({l[0]}), "1.e2e4 [G:3][L:100%] [I]"},
        {s.Path({s.d4[0]}), "1.d2d4 [G:1][L:0%] "},
        {s.Path({l[0], l[1]}), "e7e5 [G:2][L:0%] [I]"},  // included through Nf3
        {s.Path({l[0], s.e4c5[1]}), "c7c5 [G:1][L:100%] [I]"},
        {s.Path({l[0], l[1], l[2]}), "2.g1f3 [G:2][L:100%] [I]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(ItemLabel(s.tree, c.path).c_str(), c.label);
    }
}

// Engine part: games as White only show "B:-"; scores are (draws + 2 wins) * 100 / (2 games).
TEST(Presentation, EngineResultsInTheLabel)
{
    Sample s;
    const SearchPath nf3 = s.Path(s.e4e5nf3);
    MoveNode& n = s.tree.Node(s.e4e5nf3[2]);
    n.engineWinsAsWhite = 1;
    EXPECT_STREQ(ItemLabel(s.tree, nf3).c_str(), "2.g1f3 [G:2][L:100%] [E:1:0:0][W:100% B:-][I]");
    n.engineWinsAsBlack = 1;
    n.engineDrawsAsBlack = 1;
    n.engineLossesAsBlack = 1;
    n.engineLossesAsWhite = 2;  // White: 2 / 6 -> 33%; Black: 3 / 6 -> 50%
    EXPECT_STREQ(ItemLabel(s.tree, nf3).c_str(),
                 "2.g1f3 [G:2][L:100%] [E:2:1:3][W:33% B:50%][I]");
    n.engineWinsAsWhite = n.engineLossesAsWhite = 0;
    EXPECT_STREQ(ItemLabel(s.tree, nf3).c_str(), "2.g1f3 [G:2][L:100%] [E:1:1:1][W:- B:50%][I]");
}

TEST(Presentation, InfoTips)
{
    Sample s;
    s.tree.Node(s.e4e5nf3[0]).engineDrawsAsBlack = 4;
    EXPECT_STREQ(ItemInfoTip(s.tree, s.Path({s.e4e5nf3[0]})).c_str(),
                 "Move: e2e4\nGames: 3\nLikelyness: 100%\nWhite: 2\nDraws: 1\nBlack: 0\n"
                 "Engine Wins: {W:0 B:0}\nEngine Draw: {W:0 B:4}\nEngine Loss: {W:0 B:0}\n"
                 "Included in qcb");
    EXPECT_STREQ(ItemInfoTip(s.tree, s.Path({s.d4[0]})).c_str(),
                 "Move: d2d4\nGames: 1\nLikelyness: 0%\nWhite: 0\nDraws: 0\nBlack: 1\n"
                 "Engine Wins: {W:0 B:0}\nEngine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\n"
                 "Not included in qcb");
    // The root's likeliness is measured against its own children: weight 6, level
    // 6*15/14 = 6, against the level sum 7 + 0: 6*100/7 = 85.
    EXPECT_STREQ(ItemInfoTip(s.tree, {1, 0}).c_str(),
                 "Games: 4\nLikelyness: 85%\nWhite: 2\nDraws: 1\nBlack: 1\n"
                 "Engine Wins: {W:0 B:0}\nEngine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\n"
                 "Included in qcb");
}

// A caller that remembers which nodes are included hands the answers in; the label and the
// tip take them instead of walking the branch, for the item's node and its side.
TEST(Presentation, LabelsTakeTheInclusionTheyAreGiven)
{
    Sample s;
    const SearchPath d4 = s.Path({s.d4[0]});
    std::vector<std::pair<int, bool>> asked;
    const NodeInclusion yes = [&](int node, bool white) {
        asked.emplace_back(node, white);
        return true;
    };
    EXPECT_STREQ(ItemLabel(s.tree, d4).c_str(), "1.d2d4 [G:1][L:0%] ");
    EXPECT_STREQ(ItemLabel(s.tree, d4, yes).c_str(), "1.d2d4 [G:1][L:0%] [I]");
    const std::string tip = ItemInfoTip(s.tree, d4, yes).c_str();
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), "Included in qcb");
    const std::vector<std::pair<int, bool>> expected = {{s.d4[0], true}, {s.d4[0], true}};
    EXPECT_EQ(asked, expected);
}

TEST(Presentation, PanelTexts)
{
    Sample s;
    MoveNode n;
    n.whiteWins = 12, n.draws = -3, n.blackWins = 0;
    n.engineWinsAsWhite = 1, n.engineDrawsAsWhite = 2, n.engineLossesAsWhite = 3;
    n.engineWinsAsBlack = 4, n.engineDrawsAsBlack = 5, n.engineLossesAsBlack = 6;
    EXPECT_STREQ(StatisticText(n).c_str(), "White:12  Draws:-3  Black:0");
    EXPECT_STREQ(ResultsText(n).c_str(), "White: {W:1 D:2 L:3}  Black: {W:4 D:5 L:6}");
    EXPECT_STREQ(MovesText(s.tree, s.Path(s.e4e5nf3)).c_str(), "1. e2e4 e7e5 2. g1f3");
    EXPECT_STREQ(MovesText(s.tree, s.Path({s.e4c5[0]})).c_str(), "1. e2e4");
}

TEST(Presentation, ItemWeightAndLikelinessTakeTheSideOfTheMove)
{
    Sample s;
    const auto& l = s.e4e5nf3;
    EXPECT_EQ(ItemWeight(s.tree, s.Path({l[0]})), 7);
    EXPECT_EQ(ItemWeight(s.tree, s.Path({l[0], l[1]})), 0);   // Black's view of 2 white wins
    EXPECT_EQ(ItemWeight(s.tree, s.Path({l[0], s.e4c5[1]})), 1);
    EXPECT_EQ(ItemWeight(s.tree, {1, 0}), 6);
    EXPECT_EQ(ItemWeight(s.tree, {}), 0);
    EXPECT_EQ(ItemLikeliness(s.tree, s.Path({l[0], s.e4c5[1]})), 100);
    EXPECT_EQ(ItemLikeliness(s.tree, {}), 0);

    // A transposed item shows the shared list from its own path.
    const auto t = AddLine(s.tree, "1. Nf3 e5 2. e4 Nc6", BlackWon);
    ASSERT_FALSE(s.tree.Node(t[2]).owner);
    EXPECT_STREQ(ItemLabel(s.tree, s.Path(t)).c_str(), "b8c6 [G:1][L:100%] [I]");
    EXPECT_STREQ(MovesText(s.tree, s.Path(t)).c_str(), "1. g1f3 e7e5 2. e2e4 b8c6");
}

// The weight a user gives an item becomes the difference into its node's manualWeight,
// measured against the weight shown (never below 0). By hand with the Sample: e4 weighs 7 as
// White's move, e5 -2 from Black's side (shown 0); 1. c4, added without a game, weighs its
// manualWeight alone.
TEST(Presentation, GivenWeightGoesIntoTheManualWeight)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        const char* item;     // "e4", "e5" (after e4), "c4", "d4" or "none"
        std::int32_t before;  // manualWeight before
        std::int32_t given;
        std::int32_t after;   // manualWeight after
        std::int32_t shown;   // ItemWeight after
        bool changed;
    };
    // clang-format off
    const Case cases[] = {
        {"the number shown changes nothing",    "e4",   0,    7,   0,   7,   false},
        {"a higher number",                     "e4",   0,    25,  18,  25,  true},
        {"zero",                                "e4",   0,    0,   -7,  0,   true},
        {"a correction corrected again",        "e4",   5,    20,  13,  20,  true},
        {"Black's move keeps Black's shortfall", "e5",  0,    4,   4,   2,   true},
        {"a shortfall below 0 stays (3)",       "c4",   -5,   3,   -2,  0,   true},
        {"a shortfall below 0 stays (8)",       "c4",   -5,   8,   3,   3,   true},
        {"a shortfall and the 0 shown",         "c4",   -5,   0,   -5,  0,   false},
        {"the sum stops at 32 bits",            "d4",   Max,  Max, Max, Max - 1, false},
        {"no item",                             "none", 0,    9,   0,   0,   false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        const int c4 = AddLine(s.tree, "1. c4")[0];
        SearchPath path;
        const std::string item = c.item;
        if (item == "e4") path = s.Path({s.e4e5nf3[0]});
        if (item == "e5") path = s.Path({s.e4e5nf3[0], s.e4e5nf3[1]});
        if (item == "c4") path = s.Path({c4});
        if (item == "d4") path = s.Path({s.d4[0]});
        const int node = path.empty() ? 0 : path.back();
        s.tree.Node(node).manualWeight = c.before;
        EXPECT_EQ(ManualWeightFor(s.tree, path, c.given), path.empty() ? 0 : c.after);
        EXPECT_EQ(SetItemWeight(s.tree, path, c.given), c.changed);
        EXPECT_EQ(s.tree.Node(node).manualWeight, c.after);
        EXPECT_EQ(ItemWeight(s.tree, path), c.shown);
    }
}

TEST(Presentation, SortSiblingsIsTheViewsSelectionSort)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> keys;
        std::vector<std::int32_t> order;  // positions of the items in link order
    };
    const Case cases[] = {
        {"7 comes first and the first 5 goes to the back", {5, 5, 7}, {2, 1, 0}},
        {"all zero keep link order", {0, 0, 0}, {0, 1, 2}},
        {"equal largest: the earliest wins each place", {3, 0, 4, 4}, {2, 3, 0, 1}},
        {"negative keys never move", {-1, -5, 0}, {0, 1, 2}},
        {"single item", {9}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> items;
        for (std::size_t i = 0; i < c.keys.size(); ++i) items.push_back(static_cast<int>(i));
        SortSiblings(items, c.keys);
        EXPECT_EQ(items, c.order);
    }
}

TEST(Presentation, ChildItemsByGamesOrByLikeliness)
{
    Sample s;
    const SearchPath e4 = s.Path({s.e4e5nf3[0]});
    const int e5 = s.e4e5nf3[1], c5 = s.e4c5[1];
    EXPECT_EQ(ChildItems(s.tree, e4, true), std::vector<std::int32_t>({e5, c5}));
    EXPECT_EQ(ChildItems(s.tree, e4, false), std::vector<std::int32_t>({c5, e5}));
    EXPECT_EQ(ChildItems(s.tree, {1, 0}, true), std::vector<std::int32_t>({s.e4e5nf3[0], s.d4[0]}));
}

TEST(Presentation, PathFitsOnlyAsTheSearchesWalk)
{
    MoveTree tree;
    const std::vector<int> a = AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5");
    const std::vector<int> b = AddLine(tree, "1. Nf3 Nc6 2. e4 e5");  // b[3] transposes
    ASSERT_FALSE(tree.Node(b[3]).owner);
    struct Case {
        const char* name;
        SearchPath path;
        bool fits;
    };
    const Case cases[] = {
        {"the root", {1, 0}, true},
        {"down through owners", {6, 0, a[0], a[1], a[2], a[3], a[4]}, true},
        {"ending at a transposition node", {5, 0, b[0], b[1], b[2], b[3]}, true},
        {"below a transposition node", {6, 0, b[0], b[1], b[2], b[3], a[4]}, false},
        {"no path", {}, false},
        {"count 0", {0, 0}, false},
        {"the -1 of no search yet", {-1}, false},
        {"count beyond the elements", {3, 0, a[0]}, false},
        {"not starting at the root", {1, a[0]}, false},
        {"node beyond the tree", {2, 0, tree.NodeCount()}, false},
        {"node of another list", {2, 0, a[1]}, false},
        {"skipping a ply", {3, 0, a[0], a[2]}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathFits(tree, c.path), c.fits);
    }
}

// A node marked illegal (as the book loader marks a move that is not legal in its position)
// is shown, and so is what lies below it, but its move is never made: the board stays before
// it while the labels still count the moves of the path.
TEST(Presentation, PathThroughAnIllegalMove)
{
    MoveTree tree;
    const std::vector<int> line = AddLine(tree, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    // 2. Nf3 as a knight from b1, which cannot reach f3; the next move stays as it was.
    tree.Node(line[2]).move = MakePackedMove(1, 0, 5, 2, 0, 0, WhiteKnight);
    tree.Node(line[2]).illegal = true;
    const SearchPath path{5, 0, line[0], line[1], line[2], line[3]};
    Position position;
    EXPECT_FALSE(ReplayTo(tree, path, position));
    Position expected;
    ASSERT_TRUE(expected.SetFEN("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"));
    EXPECT_EQ(std::string(position.ToFEN().c_str()).substr(0, 44),
              std::string(expected.ToFEN().c_str()).substr(0, 44));
    EXPECT_EQ(position.ply, 4);
    EXPECT_EQ(position.whiteToMove, 1);
    EXPECT_STREQ(ItemLabel(tree, {4, 0, line[0], line[1], line[2]}).c_str(),
                 "2.b1f3 [G:1][L:100%] ");  // never "[I]": it cannot go into a book
    EXPECT_STREQ(ItemLabel(tree, path).c_str(), "b8c6 [G:1][L:0%] ");
    const SearchPath legal{3, 0, line[0], line[1]};
    EXPECT_TRUE(ReplayTo(tree, legal, position));
    EXPECT_EQ(position.SamePosition(expected), true);
}

// Copy Line and Paste: the line of every item of a book written in SAN and read back gives
// the item again (checks, captures, castling, a knight told by its file), and the root's line
// is empty.
TEST(Presentation, SanLineOfEveryItemReadsBackToIt)
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. O-O Nxe4 5. Re1 Nd6 6. Nxe5");
    AddLine(tree, "1. d4 d5 2. Nf3 Nf6 3. Nbd2 e6 4. e4 dxe4 5. Nxe4 Qxd4 6. Nxf6+");
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5 3. Bc4");  // through a transposition
    EXPECT_STREQ(SanLineText(tree, {1, 0}).c_str(), "");
    EXPECT_STREQ(SanLineText(tree, {}).c_str(), "");
    std::vector<SearchPath> open{{1, 0}};
    int items = 0;
    while (!open.empty()) {
        const SearchPath item = open.back();
        open.pop_back();
        for (int c = tree.FirstChild(item.back()); c != -1; c = tree.NextSibling(c)) {
            SearchPath child = item;
            child.push_back(c);
            ++child[0];
            const String text = SanLineText(tree, child);
            SearchPath found;
            String error;
            ASSERT_TRUE(FindSanLine(tree, text.c_str(), found, error))
                << text.c_str() << ": " << error.c_str();
            EXPECT_EQ(found, child) << text.c_str();
            open.push_back(child);
            ++items;
        }
    }
    // 27 nodes; the list after 2...Nc6 (Bb5 and the 6 moves after it, Bc4) shows under both
    // move orders.
    EXPECT_EQ(items, 35);
    const SearchPath castled = {8, 0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_STREQ(SanLineText(tree, castled).c_str(),
                 "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. O-O");
}

// The forms a pasted line comes in, and what is refused with which words.
TEST(Presentation, FindSanLineReadsTheFormsOfMovetext)
{
    const Sample s;
    const SearchPath nf3 = s.Path(s.e4e5nf3);
    struct Case {
        const char* text;
        SearchPath path;    // empty: refused
        const char* error;  // the start of the message
    };
    const Case cases[] = {
        {"1. e4 e5 2. Nf3", nf3, ""},
        {"1.e4 e5 2.Nf3", nf3, ""},
        {"  e4\te5\nNf3 ", nf3, ""},
        {"1. e4! e5?? 2. Nf3!? 1-0", nf3, ""},
        {"1. e4 1... e5", s.Path({s.e4e5nf3[0], s.e4e5nf3[1]}), ""},
        {"d4", s.Path(s.d4), ""},
        {"1. e4 c5 2. Nf3", {}, "the book has no move Nf3 after 1. e4 c5"},
        {"1. c4", {}, "the book has no move c4 after the start"},
        {"1. e4 Nf4", {}, "Nf4: "},
        {"1. 2. 1-0", {}, "no move"},
        {"", {}, "no move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SearchPath path{7};
        String error;
        const bool found = FindSanLine(s.tree, c.text, path, error);
        EXPECT_EQ(found, !c.path.empty());
        if (found) {
            EXPECT_EQ(path, c.path);
        } else {
            EXPECT_EQ(std::string(error.c_str()).rfind(c.error, 0), 0u) << error.c_str();
            EXPECT_EQ(path, SearchPath{7});  // left as it was
        }
    }
}

// The result bars: the games from the side that made the move, the engine's apart; the score
// in percent, rounded, -1 without games.
TEST(Presentation, ResultsFromTheSideOfTheMove)
{
    MoveTree tree;
    const std::vector<int> line = AddLine(tree, "1. e4 e5");
    MoveNode& e4 = tree.Node(line[0]);
    e4.whiteWins = 2;
    e4.draws = 1;
    e4.blackWins = 1;
    e4.engineWinsAsWhite = 3;   // White won
    e4.engineLossesAsBlack = 1; // White won
    e4.engineDrawsAsBlack = 2;
    e4.engineWinsAsBlack = 5;   // Black won
    tree.Node(line[1]) = e4;
    tree.Node(line[1]).move = e4.move + 1; // only the counters matter here
    tree.Node(0).whiteWins = 4;
    struct Case {
        const char* name;
        SearchPath path;
        ItemResults expected;
        int score;
    };
    const Case cases[] = {
        {"a move of White", {2, 0, line[0]}, {2, 1, 1, 4, 2, 5}, 63},
        {"a move of Black", {3, 0, line[0], line[1]}, {1, 1, 2, 5, 2, 4}, 38},
        {"the root, for White", {1, 0}, {4, 0, 0, 0, 0, 0}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemResults r = ResultsOf(tree, c.path);
        EXPECT_EQ(std::vector<std::int64_t>({r.wins, r.draws, r.losses, r.engineWins,
                                             r.engineDraws, r.engineLosses}),
                  std::vector<std::int64_t>({c.expected.wins, c.expected.draws,
                                             c.expected.losses, c.expected.engineWins,
                                             c.expected.engineDraws, c.expected.engineLosses}));
        EXPECT_EQ(r.Score(), c.score);
    }
    EXPECT_EQ(ResultsOf(tree, {}).Score(), -1);
    EXPECT_EQ(ResultsOf(MoveTree(), {1, 0}).Score(), -1);
}

// Transposition marks: a position held by several nodes names the other line to it, as the
// walks reach the other node; a position held once names none, also below a shared list; a
// line back to the start names the root. Nothing is found until the index is ready.
TEST(Presentation, OtherPathOfATransposition)
{
    MoveTree built;
    const std::vector<int> a = AddLine(built, "1. d4 Nf6 2. c4 e6 3. Nc3");
    const std::vector<int> b = AddLine(built, "1. c4 e6 2. d4 Nf6");
    const std::vector<int> knights = AddLine(built, "1. Nf3 Nf6 2. Ng1 Ng8");
    // Put in place as Undo puts a tree back: the index is built on first use.
    MoveTree tree;
    ASSERT_TRUE(TreeDiff(MoveTree(), built).ToAfter(tree));
    auto item = [](const std::vector<int>& nodes, std::size_t count) {
        SearchPath p{static_cast<int>(count) + 1, 0};
        p.insert(p.end(), nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(count));
        return p;
    };
    SearchPath belowShared = item(b, 4);
    belowShared.push_back(a[4]);
    ++belowShared[0];
    EXPECT_TRUE(OtherPath(tree, item(b, 4)).empty());  // the index is not built yet
    tree.PrepareLookups();
    struct Case {
        const char* name;
        SearchPath path;
        SearchPath other;
        const char* otherLine;
    };
    const Case cases[] = {
        {"the transposition", item(b, 4), item(a, 4), "1.d4 Nf6 2.c4 e6"},
        {"its owner", item(a, 4), item(b, 4), "1.c4 e6 2.d4 Nf6"},
        {"a position held once", item(a, 3), {}, ""},
        {"below the shared list", belowShared, {}, ""},
        {"back at the start", item(knights, 4), {1, 0}, ""},
        {"the root", {1, 0}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchPath other = OtherPath(tree, c.path);
        EXPECT_EQ(other, c.other);
        EXPECT_STREQ(SanLineText(tree, other, true).c_str(), c.otherLine);
    }
    EXPECT_EQ(tree.HoldersOf(b[3]), (std::vector<int>{a[3], b[3]}));
    EXPECT_EQ(tree.WalkPathOf(a[4]), item(a, 5));
    EXPECT_TRUE(tree.WalkPathOf(tree.NodeCount()).empty());
}
