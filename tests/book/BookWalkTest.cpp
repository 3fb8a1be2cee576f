#include "book/BookWalk.h"

#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "chess/Position.h"
#include "chess/SanText.h"
#include "tests/book/BookFixtures.h"

namespace {
std::uint64_t KeyOf(const Position& p)
{
    return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
}

// SAN of a line of plies moves from the start position, after the moves of prefix, in which
// no position comes twice; drawn with a fixed seed.
std::string FreshLine(const std::string& prefix, int plies, unsigned seed)
{
    Position position;
    position.SetStart();
    std::unordered_set<std::uint64_t> seen{KeyOf(position)};
    std::string line = prefix;
    MoveTree scratch;
    for (const int node : AddLine(scratch, prefix)) {
        position.DoMove(scratch.Node(node).move);
        seen.insert(KeyOf(position));
    }
    std::mt19937 rng(seed);
    for (int ply = 0; ply < plies; ++ply) {
        int moves[Position::MaxLegalMoves];
        const int count = position.LegalMoves(moves);
        std::vector<int> fresh;
        for (int i = 0; i < count; ++i) {
            Position next = position;
            next.DoMove(moves[i]);
            int replies[Position::MaxLegalMoves];
            if (!seen.count(KeyOf(next)) && next.LegalMoves(replies) > 0) fresh.push_back(moves[i]);
        }
        if (fresh.empty()) break;
        const int move = fresh[std::uniform_int_distribution<std::size_t>(0, fresh.size() - 1)(rng)];
        line += (line.empty() ? "" : " ") + SanText(position, move);
        position.DoMove(move);
        seen.insert(KeyOf(position));
    }
    return line;
}

// The first words of a line.
std::string Head(const std::string& line, int words)
{
    std::size_t at = 0;
    for (int i = 0; i < words && at != std::string::npos; ++i) at = line.find(' ', at + 1);
    return line.substr(0, at);
}

// SAN of the legal moves after a line, but for the move the longer line goes on with.
std::vector<std::string> OtherMoves(const std::string& line, const std::string& longer)
{
    MoveTree scratch;
    Position position;
    position.SetStart();
    for (const int node : AddLine(scratch, line)) position.DoMove(scratch.Node(node).move);
    const std::string next = Head(longer.substr(line.size() + 1), 1);
    int moves[Position::MaxLegalMoves];
    const int count = position.LegalMoves(moves);
    std::vector<std::string> others;
    for (int i = 0; i < count; ++i)
        if (SanText(position, moves[i]) != next) others.push_back(SanText(position, moves[i]));
    return others;
}

class NodeRecorder : public IBookWalker {
public:
    void Move(const WalkedMove& move) override { nodes.push_back(move.node); }
    void EndOfList() override {}
    std::vector<int> nodes;
};

// The moves the compressed book keeps, by the tree's own rule, in the walk's order.
void Kept(const MoveTree& tree, int first, bool white, std::vector<int>& out)
{
    for (int n = first; n != -1; n = tree.NextSibling(n)) {
        if (!tree.IsIncluded(n, white)) continue;
        out.push_back(n);
        if (tree.Node(n).owner) Kept(tree, tree.FirstChild(n), !white, out);
    }
}

// Long lines of moves of weight 0 are looked through once and remembered: what the walk
// keeps must stay what MoveTree::IsIncluded keeps, move for move.
TEST(BookWalk, KeptMovesOfLongWeightlessLinesAreThoseOfTheRule)
{
    const std::string line = FreshLine("", 150, 7);
    const std::string other = FreshLine("d4", 120, 8);
    const std::string transposed = FreshLine("Nf3 Nf6 c4", 100, 9);
    const std::string halfway = Head(line, 70);
    const std::vector<std::string> branches = OtherMoves(halfway, line);
    ASSERT_GE(branches.size(), 2u);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> lines;  // a line, the weight of its last move
        std::size_t kept;                                 // worked out from the lines
    };
    const Case cases[] = {
        {"a weight at the end keeps the whole line", {{line, 5}}, 150},
        {"no weight keeps nothing of it", {{line, 0}, {"e4", 3}}, 1},
        {"a weighted side line halfway keeps the way to it",
         {{line, 0}, {halfway + " " + branches[0], 4}, {halfway + " " + branches[1], 0}},
         71},
        {"a second root move's long line", {{line, 0}, {other, 2}}, 121},
        {"a transposition into a weighted long line",
         {{transposed, 6}, {"c4 Nf6 Nf3", 0}},
         100 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        for (const auto& [moves, weight] : c.lines) AddWeighted(tree, moves, weight);
        std::vector<int> expected;
        Kept(tree, tree.FirstChild(0), true, expected);
        NodeRecorder walked;
        WalkBook(tree, WalkedMoves::Kept, 0, walked);
        EXPECT_EQ(walked.nodes, expected);
        EXPECT_EQ(walked.nodes.size(), c.kept);
    }
}
}  // namespace
