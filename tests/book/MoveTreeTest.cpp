#include "book/MoveTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "book/BlockSupply.h"
#include "book/Parallel.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/RandomLines.h"

namespace {

Position Start()
{
    Position p;
    p.SetStart();
    return p;
}

Position After(const std::string& moves)
{
    Position p = Start();
    std::istringstream words(moves);
    for (std::string san; words >> san;)
        if (san.back() != '.') p.DoMove(p.ReadSAN(san.c_str()));
    return p;
}

// The tree operations exactly as the book defines them: a multiset of position keys, and
// depth-first walks of the whole tree to find the owner of a position and to hand a new
// first child to every node holding a position. Slow, and kept here only as the reference
// the indexed tree must agree with.
class WalkingTree {
public:
    WalkingTree() { Clear(); }

    void Clear()
    {
        nodes.assign(1, MoveNode{});
        nodes[0].owner = true;
        keys.clear();
    }

    void Rebuild()
    {
        keys.clear();
        Position work = Start();
        std::function<void(int)> walk = [&](int node) {
            int oldCastling = work.castling, oldEp = work.epFile;
            if (node != 0) {
                work.DoMove(nodes[node].move);
                ++keys[Key(work)];
            }
            if (node == 0 || nodes[node].owner)
                for (int c = nodes[node].firstChild; c != -1; c = nodes[c].nextSibling) walk(c);
            if (node != 0) work.UndoMove(nodes[node].move, oldCastling, oldEp);
        };
        walk(0);
    }

    int FindChild(int node, int move) const
    {
        for (int c = nodes[node].firstChild; c != -1; c = nodes[c].nextSibling)
            if (nodes[c].move == move) return c;
        return -1;
    }

    int FindNode(const Position& target)
    {
        if (target.SamePosition(Start())) return 0;
        if (keys.find(Key(target)) == keys.end()) return -1;
        Position work = Start();
        return Search(0, work, work.CountDifferences(target), target);
    }

    int AddChild(int move, const Position& position, int parent)
    {
        int found = FindChild(parent, move);
        if (found != -1) return found;
        const int n = static_cast<int>(nodes.size());
        nodes.emplace_back();
        nodes[n].move = move;
        Position after = position;
        after.DoMove(move);
        const int holder = FindNode(after);
        ++keys[Key(after)];
        if (holder == -1)
            nodes[n].owner = true;
        else
            nodes[n].firstChild = nodes[holder].firstChild;
        if (nodes[parent].firstChild != -1) {
            int last = nodes[parent].firstChild;
            while (nodes[last].nextSibling != -1) last = nodes[last].nextSibling;
            nodes[last].nextSibling = n;
        } else if (keys[Key(position)] == 1) {
            nodes[parent].firstChild = n;
        } else {
            Position work = Start();
            Link(0, work, work.CountDifferences(position), position, n);
        }
        return n;
    }

    std::vector<MoveNode> nodes;

private:
    static std::uint64_t Key(const Position& p)
    {
        return (std::uint64_t{p.KeyHigh()} << 32) | p.KeyLow();
    }
    static bool Matches(const Position& work, int differences, const Position& target)
    {
        return differences == 0 && work.whiteToMove == target.whiteToMove &&
               work.castling == target.castling && work.epFile == target.epFile;
    }

    int Search(int node, Position& work, int differences, const Position& target)
    {
        int oldCastling = work.castling, oldEp = work.epFile;
        if (node != 0) {
            if (!nodes[node].owner) return -1;
            differences += work.DifferenceChange(nodes[node].move, target);
            work.DoMove(nodes[node].move);
        }
        int result = -1;
        if (Matches(work, differences, target)) {
            result = node;
        } else if (work.PawnsCanReach(target)) {
            for (int c = nodes[node].firstChild; c != -1 && result == -1; c = nodes[c].nextSibling)
                result = Search(c, work, differences, target);
        }
        if (node != 0) work.UndoMove(nodes[node].move, oldCastling, oldEp);
        return result;
    }

    void Link(int node, Position& work, int differences, const Position& target, int n)
    {
        int oldCastling = work.castling, oldEp = work.epFile;
        if (node != 0) {
            differences += work.DifferenceChange(nodes[node].move, target);
            work.DoMove(nodes[node].move);
        }
        if (Matches(work, differences, target)) {
            if (nodes[node].firstChild == -1) nodes[node].firstChild = n;
        } else if ((node == 0 || nodes[node].owner) && work.PawnsCanReach(target)) {
            for (int c = nodes[node].firstChild; c != -1; c = nodes[c].nextSibling)
                if (c != n) Link(c, work, differences, target, n);
        }
        if (node != 0) work.UndoMove(nodes[node].move, oldCastling, oldEp);
    }

    std::map<std::uint64_t, int> keys;
};

void ExpectSameNodes(const WalkingTree& reference, const MoveTree& tree)
{
    ASSERT_EQ(static_cast<int>(reference.nodes.size()), tree.NodeCount());
    for (int i = 0; i < tree.NodeCount(); ++i) {
        const MoveNode& a = reference.nodes[i];
        const MoveNode& b = tree.Node(i);
        ASSERT_EQ(std::make_tuple(a.move, a.owner, a.firstChild, a.nextSibling),
                  std::make_tuple(b.move, b.owner, b.firstChild, b.nextSibling))
            << "node " << i;
    }
}

// Adds a line of packed moves to both trees the way the import does and compares every
// node index handed out, and every owner found for the positions passed. The indexed tree
// is given the line's keys ahead, as the import gives them, and the moves go in by turns
// through AddLegalChild with the keys alone (as the import adds the moves it read; the lines'
// moves are legal), through AddChild and through AddLegalChild with the position. The knight
// lines come back to the start position at a move that goes in by its keys.
void AddToBoth(WalkingTree& reference, MoveTree& tree, const std::vector<int>& line)
{
    Position position = Start();
    std::vector<NodeKey> keys;
    for (int move : line) {
        position.DoMove(move);
        keys.push_back(NodeKeyOf(position));
    }
    position = Start();
    int a = 0, b = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int move = line[i];
        tree.PrefetchLine(keys.data(), static_cast<int>(keys.size()), static_cast<int>(i));
        ASSERT_EQ(reference.FindNode(position), tree.FindNode(position));
        int ca = reference.FindChild(a, move);
        if (ca == -1) ca = reference.AddChild(move, position, a);
        int cb = tree.FindChild(b, move);
        if (cb == -1) {
            if (i % 3 == 0)
                cb = tree.AddLegalChild(move, i == 0 ? StartNodeKey() : keys[i - 1], keys[i], b);
            else if (i % 3 == 1)
                cb = tree.AddChild(move, position, b);
            else
                cb = tree.AddLegalChild(move, position, b);
        }
        ASSERT_EQ(ca, cb);
        a = ca;
        b = cb;
        position.DoMove(move);
    }
}

std::vector<int> Packed(const std::string& moves)
{
    std::vector<int> line;
    Position p = Start();
    std::istringstream words(moves);
    for (std::string san; words >> san;) {
        if (san.back() == '.') continue;
        line.push_back(p.ReadSAN(san.c_str()));
        p.DoMove(line.back());
    }
    return line;
}

}  // namespace

TEST(MoveTree, NewTreeHoldsTheRootAlone)
{
    MoveTree tree;
    EXPECT_EQ(tree.NodeCount(), 1);
    EXPECT_TRUE(tree.Node(0).owner);
    EXPECT_EQ(tree.FirstChild(0), -1);
    EXPECT_EQ(tree.FindNode(Start()), 0);
    EXPECT_EQ(tree.FindNode(After("1. e4")), -1);
}

// Both move orders reach the position after 2... Nc6 / 2... e5; the later node shares the
// list of the first, and 3. Bb5 added through either exists once and is found from both.
TEST(MoveTree, TranspositionSharesOneChildList)
{
    for (bool throughSecond : {false, true}) {
        SCOPED_TRACE(throughSecond ? "Bb5 added through the transposition" : "through the owner");
        MoveTree tree;
        const auto first = AddLine(tree, "1. e4 e5 2. Nf3 Nc6");
        const auto second = AddLine(tree, "1. Nf3 Nc6 2. e4 e5");
        const int owner = first.back(), transposed = second.back();
        EXPECT_TRUE(tree.Node(owner).owner);
        EXPECT_FALSE(tree.Node(transposed).owner);
        EXPECT_EQ(tree.FirstChild(transposed), tree.FirstChild(owner));
        EXPECT_EQ(tree.FindNode(After("1. Nf3 Nc6 2. e4 e5")), owner);

        const int count = tree.NodeCount();
        const int bb5 = AddLine(tree, throughSecond ? "1. Nf3 Nc6 2. e4 e5 3. Bb5"
                                                    : "1. e4 e5 2. Nf3 Nc6 3. Bb5")
                            .back();
        EXPECT_EQ(tree.NodeCount(), count + 1);
        EXPECT_EQ(tree.FirstChild(owner), bb5);
        EXPECT_EQ(tree.FirstChild(transposed), bb5);
        EXPECT_EQ(AddLine(tree, throughSecond ? "1. e4 e5 2. Nf3 Nc6 3. Bb5"
                                              : "1. Nf3 Nc6 2. e4 e5 3. Bb5")
                      .back(),
                  bb5);
        EXPECT_EQ(tree.NodeCount(), count + 1);
    }
}

// Knights out and back reach the start position again: that node is a transposition of the
// root and shares the root's list, so the line continues through existing nodes.
TEST(MoveTree, RepetitionOfTheStartSharesTheRootList)
{
    MoveTree tree;
    const auto line = AddLine(tree, "1. Nf3 Nf6 2. Ng1 Ng8");
    EXPECT_FALSE(tree.Node(line[3]).owner);
    EXPECT_EQ(tree.FirstChild(line[3]), tree.FirstChild(0));
    const int count = tree.NodeCount();
    const auto again = AddLine(tree, "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3");
    EXPECT_EQ(again[4], line[0]);
    EXPECT_EQ(tree.NodeCount(), count);
}

TEST(MoveTree, AddingKnownOrUnplaceableMovesChangesNothing)
{
    MoveTree tree;
    const auto line = AddLine(tree, "1. e4 e5");
    const int count = tree.NodeCount();
    EXPECT_EQ(tree.AddChild(Start().ReadSAN("e4"), Start(), 0), line[0]);
    EXPECT_EQ(tree.AddMove(Start().ReadSAN("e4"), Start()), line[0]);
    const Position unknown = After("1. d4");
    EXPECT_EQ(tree.AddMove(unknown.ReadSAN("d5"), unknown), -1);
    EXPECT_FALSE(tree.HasMove(unknown.ReadSAN("d5"), unknown));
    EXPECT_EQ(tree.NodeCount(), count);

    const Position afterE4 = After("1. e4");
    const int d5 = tree.AddMove(afterE4.ReadSAN("d5"), afterE4);
    EXPECT_EQ(d5, count);
    EXPECT_EQ(tree.NextSibling(line[1]), d5);  // appended after e5, in adding order
    EXPECT_EQ(tree.FindMove(afterE4.ReadSAN("d5"), afterE4), d5);
}

// Castling rights and the en-passant file are part of a position: the same board reached
// with the kings walked back is a different position.
TEST(MoveTree, SameBoardWithOtherRightsIsAnotherPosition)
{
    MoveTree tree;
    const auto plain = AddLine(tree, "1. e4 e5 2. Nf3 Nf6 3. Ng1 Ng8");
    const auto walked = AddLine(tree, "1. e4 e5 2. Ke2 Ke7 3. Ke1 Ke8");
    EXPECT_EQ(tree.FindNode(After("1. e4 e5 2. Nf3 Nf6 3. Ng1 Ng8")), plain[1]);
    EXPECT_FALSE(tree.Node(plain.back()).owner);
    EXPECT_TRUE(tree.Node(walked.back()).owner);
    EXPECT_EQ(tree.FindNode(After("1. e4 e5 2. Ke2 Ke7 3. Ke1 Ke8")), walked.back());
}

// The index chains positions by one word of their key; the other word tells apart positions
// that share it. These two lines end in different positions whose index words are equal (a
// pair found by a search of all 5-ply lines): each must stay an owner of its own, in a tree
// built line by line and in its copy, whose index is rebuilt from the walk.
TEST(MoveTree, PositionsSharingTheIndexWordStayApart)
{
    const char* const lines[2] = {"1. Na3 b6 2. c3 Nh6 3. Nc2", "1. Nc3 b5 2. b4 Ba6 3. Na4"};
    const Position ends[2] = {After(lines[0]), After(lines[1])};
    ASSERT_EQ(ends[0].KeyHigh(), ends[1].KeyHigh()) << "the key tables changed: find a new pair";
    ASSERT_FALSE(ends[0].SamePosition(ends[1]));
    for (int first : {0, 1}) {
        SCOPED_TRACE(lines[first]);
        MoveTree tree;
        WalkingTree reference;
        for (int k : {first, 1 - first}) AddToBoth(reference, tree, Packed(lines[k]));
        // Both continue, each in its own list.
        for (int k : {0, 1}) AddToBoth(reference, tree, Packed(std::string(lines[k]) + " e6"));
        ExpectSameNodes(reference, tree);
        int end[2];
        for (int k : {0, 1}) {
            end[k] = 0;
            for (int move : Packed(lines[k])) end[k] = tree.FindChild(end[k], move);
        }
        MoveTree copy;
        copy.Copy(tree);
        for (int k : {0, 1}) {
            EXPECT_TRUE(tree.Node(end[k]).owner);
            EXPECT_NE(end[k], end[1 - k]);
            EXPECT_EQ(copy.FindNode(ends[k]), end[k]);
            EXPECT_EQ(tree.FindChild(end[k], ends[k].ReadSAN("e6")), tree.FirstChild(end[k]));
        }
        EXPECT_NE(tree.FirstChild(end[0]), tree.FirstChild(end[1]));
    }
}

TEST(MoveTree, CopyRebuildsTheIndexOnFirstUse)
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6");
    MoveTree copy;
    copy.Copy(tree);
    copy.Copy(copy);  // copying itself changes nothing
    EXPECT_EQ(copy.NodeCount(), tree.NodeCount());
    const Position p = After("1. e4 e5 2. Nf3");
    EXPECT_TRUE(copy.HasMove(p.ReadSAN("Nc6"), p));
    // a transposition added to the copy finds the owner through the rebuilt index
    const auto second = AddLine(copy, "1. Nf3 Nc6 2. e4 e5");
    EXPECT_FALSE(copy.Node(second.back()).owner);
    EXPECT_EQ(tree.NodeCount(), 5);  // the original is untouched
}

// The indexed tree against the walks, line by line. Narrow draws give many transpositions
// and repetitions; halfway through, the indexed tree is copied (its index and path links
// rebuilt from scratch) and building goes on in the copy.
TEST(MoveTreeWalks, IndexedTreeMatchesTheWalksOnRandomLines)
{
    struct Case {
        std::uint32_t seed;
        int narrow;
        int lines;
        int plies;
    };
    // The last case grows the node array over several blocks, in the copy as well.
    const Case cases[] = {{1, 2, 60, 12}, {2, 3, 80, 14}, {3, 4, 60, 16}, {4, 0, 30, 30},
                          {5, 0, 240, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " narrow " + std::to_string(c.narrow));
        RandomLines lines(c.seed, c.narrow);
        WalkingTree reference;
        MoveTree built;
        // Lines of varying length, so that transpositions meet leaves and get lists later.
        auto length = [&c](int i) { return c.plies - i % (c.plies / 2); };
        for (int i = 0; i < c.lines / 2; ++i) AddToBoth(reference, built, lines.Line(length(i)));
        ExpectSameNodes(reference, built);
        MoveTree tree;
        tree.Copy(built);
        for (int i = c.lines / 2; i < c.lines; ++i)
            AddToBoth(reference, tree, lines.Line(length(i)));
        ExpectSameNodes(reference, tree);
        if (c.lines > 200) {
            EXPECT_GT(tree.NodeCount(), static_cast<int>(BlockArray<MoveNode>::BlockSize));
        }
        int transpositions = 0;
        for (int i = 0; i < tree.NodeCount(); ++i) transpositions += tree.Node(i).owner ? 0 : 1;
        if (c.narrow > 0) {
            EXPECT_GT(transpositions, 0) << "the lines should transpose";
        }
        if (HasFatalFailure()) return;
    }
}

TEST(MoveTreeWalks, IndexedTreeMatchesTheWalksOnRealLines)
{
    const char* games[] = {
        "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7",
        "1. c4 e6 2. Nc3 d5 3. d4 Nf6 4. Bg5 Be7 5. e3",
        "1. Nf3 d5 2. d4 Nf6 3. c4 e6 4. Nc3 Be7 5. Bg5 O-O",
        "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6",
        "1. Nf3 c5 2. e4 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Be2",
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7",
        "1. Nf3 Nc6 2. e4 e5 3. Bb5 Nf6 4. O-O a6 5. Ba4 Be7",
        "1. e4 Nf6 2. e5 d5 3. exd6 exd6 4. d4 d5",
        "1. e4 Nf6 2. e5 Nd5 3. d4 d6 4. Nf3 Bg4",
        "1. Nf3 Nf6 2. Ng1 Ng8 3. e4 e5 4. Nf3 Nf6 5. Ng1 Ng8",
        "1. e4 e5 2. Ke2 Ke7 3. Ke1 Ke8 4. Nf3",
        "1. d4 Nf6 2. c4 e6 3. Nf3 d5 4. Nc3 Be7 5. Bg5",
        "1. d4 d5 2. Nf3 Nf6 3. c4 e6 4. Nc3 Be7",
    };
    WalkingTree reference;
    MoveTree tree;
    for (const char* game : games) {
        SCOPED_TRACE(game);
        AddToBoth(reference, tree, Packed(game));
        if (HasFatalFailure()) return;
    }
    ExpectSameNodes(reference, tree);
}

// The walk of several lines ahead only hints memory: it leaves the tree as it was (nodes,
// index, work counts), and a tree built with it before every group of lines is the tree built
// without it, node for node. The groups hold empty lines, lines wholly in the tree already,
// lines that leave it at once or deep down, lines that a line before them in the same group
// extends (so the walk ran on a tree older than the one they go into), more lines than one
// walk takes, and trees before and after a copy (an index that is linked on first use).
TEST(MoveTreeWalks, WalkingLinesAheadChangesNothing)
{
    struct Line {
        std::vector<int> moves;
        std::vector<NodeKey> keys;
    };
    auto withKeys = [](std::vector<int> moves) {
        Line line{std::move(moves), {}};
        Position p = Start();
        for (int move : line.moves) {
            p.DoMove(move);
            line.keys.push_back(NodeKeyOf(p));
        }
        return line;
    };
    auto add = [](MoveTree& tree, const Line& line) {
        int node = 0;
        for (std::size_t i = 0; i < line.moves.size(); ++i) {
            const int move = line.moves[i];
            int child = tree.FindChild(node, move);
            if (child == -1)
                child = tree.AddLegalChild(move, i == 0 ? StartNodeKey() : line.keys[i - 1],
                                           line.keys[i], node);
            ++tree.Node(child).whiteWins;
            node = child;
        }
    };
    auto expectSame = [](const MoveTree& a, const MoveTree& b) {
        ASSERT_EQ(a.NodeCount(), b.NodeCount());
        for (int i = 0; i < a.NodeCount(); ++i) {
            const MoveNode& x = a.Node(i);
            const MoveNode& y = b.Node(i);
            ASSERT_EQ(std::make_tuple(x.move, x.owner, x.firstChild, x.nextSibling, x.whiteWins),
                      std::make_tuple(y.move, y.owner, y.firstChild, y.nextSibling, y.whiteWins))
                << "node " << i;
        }
    };
    struct Case {
        std::uint32_t seed;
        int narrow;
        int group;
    };
    const Case cases[] = {{11, 2, 8}, {12, 3, 5}, {13, 0, 16}, {14, 4, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " group " + std::to_string(c.group));
        RandomLines random(c.seed, c.narrow);
        std::vector<Line> lines;
        for (int i = 0; i < 120; ++i) {
            if (i % 17 == 5) {
                lines.push_back(withKeys({})); // an empty line
            } else if (i % 7 == 3) {
                lines.push_back(lines[static_cast<std::size_t>(i / 2)]); // in the tree, or soon
            } else if (i % 7 == 4) {
                // The line before it, one move longer: it extends what the group adds.
                std::vector<int> longer = lines.back().moves;
                Position p = Start();
                for (int move : longer) p.DoMove(move);
                const std::vector<int> next = LegalMoves(p);
                if (!next.empty()) longer.push_back(next[next.size() / 2]);
                lines.push_back(withKeys(longer));
            } else {
                lines.push_back(withKeys(random.Line(6 + i % 25)));
            }
        }
        MoveTree plain, walked;
        for (std::size_t first = 0; first < lines.size();
             first += static_cast<std::size_t>(c.group)) {
            const std::size_t end =
                std::min(lines.size(), first + static_cast<std::size_t>(c.group));
            if (first == lines.size() / 2) {
                // Halfway, both go on in copies, whose index is linked again on first use.
                MoveTree copy;
                copy.Copy(plain);
                plain.Copy(copy);
                copy.Copy(walked);
                walked.Copy(copy);
            }
            std::vector<MoveTree::LineAhead> ahead;
            for (std::size_t i = first; i < end; ++i)
                ahead.push_back({lines[i].moves.data(), lines[i].keys.data(),
                                 static_cast<int>(lines[i].moves.size())});
            MoveTree before;
            before.Copy(walked);
            const TreeWork work = walked.Work();
            walked.WarmLines(ahead.data(), static_cast<int>(ahead.size()));
            expectSame(before, walked);
            EXPECT_EQ(walked.Work().nodes, work.nodes);
            EXPECT_EQ(walked.Work().entries, work.entries);
            for (std::size_t i = first; i < end; ++i) {
                add(plain, lines[i]);
                add(walked, lines[i]);
            }
            expectSame(plain, walked);
            if (HasFatalFailure()) return;
        }
        // The same owners are found for every position of every line.
        for (const Line& line : lines)
            for (const NodeKey& key : line.keys) ASSERT_EQ(plain.FindNode(key), walked.FindNode(key));
        int transpositions = 0;
        for (int i = 0; i < walked.NodeCount(); ++i) transpositions += walked.Node(i).owner ? 0 : 1;
        if (c.narrow > 0) {
            EXPECT_GT(transpositions, 0) << "the lines should transpose";
        }
    }
}

// Taking back the newest node leaves the tree as it was before the node came: the saved file
// byte for byte, and every lookup. Then adding the move again gives the node the same index
// and the same file as the first time. Cases: a move at the end of a list, the first move of
// a position's list (and of the root's), the first move of a list that two nodes of a
// transposed position share (both had it), a node whose position is held already (a
// transposition sharing its owner's list), and a move from a repetition of the start, which
// goes into the root's list; each on a tree just built and on a copy (index rebuilt on use).
TEST(MoveTree, TakingBackTheNewestChildRestoresTheTree)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string added;  // its last move is new to the tree
    };
    const Case cases[] = {
        {"end of a list", {"1. e4 e5", "1. d4"}, "1. e4 c5"},
        {"first of a list", {"1. e4 e5", "1. d4"}, "1. e4 e5 2. Nf3"},
        {"first of the root's list", {}, "1. e4"},
        {"first of a list two nodes share",
         {"1. e4 e5 2. Nf3 Nc6", "1. Nf3 Nc6 2. e4 e5"},
         "1. Nf3 Nc6 2. e4 e5 3. Bb5"},
        {"a transposition of a held position",
         {"1. e4 e5 2. Nf3 Nc6 3. Bb5", "1. Nf3 Nc6 2. e4"},
         "1. Nf3 Nc6 2. e4 e5"},
        {"from a repetition of the start", {"1. Nf3 Nf6 2. Ng1 Ng8", "1. e4"}, "1. Nf3 Nf6 2. Ng1 Ng8 3. d4"},
    };
    ScratchDir dir;
    auto bytes = [&dir](const MoveTree& tree) {
        String error;
        EXPECT_TRUE(tree.Save((dir / "t.book").c_str(), error)) << error.c_str();
        return ReadBytes(dir / "t.book");
    };
    for (const Case& c : cases) {
        for (bool copied : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copied ? ", on a copy" : ""));
            MoveTree built;
            for (const std::string& line : c.lines) AddLine(built, line);
            MoveTree tree;
            tree.Copy(built);
            MoveTree& t = copied ? tree : built;
            const std::string before = bytes(t);
            std::vector<std::string> positions = c.lines;
            positions.push_back(c.added);
            std::vector<int> owners;
            std::vector<Position> places;
            for (const std::string& line : positions) {
                std::istringstream words(line);
                std::string prefix;
                for (std::string san; words >> san;) {
                    prefix += " " + san;
                    if (san.back() != '.') places.push_back(After(prefix));
                }
            }
            for (const Position& p : places) owners.push_back(t.FindNode(p));

            const auto nodes = AddLine(t, c.added);
            const int added = nodes.back();
            const int parent = nodes.size() > 1 ? nodes[nodes.size() - 2] : 0;
            ASSERT_EQ(added, t.NodeCount() - 1) << "the last move should be new";
            const std::string with = bytes(t);
            EXPECT_FALSE(t.TakeBackChild(added, nodes.size() > 2 ? nodes[nodes.size() - 3] : -1));
            EXPECT_FALSE(t.TakeBackChild(parent, 0));  // not the newest
            EXPECT_EQ(bytes(t), with);
            ASSERT_TRUE(t.TakeBackChild(added, parent));
            EXPECT_EQ(bytes(t), before);
            for (std::size_t i = 0; i < places.size(); ++i)
                EXPECT_EQ(t.FindNode(places[i]), owners[i]) << "position " << i;
            EXPECT_EQ(AddLine(t, c.added).back(), added);
            EXPECT_EQ(bytes(t), with);
        }
    }
}

// Random lines against the walks, as above, with a move added and taken back again before
// many lines: the index must forget each such node at every stage of its growth, so that the
// tree goes on exactly as one that never had them.
TEST(MoveTreeWalks, NodesTakenBackLeaveNoTrace)
{
    for (const std::uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomLines lines(seed, static_cast<int>(seed % 3) + 2);
        RandomLines strays(seed + 100, 0);
        WalkingTree reference;
        MoveTree tree;
        int takenBack = 0;
        for (int i = 0; i < 300; ++i) {
            if (i % 3 != 0) {
                // The first move of a stray line that the tree lacks goes in and out again.
                const std::vector<int> stray = strays.Line(4 + i % 20);
                Position position = Start();
                int node = 0;
                for (int move : stray) {
                    const int child = tree.FindChild(node, move);
                    if (child == -1) {
                        const int added = tree.AddChild(move, position, node);
                        ASSERT_EQ(added, tree.NodeCount() - 1);
                        ASSERT_TRUE(tree.TakeBackChild(added, node));
                        ++takenBack;
                        break;
                    }
                    position.DoMove(move);
                    node = child;
                }
            }
            AddToBoth(reference, tree, lines.Line(8 + i % 24));
            if (HasFatalFailure()) return;
        }
        ExpectSameNodes(reference, tree);
        EXPECT_GT(takenBack, 150);
        // The index's first growth moves its entries from 2048 of them on.
        EXPECT_GT(tree.NodeCount(), 2500);
    }
}

// Normally a position has one owner. A tree that holds two (here made by hand; a damaged
// book can hold such a pair) must still answer what the walk answers: the owner met first
// depth first, whatever order the index keeps its entries in.
TEST(MoveTreeWalks, OfTwoOwnersTheWalkMeetsTheFirst)
{
    struct Case {
        const char* prefix;  // fixes the order of the root's children
        const char* ownerLine;
        const char* otherLine;  // its last node is made a second owner
        bool otherIsMetFirst;
    };
    const Case cases[] = {
        {"", "1. e4 e5 2. Nf3", "1. Nf3 e5 2. e4", false},
        {"1. e4 d5", "1. Nf3 e5 2. e4", "1. e4 e5 2. Nf3", true},  // made later, met first
    };
    for (const Case& c : cases) {
        for (bool rebuilt : {false, true}) {
            SCOPED_TRACE(std::string(c.otherLine) + (rebuilt ? ", index rebuilt" : ""));
            MoveTree built;
            AddLine(built, c.prefix);
            const int owner = AddLine(built, c.ownerLine).back();
            const int other = AddLine(built, c.otherLine).back();
            ASSERT_FALSE(built.Node(other).owner);
            built.Node(other).owner = true;
            MoveTree copy;
            copy.Copy(built);
            MoveTree& tree = rebuilt ? copy : built;

            WalkingTree reference;
            reference.nodes.assign(tree.NodeCount(), MoveNode{});
            for (int i = 0; i < tree.NodeCount(); ++i) reference.nodes[i] = tree.Node(i);
            reference.Rebuild();
            const Position p = After(c.ownerLine);
            const int expected = c.otherIsMetFirst ? other : owner;
            EXPECT_EQ(reference.FindNode(p), expected);
            EXPECT_EQ(tree.FindNode(p), expected);
        }
    }
}

// The block array against std::vector, which it replaces, through sequences that cross block
// boundaries: growing one by one and in jumps, shrinking (blocks given back) and growing
// again (new elements take the fill, not what the freed blocks held), growing without
// writing (the caller writes the new elements) and copying onto arrays of other sizes.
TEST(BlockArray, BehavesLikeAVectorAcrossBlocks)
{
    constexpr std::size_t B = BlockArray<int>::BlockSize;
    enum Op { Push, Resize, Assign, CopyOnto, Unwritten };
    struct Step {
        Op op;
        std::size_t n;
        int value;
    };
    const std::vector<std::vector<Step>> cases = {
        {{Push, B + 1, 1}},
        {{Resize, 3 * B, 7}, {Resize, B - 1, 0}, {Resize, 2 * B + 5, 9}, {Push, 3, 4}},
        {{Push, 2 * B, 2}, {Assign, B, 5}, {Push, B + 2, 6}},
        {{Resize, 0, 0}, {Push, 1, 3}, {Resize, 0, 0}, {Resize, B, 8}},
        {{Push, B + 3, 1}, {CopyOnto, 3 * B, 0}, {Push, 5, 2}},  // onto a larger array
        {{Push, 3 * B + 7, 1}, {CopyOnto, 2, 0}, {Push, B, 3}},  // onto a smaller one
        {{Push, 5, 1}, {Unwritten, 3 * B + 2, 4}, {Resize, B, 0}, {Unwritten, 2 * B, 5}},
        {{Unwritten, B / 2, 3}, {Push, B, 2}, {Unwritten, 3 * B + 1, 6}},
        // past sixteen blocks, where new blocks are full-size (and come from a supply)
        {{Push, 20 * B + 3, 1}, {Resize, 17 * B + 1, 0}, {Push, 3 * B, 2}, {CopyOnto, B, 0},
         {Push, 2 * B, 3}},
    };
    for (std::size_t run = 0; run < 2 * cases.size(); ++run) {
        const std::size_t c = run / 2;
        const bool supplied = run % 2 == 1;
        SCOPED_TRACE("case " + std::to_string(c) + (supplied ? ", with a supply" : ""));
        BlockSupply supply(B * sizeof(int), alignof(int));
        BlockArray<int> array;
        if (supplied) array.SetSupply(&supply);
        std::vector<int> expected;
        int counter = 0;  // distinct values, so that a misplaced element shows
        for (const Step& step : cases[c]) {
            switch (step.op) {
            case Push:
                for (std::size_t i = 0; i < step.n; ++i) {
                    array.PushBack(step.value * 100000 + counter);
                    expected.push_back(step.value * 100000 + counter++);
                }
                break;
            case Resize:
                array.Resize(step.n, step.value);
                expected.resize(step.n, step.value);
                break;
            case Assign:
                array.Assign(step.n, step.value);
                expected.assign(step.n, step.value);
                break;
            case Unwritten: {
                // elements from the old size on are the caller's to write
                const std::size_t old = expected.size();
                expected.resize(step.n);
                array.ResizeUnwritten(step.n);
                for (std::size_t i = old; i < step.n; ++i)
                    array[i] = expected[i] = step.value * 100000 + counter++;
                break;
            }
            case CopyOnto: {
                BlockArray<int> target;
                target.Resize(step.n, -1);
                target = array;
                array.Clear();  // the copy owns its own blocks
                array = std::move(target);
                break;
            }
            }
            ASSERT_EQ(array.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(array[i], expected[i]) << "element " << i;
            // Spare room, beside a few words of block table: a last block starts at its
            // smallest size or at a sixteenth to an eighth of what is held, and doubles when full.
            const std::size_t used = expected.size() % B;
            const std::size_t spare =
                std::max({used, BlockArray<int>::MinLastBlock, expected.size() / 8});
            EXPECT_LE(array.Bytes() / sizeof(int), expected.size() + spare + 64);
        }
    }
}

// A supply's blocks are taken for new full-size blocks only, by the array it is set on (not
// by a copy), when their size fits, and until it is unset.
TEST(BlockArray, TakesFullBlocksFromItsSupply)
{
    constexpr std::size_t B = BlockArray<int>::BlockSize;
    BlockSupply supply(B * sizeof(int), alignof(int));
    BlockSupply otherSize(2 * B * sizeof(int), alignof(int));
    BlockArray<int> array, plain, mismatched;
    array.SetSupply(&supply);
    mismatched.SetSupply(&otherSize);
    constexpr std::size_t blocks = 40;
    for (std::size_t i = 0; i < blocks * B; ++i) {
        if (i % B == 0) {
            ASSERT_TRUE(supply.WaitReady());
        }
        for (BlockArray<int>* a : {&array, &plain, &mismatched}) a->PushBack(static_cast<int>(i));
    }
    // From the seventeenth block on at least, new blocks start full-size.
    EXPECT_GE(supply.Taken(), blocks - 17);
    EXPECT_EQ(otherSize.Taken(), 0u);
    EXPECT_EQ(array.Bytes(), plain.Bytes());
    for (std::size_t i = 0; i < blocks * B; ++i) ASSERT_EQ(array[i], static_cast<int>(i));

    const std::size_t taken = supply.Taken();
    BlockArray<int> copy = array;
    for (std::size_t i = 0; i < 2 * B; ++i) copy.PushBack(1);
    array.SetSupply(nullptr);
    for (std::size_t i = 0; i < 2 * B; ++i) array.PushBack(2);
    EXPECT_EQ(supply.Taken(), taken);
    EXPECT_EQ(array[blocks * B - 1], static_cast<int>(blocks * B - 1));
    EXPECT_EQ(array[blocks * B], 2);
}

// Work spread over threads is all done, and a failure of one share (running out of memory in
// a loader's thread, say) reaches the caller once every thread has ended, instead of ending
// the process.
TEST(RunWorkers, EveryShareRunsAndAFailureReachesTheCaller)
{
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::vector<std::atomic<int>> ran(static_cast<std::size_t>(workers));
        RunWorkers(workers, [&](int t) { ++ran[static_cast<std::size_t>(t)]; });
        for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
        for (std::atomic<int>& r : ran) r = 0;
        EXPECT_THROW(RunWorkers(workers,
                                [&](int t) {
                                    ++ran[static_cast<std::size_t>(t)];
                                    if (t == workers - 1) throw std::bad_alloc();
                                }),
                     std::bad_alloc);
        for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
    }
}

// Regression: the compressed book, the FEN list and the FEN search called themselves once per
// half-move, so a book holding one long game (300,000 half-moves) overflowed the call stack.
// Here a line of knights going back and forth, every node an owner with weight, as deep as
// that game.
TEST(MoveTreeWalks, LineDeeperThanTheCallStackAllows)
{
    constexpr int Plies = 300000;
    const int cycle[4] = {MakePackedMove(6, 0, 5, 2, 0, 0, WhiteKnight),
                          MakePackedMove(6, 7, 5, 5, 0, 0, BlackKnight),
                          MakePackedMove(5, 2, 6, 0, 0, 0, WhiteKnight),
                          MakePackedMove(5, 5, 6, 7, 0, 0, BlackKnight)};
    MoveTree tree;
    for (int i = 1; i <= Plies; ++i) {
        const int n = tree.AppendNode();
        ASSERT_EQ(n, i);
        MoveNode& node = tree.Node(n);
        node.owner = true;
        node.move = cycle[(i - 1) % 4];
        node.manualWeight = 1;
        tree.Node(n - 1).firstChild = n;
    }

    std::vector<std::uint16_t> records;
    EXPECT_EQ(tree.WriteRecords(records, 0), Plies);
    EXPECT_TRUE(tree.IsIncluded(0, false));

    ScratchDir dir;
    // After a multiple of four half-moves the start position is back, at move 150001.
    ASSERT_TRUE(tree.GenerateFEN(Plies, 0, (dir / "deep.fen").c_str()));
    EXPECT_EQ(ReadBytes(dir / "deep.fen"),
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 150001\n");

    // A position the line never reaches is searched for down to its end.
    SearchPath path;
    MoveTree::InitPath(path);
    EXPECT_FALSE(tree.FindFEN(path, "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR b KQkq - 1 1"));
    EXPECT_TRUE(tree.FindFEN(path, "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2"));
    EXPECT_EQ(path, (SearchPath{3, 0, 1, 2}));

    // The loader's checks walk it too, and so does the index.
    String error;
    ASSERT_TRUE(tree.Save((dir / "deep.book").c_str(), error));
    MoveTree loaded;
    ASSERT_TRUE(loaded.Load((dir / "deep.book").c_str(), error)) << error.c_str();
    EXPECT_EQ(loaded.CountIllegalMoves().nodes, 0);
    // Every fourth node holds that position, all of them owners. Regression: each was
    // confirmed by replaying its line from the root, 75,000 lines of up to 300,000 moves.
    const TreeWork before = loaded.Work();
    EXPECT_EQ(loaded.FindNode(After("1. Nf3")), 1);
    EXPECT_LT(loaded.Work().nodes - before.nodes, 100u * Plies);
}

// Regression: the sum of the plain counters wrapped, so that a node of more than 2^31 games
// showed a negative count. It stops at the 32-bit limits as the counters do; Saturated tells
// a node one of whose nine counters has stopped.
TEST(MoveNode, GamesAndSaturationAtTheCounterLimits)
{
    constexpr std::int32_t Max = 2147483647;
    struct Case {
        const char* name;
        std::int32_t white, draws, black, engineLossesAsBlack;
        std::int32_t games;
        bool saturated;
    };
    const Case cases[] = {
        {"small counts", 3, 2, 1, 0, 6, false},
        {"the sum reaches the limit", Max - 1, 1, 0, 0, Max, false},
        {"the sum passes the limit", Max - 1, 1, 1, 0, Max, false},
        {"every counter at the limit", Max, Max, Max, 0, Max, true},
        {"an engine counter at the limit", 0, 0, 0, Max, 0, true},
        {"negative counters of a damaged book", -Max - 1, -1, 0, 0, -Max - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveNode n;
        n.whiteWins = c.white;
        n.draws = c.draws;
        n.blackWins = c.black;
        n.engineLossesAsBlack = c.engineLossesAsBlack;
        EXPECT_EQ(n.Games(), c.games);
        EXPECT_EQ(n.Saturated(), c.saturated);
    }
}
