#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BookFixtures.h"
#include "RandomLines.h"
#include "book/MoveTree.h"
#include "chess/Move.h"
#include "core/Endian.h"

// Merging books: a book that holds the games of consecutive parts of a game list, merged in
// order, is the book of the whole list, node for node, because the order of the nodes and of
// every child list is the order in which the games first reached them. The expected books are
// built by adding the lines one after another, as the import adds games.

namespace {

struct Game {
    std::vector<int> moves;
    LineResult result;
    int manualWeightAtEnd; // given to the last node of the line once it is added (0: none)
};

void AddGame(MoveTree& tree, const Game& game)
{
    Position position;
    position.SetStart();
    int current = 0;
    auto count = [&](MoveNode& node) {
        if (game.result == WhiteWon) ++node.whiteWins;
        if (game.result == Drawn) ++node.draws;
        if (game.result == BlackWon) ++node.blackWins;
        // Engine games count apart: the last few of a list as the engine's win as White.
        if (game.result == NoResult) ++node.engineWinsAsWhite;
    };
    for (int move : game.moves) {
        int child = tree.FindChild(current, move);
        if (child == -1) child = tree.AddChild(move, position, current);
        count(tree.Node(child));
        position.DoMove(move);
        current = child;
    }
    count(tree.Node(0));
    if (game.manualWeightAtEnd != 0 && current != 0 && tree.Node(current).manualWeight == 0)
        tree.Node(current).manualWeight = game.manualWeightAtEnd;
}

std::vector<Game> Games(std::uint32_t seed, int narrow, int count, int plies)
{
    RandomLines lines(seed, narrow);
    std::vector<Game> games;
    for (int i = 0; i < count; ++i) {
        const LineResult result = static_cast<LineResult>(i % 4 - 1);
        games.push_back({lines.Line(1 + (i * 7) % plies), result, i % 5 == 0 ? 10 + i : 0});
    }
    return games;
}

MoveTree BookOf(const std::vector<Game>& games, std::size_t begin, std::size_t end)
{
    MoveTree tree;
    for (std::size_t i = begin; i < end; ++i) AddGame(tree, games[i]);
    return tree;
}

std::string BytesOf(const MoveTree& tree, const ScratchDir& dir)
{
    String error;
    EXPECT_TRUE(tree.Save((dir / "bytes.book").c_str(), error)) << error.c_str();
    return ReadBytes(dir / "bytes.book");
}

// The order of first appearance, as a tree built by adding lines has it: every node comes
// after the node whose list it is in (the first node of its position), and each list runs in
// increasing index order.
void ExpectFirstAppearanceOrder(const MoveTree& tree)
{
    for (int n = 0; n < tree.NodeCount(); ++n) {
        const MoveNode& node = tree.Node(n);
        if (node.firstChild != -1 && node.owner) {
            EXPECT_GT(node.firstChild, n) << "the list of node " << n;
            for (int c = node.firstChild; tree.NextSibling(c) != -1; c = tree.NextSibling(c))
                EXPECT_GT(tree.NextSibling(c), c) << "the list of node " << n;
        }
    }
}

// What a book says, whatever its node order: every line from the root through the owners,
// with the counters and the manual weight of its last node.
std::map<std::string, std::vector<int>> Contents(const MoveTree& tree)
{
    std::map<std::string, std::vector<int>> contents;
    struct Frame {
        int node;
        std::string path;
    };
    std::vector<Frame> stack{{0, ""}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const MoveNode& n = tree.Node(f.node);
        contents[f.path] = {n.whiteWins,           n.draws,
                            n.blackWins,           n.engineWinsAsWhite,
                            n.engineWinsAsBlack,   n.engineDrawsAsWhite,
                            n.engineDrawsAsBlack,  n.engineLossesAsWhite,
                            n.engineLossesAsBlack, n.manualWeight};
        if (f.node != 0 && !n.owner) continue;
        for (int c = n.firstChild; c != -1; c = tree.NextSibling(c))
            stack.push_back({c, f.path + " " + tree.Node(c).MoveText().c_str()});
    }
    return contents;
}

} // namespace

TEST(BookMerge, ConsecutivePartsMergedInOrderGiveTheBookOfTheWhole)
{
    struct Case {
        const char* name;
        std::uint32_t seed;
        int narrow; // few choices a move: transpositions and repetitions
        int games;
        int plies;
    };
    const Case cases[] = {
        {"narrow lines, many transpositions", 3, 2, 120, 24},
        {"three choices a move", 5, 3, 150, 30},
        {"wide lines, few shared nodes", 9, 0, 60, 40},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::vector<Game> games = Games(c.seed, c.narrow, c.games, c.plies);
        const MoveTree whole = BookOf(games, 0, games.size());
        const std::string wholeBytes = BytesOf(whole, dir);
        for (std::size_t parts : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(std::string(c.name) + ", parts " + std::to_string(parts));
            MoveTree merged;
            std::size_t begin = 0;
            for (std::size_t p = 0; p < parts; ++p) {
                // Parts of unequal sizes, the first the smallest.
                const std::size_t end = games.size() * (p + 1) * (p + 2) / (parts * (parts + 1));
                MoveTree part = BookOf(games, begin, end);
                (void)merged.Merge(part);
                begin = end;
            }
            EXPECT_EQ(BytesOf(merged, dir), wholeBytes);
            ExpectFirstAppearanceOrder(merged);
        }
    }
}

TEST(BookMerge, EveryGameABookOfItsOwnAtTheEdgesOfSharedLists)
{
    // Each game a part: the shared child lists of transpositions and the positions that
    // come back (to the start, too) are found again by the merge from the keys alone.
    struct Case {
        const char* name;
        std::vector<const char*> games;
    };
    const Case cases[] = {
        {"back to the start position, then on",
         {"1. e4 e5", "1. Nf3 Nf6 2. Ng1 Ng8 3. e4 c5", "1. Nf3 Nf6 2. Ng1 Ng8 3. d4"}},
        {"a transposition before its owner has a list",
         {"1. e4 e5 2. Nf3", "1. Nf3 e5 2. e4", "1. e4 e5 2. Nf3 Nc6", "1. Nf3 e5 2. e4 Nf6"}},
        {"a position repeated within a line",
         {"1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. d4", "1. Nf3 Nf6 2. d4"}},
        {"one game", {"1. d4 d5 2. c4"}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree whole;
        MoveTree merged;
        int result = 0;
        for (const char* game : c.games) {
            const LineResult r = static_cast<LineResult>(result++ % 3);
            AddLine(whole, game, r);
            MoveTree part;
            AddLine(part, game, r);
            (void)merged.Merge(part);
        }
        EXPECT_EQ(BytesOf(merged, dir), BytesOf(whole, dir));
    }
}

TEST(BookMerge, AMergeOfMergesIsTheSameBook)
{
    // The distributed build merges neighbours, then neighbouring results, in a tree.
    ScratchDir dir;
    const std::vector<Game> games = Games(21, 2, 140, 20);
    MoveTree parts[4];
    for (std::size_t p = 0; p < 4; ++p) parts[p] = BookOf(games, p * 35, (p + 1) * 35);
    (void)parts[0].Merge(parts[1]);
    (void)parts[2].Merge(parts[3]);
    (void)parts[0].Merge(parts[2]);
    EXPECT_EQ(BytesOf(parts[0], dir), BytesOf(BookOf(games, 0, games.size()), dir));
}

TEST(BookMerge, SavedAndLoadedPartsMergeAsTheyWere)
{
    // Loaded books bring their index only placed (linked on first use); the merge reads it.
    ScratchDir dir;
    const std::vector<Game> games = Games(4, 2, 90, 26);
    MoveTree merged;
    String error;
    for (std::size_t p = 0; p < 3; ++p) {
        const MoveTree part = BookOf(games, p * 30, (p + 1) * 30);
        ASSERT_TRUE(part.Save((dir / "part.book").c_str(), error)) << error.c_str();
        MoveTree loaded;
        ASSERT_TRUE(loaded.Load((dir / "part.book").c_str(), error)) << error.c_str();
        (void)merged.Merge(loaded);
    }
    EXPECT_EQ(BytesOf(merged, dir), BytesOf(BookOf(games, 0, games.size()), dir));
}

TEST(BookMerge, ABookMergedWithItselfCountsEveryGameTwice)
{
    ScratchDir dir;
    MoveTree book;
    AddLine(book, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    AddLine(book, "1. Nf3 Nc6 2. e4 e5 3. Bb5", Drawn);
    AddLine(book, "1. d4 d5", BlackWon);
    book.Node(1).engineLossesAsBlack = 2;
    book.Node(2).engineWinsAsWhite = 1;
    book.Node(4).engineDrawsAsBlack = 5;
    book.Node(3).manualWeight = -7;
    const std::string before = BytesOf(book, dir);

    MoveTree twice;
    twice.Copy(book);
    const MoveTree::MergeResult same = twice.Merge(twice);
    MoveTree fromFile;
    String error;
    ASSERT_TRUE(fromFile.Load((dir / "bytes.book").c_str(), error));
    MoveTree twiceLoaded;
    twiceLoaded.Copy(book);
    (void)twiceLoaded.Merge(fromFile);

    EXPECT_EQ(same.added, 0);
    EXPECT_FALSE(same.otherOptions);
    for (const MoveTree* result : {&twice, &twiceLoaded}) {
        ASSERT_EQ(result->NodeCount(), book.NodeCount());
        for (int n = 0; n < book.NodeCount(); ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            const MoveNode& a = book.Node(n);
            const MoveNode& b = result->Node(n);
            EXPECT_EQ(std::vector<int>({b.firstChild, b.nextSibling, b.move, b.owner}),
                      std::vector<int>({a.firstChild, a.nextSibling, a.move, a.owner}));
            EXPECT_EQ(
                std::vector<int>({b.whiteWins, b.draws, b.blackWins, b.engineWinsAsWhite,
                                  b.engineWinsAsBlack, b.engineDrawsAsWhite, b.engineDrawsAsBlack,
                                  b.engineLossesAsWhite, b.engineLossesAsBlack}),
                std::vector<int>({2 * a.whiteWins, 2 * a.draws, 2 * a.blackWins,
                                  2 * a.engineWinsAsWhite, 2 * a.engineWinsAsBlack,
                                  2 * a.engineDrawsAsWhite, 2 * a.engineDrawsAsBlack,
                                  2 * a.engineLossesAsWhite, 2 * a.engineLossesAsBlack}));
            // A manual weight is a correction, not a count: it stays.
            EXPECT_EQ(b.manualWeight, a.manualWeight);
        }
    }
    EXPECT_EQ(BytesOf(book, dir), before);
}

TEST(BookMerge, CountersAddUpToTheirLimitsAndStopThere)
{
    // Two books of a billion and more games each: the sum no 32-bit field holds stops at the
    // largest value, as the import's counting does; a damaged file's negative counts stop at
    // the smallest.
    struct Case {
        const char* name;
        std::int32_t first, second, expected;
    };
    const Case cases[] = {
        {"small counts", 3, 4, 7},
        {"just at the limit", 2147483000, 647, 2147483647},
        {"past the limit", 2000000000, 2000000000, 2147483647},
        {"already stopped", 2147483647, 1, 2147483647},
        {"negative counts of a damaged file", -2000000000, -2000000000, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree first, second;
        AddLine(first, "1. e4", WhiteWon);
        AddLine(second, "1. e4", WhiteWon);
        for (std::int32_t MoveNode::*counter :
             {&MoveNode::whiteWins, &MoveNode::draws, &MoveNode::blackWins,
              &MoveNode::engineWinsAsWhite, &MoveNode::engineWinsAsBlack,
              &MoveNode::engineDrawsAsWhite, &MoveNode::engineDrawsAsBlack,
              &MoveNode::engineLossesAsWhite, &MoveNode::engineLossesAsBlack}) {
            first.Node(1).*counter = c.first;
            second.Node(1).*counter = c.second;
        }
        (void)first.Merge(second);
        const MoveNode& n = first.Node(1);
        EXPECT_EQ(std::vector<int>({n.whiteWins, n.draws, n.blackWins, n.engineWinsAsWhite,
                                    n.engineWinsAsBlack, n.engineDrawsAsWhite, n.engineDrawsAsBlack,
                                    n.engineLossesAsWhite, n.engineLossesAsBlack}),
                  std::vector<int>(9, c.expected));
    }
}

TEST(BookMerge, ManualWeightOfTheFirstBookThatHasOneWins)
{
    struct Case {
        const char* name;
        int first, second, expected;
    };
    const Case cases[] = {
        {"only the first has one", 12, 0, 12},
        {"only the second has one", 0, -30, -30},
        {"both have one: the first", 5, 40, 5},
        {"neither", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree first, second;
        AddLine(first, "1. e4 e5", WhiteWon);
        AddLine(second, "1. e4 e5 2. Nf3", Drawn);
        first.Node(2).manualWeight = c.first;
        second.Node(2).manualWeight = c.second;
        second.Node(3).manualWeight = 8;
        (void)first.Merge(second);
        EXPECT_EQ(first.Node(2).manualWeight, c.expected);
        EXPECT_EQ(first.Node(3).manualWeight, 8); // a node new to the first book
    }
}

TEST(BookMerge, OptionsOfTheFirstBookStayAndADifferenceIsTold)
{
    MoveTree first, same, other;
    AddLine(first, "1. e4", WhiteWon);
    AddLine(same, "1. d4", Drawn);
    AddLine(other, "1. c4", BlackWon);
    first.options.relevance = 40;
    same.options.relevance = 40;
    other.options.relevance = 41;
    const BookOptions kept = first.options;
    EXPECT_FALSE(first.Merge(same).otherOptions);
    const MoveTree::MergeResult r = first.Merge(other);
    EXPECT_TRUE(r.otherOptions);
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(first.options == kept);
}

TEST(BookMerge, NewNodesTakeTheSpareValuesOfTheirBook)
{
    MoveTree first, second;
    AddLine(first, "1. e4", WhiteWon);
    AddLine(second, "1. e4 e5", WhiteWon);
    first.Node(1).aux0 = 3;
    second.Node(1).aux0 = 4;
    second.Node(2).aux0 = 5;
    second.Node(2).aux1 = 6;
    (void)first.Merge(second);
    EXPECT_EQ(std::vector<int>({first.Node(1).aux0, first.Node(2).aux0, first.Node(2).aux1}),
              std::vector<int>({3, 5, 6}));
}

TEST(BookMerge, ABookInAnotherNodeOrderMergesByPositionAndMove)
{
    // A book from elsewhere need not hold its nodes in the order of first appearance: here
    // every node's index is reversed (the root stays 0), so that each list comes before the
    // node that owns it. Merged into an empty book it says the same.
    MoveTree book;
    AddLine(book, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    AddLine(book, "1. Nf3 Nc6 2. e4 e5 3. Bb5", Drawn);
    AddLine(book, "1. Nf3 Nf6 2. Ng1 Ng8 3. e4", BlackWon);
    AddLine(book, "1. d4 d5", BlackWon);
    book.Node(5).manualWeight = 9;
    const int count = book.NodeCount();
    auto renumber = [count](int n) { return n <= 0 ? n : count - n; };
    MoveTree reversed;
    for (int n = 1; n < count; ++n) (void)reversed.AppendNode();
    for (int n = 0; n < count; ++n) {
        MoveNode node = book.Node(n);
        node.firstChild = renumber(node.firstChild);
        node.nextSibling = renumber(node.nextSibling);
        reversed.Node(renumber(n)) = node;
    }
    ASSERT_EQ(Contents(reversed), Contents(book));

    MoveTree merged;
    const MoveTree::MergeResult r = merged.Merge(reversed);
    EXPECT_EQ(r.added, count - 1);
    EXPECT_EQ(r.leftOut, 0);
    EXPECT_EQ(Contents(merged), Contents(book));
    EXPECT_EQ(merged.NodeCount(), count);
}

TEST(BookMerge, NodesNoWalkReachesAreLeftOut)
{
    // A move that is not legal where it stands (a book from a writer without legality test)
    // has no position to merge at: it and everything below it stay out, and are counted.
    ScratchDir dir;
    MoveTree book;
    AddLine(book, "1. e4 e5 2. Nf3", WhiteWon);
    AddLine(book, "1. d4 d5 2. c4", Drawn);
    String error;
    ASSERT_TRUE(book.Save((dir / "b.book").c_str(), error));
    std::string bytes = ReadBytes(dir / "b.book");
    // Node 4 (1. d4) becomes the king's move e1g1, which the start position does not allow.
    std::size_t at = 64;
    for (int i = 0; i < 4; ++i) {
        at += 13;
        while (bytes[at] != 0) at += 1 + 4 * (bytes[at] == 1 ? 3 : bytes[at] == 2 ? 6 : 1);
        ++at;
    }
    unsigned char move[4];
    PutLE32(move, MakePackedMove(4, 0, 6, 0, 0, 0, WhiteKing));
    bytes.replace(at, 4, reinterpret_cast<const char*>(move), 4);
    WriteBytes(dir / "b.book", bytes);
    MoveTree damaged;
    ASSERT_TRUE(damaged.Load((dir / "b.book").c_str(), error)) << error.c_str();
    ASSERT_TRUE(damaged.Node(4).illegal);

    MoveTree merged;
    const MoveTree::MergeResult r = merged.Merge(damaged);
    EXPECT_EQ(r.leftOut, 3);
    EXPECT_EQ(r.added, 3);
    MoveTree expected;
    AddLine(expected, "1. e4 e5 2. Nf3", WhiteWon);
    expected.Node(0).draws = 1; // the root counted the other game
    EXPECT_EQ(Contents(merged), Contents(expected));
}
