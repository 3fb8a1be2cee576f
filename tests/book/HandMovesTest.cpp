/*
 * Checks how moves entered by hand join a book tree, either as a line of SAN tokens from the start
 * position or as a single move at a given position. Line tests run through a helper that records
 * each callback as a step, so the reported path, move and added flag are compared together with
 * the resulting nodes. Across both ways in, a new move takes the given weight, a known one keeps
 * its own, and a refused entry leaves the node count unchanged.
 */
#include "book/HandMoves.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chess/Move.h"
#include "core/TextError.h"
#include "tests/book/BookFixtures.h"

namespace {
struct Step {
    SearchPath item;
    std::string move;
    bool added;
    bool operator==(const Step&) const = default;
};

// Returns the callbacks in the order they arrived; the call's result and message go out through ok
// and error, so a caller can also check that a failure reported no step.
std::vector<Step> AddRecorded(MoveTree& tree, const std::vector<std::string>& sans, int weight,
                              bool& ok, String& error)
{
    std::vector<Step> steps;
    ok = AddSanLine(tree, sans, weight, error,
                    [&steps](const SearchPath& item, int move, bool added) {
                        steps.push_back({item, MoveText(move).c_str(), added});
                    });
    return steps;
}
} // namespace

TEST(HandMoves, LineAddsNewMovesWithTheWeightAndKeepsKnownOnes)
{
    MoveTree tree;
    const std::vector<int> known = AddLine(tree, "1. e4 e5");
    // 3 differs from both the default 0 and the 25 passed below, so an overwritten weight would be
    // noticed.
    tree.Node(known[0]).manualWeight = 3;

    bool ok = false;
    String error;
    const auto steps = AddRecorded(tree, {"1.", "e4", "e5", "2.", "Nf3"}, 25, ok, error);
    ASSERT_TRUE(ok) << error.c_str();
    ASSERT_EQ(tree.NodeCount(), 4);
    const int nf3 = tree.FirstChild(known[1]);
    // A path's first number counts the entries after it, which begin with the root, node 0: {3, 0,
    // e4, e5} has three. The tokens "1." and "2." produce no step.
    const std::vector<Step> expected = {
        {{2, 0, known[0]}, "e2e4", false},
        {{3, 0, known[0], known[1]}, "e7e5", false},
        {{4, 0, known[0], known[1], nf3}, "g1f3", true},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(tree.Node(known[0]).manualWeight, 3); // known: kept
    EXPECT_EQ(tree.Node(known[1]).manualWeight, 0);
    EXPECT_EQ(tree.Node(nf3).manualWeight, 25);
}

TEST(HandMoves, LineWithAMoveThatCannotBeReadAddsNothing)
{
    // The expected message is the SAN reader's own, read at the position where it fails.
    Position afterE4;
    afterE4.SetStart();
    afterE4.DoMove(afterE4.ReadSAN("e4"));
    std::string readerMessage;
    try {
        (void)afterE4.ReadSAN("e4");
    } catch (const TextError& e) {
        readerMessage = e.text;
    }
    // Without this, a reader that threw nothing would reduce the expected message to a bare "e4:
    // ".
    ASSERT_FALSE(readerMessage.empty());

    MoveTree tree;
    bool ok = true;
    String error;
    // The first e4 is readable and the second is not, yet not even the first is reported or added:
    // only the root remains.
    const auto steps = AddRecorded(tree, {"e4", "e4", "Nf3"}, 10, ok, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::string(error.c_str()), "e4: " + readerMessage);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(tree.NodeCount(), 1);
}

TEST(HandMoves, SingleMoveAtAPositionOutsideTheBookChangesNothing)
{
    MoveTree tree;
    AddLine(tree, "1. e4");
    Position position;
    position.SetStart();
    position.DoMove(position.ReadSAN("d4")); // not in the book
    // Starts as true, so the false below must have been set by the call.
    bool added = true;
    EXPECT_EQ(AddHandMove(tree, position, position.ReadSAN("d5"), 10, added), -1);
    EXPECT_FALSE(added);
    EXPECT_EQ(tree.NodeCount(), 2);

    // Where the position is known the move lands under its node, once.
    position.SetStart();
    const int first = AddHandMove(tree, position, position.ReadSAN("d4"), 7, added);
    EXPECT_TRUE(added);
    EXPECT_EQ(tree.FindChild(0, position.ReadSAN("d4")), first);
    // Repeating the move returns the same node and ignores the 99.
    EXPECT_EQ(AddHandMove(tree, position, position.ReadSAN("d4"), 99, added), first);
    EXPECT_FALSE(added);
    EXPECT_EQ(tree.Node(first).manualWeight, 7);
}
