#include "book/TreeDiff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "tests/book/BookFixtures.h"

namespace {

std::string SavedBytes(const MoveTree& tree, const ScratchDir& dir)
{
    String error;
    EXPECT_TRUE(tree.Save((dir / "t.book").c_str(), error)) << error.c_str();
    return ReadBytes(dir / "t.book");
}

// Lines with results, transposing into each other.
void Games(MoveTree& tree)
{
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5", WhiteWon);
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5 3. Bc4", Drawn);
    AddLine(tree, "1. d4 d5 2. c4", BlackWon);
}

}  // namespace

// A diff takes a tree from either state to the other, node for node: the saved bytes are
// those of the state, and the tree goes on as that state would (a line added afterwards gives
// the bytes it gives there, through the index rebuilt for it). Cases: games added to a book
// (new nodes and counters of old ones, as an import taken over), the reverse, a book replaced
// by a smaller unrelated one, the options alone, weights alone, and two equal trees.
TEST(TreeDiff, LeadsEitherWayNodeForNode)
{
    struct Case {
        const char* name;
        std::function<void(MoveTree&)> before;
        std::function<void(MoveTree&)> after;
    };
    auto games = [](MoveTree& t) { Games(t); };
    auto moreGames = [](MoveTree& t) {
        Games(t);
        AddLine(t, "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6", BlackWon);  // through the old nodes
        AddLine(t, "1. Nf3 Nc6 2. e4 e5 3. Bb5 Nf6", Drawn);   // the shared list grows
        AddLine(t, "1. c4 e5", WhiteWon);
    };
    const Case cases[] = {
        {"games added", games, moreGames},
        {"games taken away", moreGames, games},
        {"replaced by a smaller book", moreGames, [](MoveTree& t) { AddLine(t, "1. g3", Drawn); }},
        {"options", games,
         [&](MoveTree& t) {
             Games(t);
             t.options.pgnWin = 9;
             t.options.minRelWeight = 40;
         }},
        {"weights", games,
         [&](MoveTree& t) {
             Games(t);
             t.Node(2).manualWeight = 25;
             t.Node(t.NodeCount() - 1).manualWeight = -4;
         }},
        {"equal trees", games, games},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree before, after;
        c.before(before);
        c.after(after);
        const std::string beforeBytes = SavedBytes(before, dir);
        const std::string afterBytes = SavedBytes(after, dir);
        const TreeDiff diff(before, after);

        MoveTree tree;
        tree.Copy(after);
        ASSERT_TRUE(diff.ToBefore(tree));
        EXPECT_EQ(SavedBytes(tree, dir), beforeBytes);
        ASSERT_TRUE(diff.ToAfter(tree));
        EXPECT_EQ(SavedBytes(tree, dir), afterBytes);
        ASSERT_TRUE(diff.ToBefore(tree));
        EXPECT_EQ(SavedBytes(tree, dir), beforeBytes);

        // Both go on alike: a line through transposed positions, and one new from the start.
        for (const char* line : {"1. Nf3 Nc6 2. e4 e5 3. Bb5 Nge7", "1. b3 e5"}) {
            AddLine(before, line, WhiteWon);
            AddLine(tree, line, WhiteWon);
            EXPECT_EQ(SavedBytes(tree, dir), SavedBytes(before, dir)) << line;
        }
    }
}

// Each direction refuses a tree that does not hold the state it starts from.
TEST(TreeDiff, RefusesATreeOfAnotherCount)
{
    MoveTree before, after;
    Games(before);
    Games(after);
    AddLine(after, "1. c4 e5");
    const TreeDiff diff(before, after);
    EXPECT_EQ(diff.ExtraNodes(), 2u);
    MoveTree tree;
    tree.Copy(before);
    EXPECT_FALSE(diff.ToBefore(tree));
    EXPECT_EQ(tree.NodeCount(), before.NodeCount());
    ASSERT_TRUE(diff.ToAfter(tree));
    EXPECT_FALSE(diff.ToAfter(tree));
    EXPECT_EQ(tree.NodeCount(), after.NodeCount());
}
