#include "book/MoveTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include <sys/resource.h>

#include "book/Presentation.h"
#include "book/QcbReader.h"
#include "chess/Move.h"
#include "core/Endian.h"
#include "core/TextFile.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/RandomLines.h"
#include "tests/core/OrdinaryUser.h"

namespace {
struct Bytes {
    std::string s;
    Bytes& I32(std::int32_t v)
    {
        unsigned char b[4];
        PutLE32(b, v);
        s.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    Bytes& B(int v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
};

Bytes DefaultOptions()
{
    Bytes b;
    b.I32(1).I32(3).I32(-1).I32(1).I32(1);
    b.I32(2).I32(1).I32(-1).I32(0).I32(5);
    b.I32(3).I32(0).I32(4).I32(0).I32(0);
    return b;
}

// The root as a new tree writes it: no move, no links, owner, chunk 1 with zeros, end.
Bytes& RootRecord(Bytes& b)
{
    return b.I32(0).I32(-1).I32(-1).B(1).B(1).I32(0).I32(0).I32(0);
}

void ExpectSameTree(const MoveTree& a, const MoveTree& b)
{
    ASSERT_EQ(a.NodeCount(), b.NodeCount());
    const BookOptions& o = a.options;
    const BookOptions& p = b.options;
    EXPECT_EQ(std::vector<int>({o.pgnWin, o.pgnLoss, o.pgnDraw, o.pgnMinGames, o.engineWin,
                                o.engineLoss, o.engineDraw, o.engineMinGames, o.relevance,
                                o.minRelWeight}),
              std::vector<int>({p.pgnWin, p.pgnLoss, p.pgnDraw, p.pgnMinGames, p.engineWin,
                                p.engineLoss, p.engineDraw, p.engineMinGames, p.relevance,
                                p.minRelWeight}));
    for (int i = 0; i < a.NodeCount(); ++i) {
        const MoveNode& x = a.Node(i);
        const MoveNode& y = b.Node(i);
        EXPECT_EQ(std::vector<int>({x.owner, x.firstChild, x.nextSibling, x.move, x.whiteWins,
                                    x.draws, x.blackWins, x.engineWinsAsWhite, x.engineWinsAsBlack,
                                    x.engineDrawsAsWhite, x.engineDrawsAsBlack,
                                    x.engineLossesAsWhite, x.engineLossesAsBlack, x.manualWeight,
                                    x.aux0, x.aux1}),
                  std::vector<int>({y.owner, y.firstChild, y.nextSibling, y.move, y.whiteWins,
                                    y.draws, y.blackWins, y.engineWinsAsWhite, y.engineWinsAsBlack,
                                    y.engineDrawsAsWhite, y.engineDrawsAsBlack,
                                    y.engineLossesAsWhite, y.engineLossesAsBlack, y.manualWeight,
                                    y.aux0, y.aux1}))
            << "node " << i;
    }
}

MoveTree SampleTree()
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5 3. Bb5", Drawn);
    AddLine(tree, "1. d4 d5", BlackWon);
    tree.Node(1).engineLossesAsBlack = 2;
    tree.Node(2).engineWinsAsWhite = 1;
    tree.Node(3).manualWeight = -7;
    tree.Node(4).aux0 = 99;
    tree.Node(5).aux1 = 0;
    tree.Node(6).marked = true;
    tree.options.relevance = 40;
    tree.options.pgnMinGames = 3;
    return tree;
}
}  // namespace

TEST(BookFile, NewTreeIsStoredInItsExactBytes)
{
    ScratchDir dir;
    MoveTree tree;
    String error;
    ASSERT_TRUE(tree.Save((dir / "new.book").c_str(), error)) << error.c_str();
    Bytes expected = DefaultOptions();
    expected.I32(1);
    RootRecord(expected).B(0);
    ASSERT_EQ(expected.s.size(), 91u);
    EXPECT_EQ(ReadBytes(dir / "new.book"), expected.s);
}

// Chunks 2..5 are written only when their values differ from the defaults.
TEST(BookFile, RootChunksAreWrittenOnlyWhenNotDefault)
{
    struct Case {
        const char* name;
        std::function<void(MoveNode&)> set;
        Bytes chunks;
    };
    const Case cases[] = {
        {"one engine loss as Black", [](MoveNode& n) { n.engineLossesAsBlack = 1; },
         Bytes().B(2).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1)},
        {"manual weight", [](MoveNode& n) { n.manualWeight = -3; }, Bytes().B(3).I32(-3)},
        {"aux0", [](MoveNode& n) { n.aux0 = 7; }, Bytes().B(4).I32(7)},
        {"aux1 away from its default", [](MoveNode& n) { n.aux1 = 0; }, Bytes().B(5).I32(0)},
        {"marked is never stored", [](MoveNode& n) { n.marked = true; }, Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MoveTree tree;
        c.set(tree.Node(0));
        String error;
        ASSERT_TRUE(tree.Save((dir / "b.book").c_str(), error));
        Bytes expected = DefaultOptions();
        expected.I32(1);
        RootRecord(expected);
        expected.s += c.chunks.s;
        expected.B(0);
        EXPECT_EQ(ReadBytes(dir / "b.book"), expected.s);
    }
}

TEST(BookFile, SaveAndLoadGiveTheSameTree)
{
    ScratchDir dir;
    const MoveTree tree = SampleTree();
    String error;
    ASSERT_TRUE(tree.Save((dir / "a.book").c_str(), error));
    MoveTree loaded;
    AddLine(loaded, "1. c4");  // replaced wholesale
    ASSERT_TRUE(loaded.Load((dir / "a.book").c_str(), error)) << error.c_str();
    ExpectSameTree(tree, loaded);
    for (int i = 0; i < loaded.NodeCount(); ++i) EXPECT_FALSE(loaded.Node(i).marked);
    ASSERT_TRUE(loaded.Save((dir / "b.book").c_str(), error));
    EXPECT_EQ(ReadBytes(dir / "a.book"), ReadBytes(dir / "b.book"));
    // the loaded tree's index is rebuilt on first use: a transposition finds its owner
    const auto line = AddLine(loaded, "1. Nf3 Nc6 2. e4 e5 3. Bb5");
    EXPECT_EQ(line.back(), AddLine(loaded, "1. e4 e5 2. Nf3 Nc6 3. Bb5").back());
    EXPECT_EQ(loaded.NodeCount(), tree.NodeCount());
}

// Tags missing from the options keep the tree's values; unknown tags carry no values.
TEST(BookFile, OptionsMissingFromTheFileKeepTheirValues)
{
    ScratchDir dir;
    Bytes file;
    file.I32(9).I32(3).I32(5).I32(0);  // unknown tag 9, then relevance 5, end
    file.I32(1);
    RootRecord(file).B(6).B(0);  // unknown node tag 6
    WriteBytes(dir / "o.book", file.s);
    MoveTree tree;
    tree.options.pgnWin = 7;
    tree.options.minRelWeight = 20;
    String error;
    ASSERT_TRUE(tree.Load((dir / "o.book").c_str(), error)) << error.c_str();
    EXPECT_EQ(tree.options.pgnWin, 7);
    EXPECT_EQ(tree.options.minRelWeight, 20);
    EXPECT_EQ(tree.options.relevance, 5);
    EXPECT_EQ(tree.NodeCount(), 1);
}

// A file cut anywhere is refused with a message, and the open tree stays as it was.
TEST(BookFile, TruncatedFileLeavesTheTreeUnchanged)
{
    ScratchDir dir;
    String error;
    ASSERT_TRUE(SampleTree().Save((dir / "full.book").c_str(), error));
    const std::string full = ReadBytes(dir / "full.book");
    MoveTree tree;
    AddLine(tree, "1. c4 c5", Drawn);
    tree.options.relevance = 77;
    ASSERT_TRUE(tree.Save((dir / "before.book").c_str(), error));
    for (std::size_t size = 0; size < full.size(); ++size) {
        WriteBytes(dir / "cut.book", full.substr(0, size));
        error = "";
        ASSERT_FALSE(tree.Load((dir / "cut.book").c_str(), error)) << "cut at " << size;
        EXPECT_FALSE(error.IsEmpty());
    }
    ASSERT_TRUE(tree.Save((dir / "after.book").c_str(), error));
    EXPECT_EQ(ReadBytes(dir / "before.book"), ReadBytes(dir / "after.book"));
    EXPECT_EQ(tree.options.relevance, 77);
}

TEST(BookFile, DamagedFilesAreRefused)
{
    ScratchDir dir;
    const MoveTree sample = SampleTree();
    String error;
    ASSERT_TRUE(sample.Save((dir / "s.book").c_str(), error));
    const std::string good = ReadBytes(dir / "s.book");
    // Offset of node i's record in the sample: records are read back to find it.
    auto recordOffset = [&](int node) {
        std::size_t at = 64;
        for (int i = 0; i < node; ++i) {
            at += 13;
            while (good[at] != 0) {
                const int tag = good[at];
                at += 1 + 4 * (tag == 1 ? 3 : tag == 2 ? 6 : 1);
            }
            ++at;
        }
        return at;
    };
    auto patch32 = [&](std::size_t at, std::int32_t v) {
        std::string s = good;
        unsigned char b[4];
        PutLE32(b, v);
        s.replace(at, 4, reinterpret_cast<const char*>(b), 4);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string why; // what the message says is wrong
    };
    const int n = sample.NodeCount();
    ASSERT_EQ(n, 12);
    ASSERT_FALSE(sample.Node(8).owner);
    ASSERT_EQ(sample.FirstChild(2), 3);
    // Each record needs 14 bytes at least, after the 60 of the options and 4 of the count.
    const std::string room = std::to_string((good.size() - 64) / 14);
    const std::string range = ", but the file holds nodes 0..11";
    const std::string outOfRange = " holds a move with a square or piece code out of range";
    const Case cases[] = {
        {"cut inside the options", good.substr(0, 10), "it ends inside the options"},
        {"cut before the node count", good.substr(0, 62), "it ends before the node count"},
        {"node count far beyond the file", patch32(60, INT_MAX),
         "it gives 2147483647 nodes but has room for at most " + room},
        {"node count one more than the records", patch32(60, n + 1),
         "it ends inside node 12 of 13"},
        {"no root", patch32(60, 0), "it gives 0 nodes, and a book has at least its root"},
        {"negative node count", patch32(60, -5),
         "it gives -5 nodes, and a book has at least its root"},
        {"first child past the last node", patch32(recordOffset(2) + 4, n),
         "node 2 links to node 12" + range},
        {"next sibling below -1", patch32(recordOffset(3) + 8, -2),
         "node 3 links to node -2" + range},
        {"sibling loop", patch32(recordOffset(1) + 8, 1), "the links reach node 1 twice"},
        {"the root inside a list", patch32(recordOffset(1) + 4, 0),
         "the links reach node 0 twice"},
        {"a from-file off the board",
         patch32(recordOffset(1), MakePackedMove(12, 1, 4, 3, 0, 0, 1)), "node 1" + outOfRange},
        {"a to-rank off the board", patch32(recordOffset(1), MakePackedMove(4, 1, 4, 9, 0, 0, 1)),
         "node 1" + outOfRange},
        {"a moving piece code beyond the king",
         patch32(recordOffset(1), MakePackedMove(4, 1, 4, 3, 0, 0, 13)), "node 1" + outOfRange},
        {"a captured piece code beyond the king",
         patch32(recordOffset(1), MakePackedMove(4, 1, 4, 3, 0, 14, 1)), "node 1" + outOfRange},
        {"a promotion piece code beyond the king",
         patch32(recordOffset(1), MakePackedMove(4, 1, 4, 3, 15, 0, 1)), "node 1" + outOfRange},
        // node 8 (2... e5 after 1. Nf3 Nc6 2. e4) shares the list of 1. e4 e5 instead
        {"a transposition sharing the list of another position", patch32(recordOffset(8) + 4, 3),
         "transposition node 8 shares a list that no node of its position owns"},
        // node 5 (1. Nf3) is the second node of the root's list, no list's first
        {"a transposition linking into the middle of a list", patch32(recordOffset(8) + 4, 5),
         "transposition node 8 links to a list that no owner holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "d.book", c.bytes);
        MoveTree tree;
        AddLine(tree, "1. e4");
        error = "";
        EXPECT_FALSE(tree.Load((dir / "d.book").c_str(), error));
        EXPECT_EQ(std::string(error.c_str()), dir / "d.book" + " is not a readable book: " + c.why);
        EXPECT_EQ(tree.NodeCount(), 2);
    }
}

// Unknown chunk tags carry no values, so a record may be padded with any number of them (a
// writer of a later version, or a damaged book). Such a book loads to the same tree, however
// far beyond what its records need its bytes go, and cut short it is refused all the same.
TEST(BookFile, RecordsPaddedWithUnknownTagsLoad)
{
    ScratchDir dir;
    const MoveTree sample = SampleTree();
    String error;
    ASSERT_TRUE(sample.Save((dir / "s.book").c_str(), error));
    const std::string good = ReadBytes(dir / "s.book");
    // Node 3's record: after the options (60 bytes), the count, and the records before it.
    std::size_t at = 64;
    for (int i = 0; i < 3; ++i) {
        at += 13;
        while (good[at] != 0) {
            const int tag = good[at];
            at += 1 + 4 * (tag == 1 ? 3 : tag == 2 ? 6 : 1);
        }
        ++at;
    }
    at += 13; // node 3's tags start here
    for (std::size_t padding : {std::size_t{7}, std::size_t{5000}}) {
        SCOPED_TRACE(std::to_string(padding) + " bytes of tag 9");
        const std::string padded = good.substr(0, at) + std::string(padding, '\x09') + good.substr(at);
        WriteBytes(dir / "p.book", padded);
        MoveTree tree;
        ASSERT_TRUE(tree.Load((dir / "p.book").c_str(), error)) << error.c_str();
        ExpectSameTree(sample, tree);
        Position afterE4;
        afterE4.DoMove(MakePackedMove(4, 1, 4, 3, 0, 0, WhitePawn));
        EXPECT_EQ(tree.FindNode(afterE4), 1);
        WriteBytes(dir / "p.book", padded.substr(0, padded.size() - 2));
        EXPECT_FALSE(tree.Load((dir / "p.book").c_str(), error));
        EXPECT_EQ(std::string(error.c_str()),
                  dir / "p.book" + " is not a readable book: it ends inside node 11 of 12");
    }
}

// Regression: books that other writers make were refused, a byte after the last node and a
// move that is not legal in its position (a writer that reads "1. O-O" without a legality
// test stores the king's move with the knight still on g1). They load; the move stays and is
// saved as it was read, but it is marked, no walk makes it, and the compressed book leaves it
// out with all below it, as if none of those moves had any weight.
TEST(BookFile, MovesThatAreNotLegalLoadAndStayAsTheyWere)
{
    ScratchDir dir;
    const MoveTree sample = SampleTree();
    String error;
    ASSERT_TRUE(sample.Save((dir / "s.book").c_str(), error));
    const std::string good = ReadBytes(dir / "s.book");
    auto recordOffset = [&](int node) {
        std::size_t at = 64;
        for (int i = 0; i < node; ++i) {
            at += 13;
            while (good[at] != 0) {
                const int tag = good[at];
                at += 1 + 4 * (tag == 1 ? 3 : tag == 2 ? 6 : 1);
            }
            ++at;
        }
        return at;
    };
    auto patchMove = [&](int node, int move) {
        std::string s = good;
        unsigned char b[4];
        PutLE32(b, move);
        s.replace(recordOffset(node), 4, reinterpret_cast<const char*>(b), 4);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> illegal; // the nodes marked
        std::vector<int> below;   // the nodes below them
    };
    // Nodes of the sample: 1 e4, 2 e5, 3 Nf3, 4 Nc6, 9 Bb5 (shared with the transposition
    // node 8); 5 Nf3, 6 Nc6, 7 e4, 8 e5; 10 d4, 11 d5.
    const Case cases[] = {
        {"a byte after the last node", good + std::string("\0", 1), {}, {}},
        {"e2e4 with a knight as the moving piece",
         patchMove(1, MakePackedMove(4, 1, 4, 3, 0, 0, WhiteKnight)),
         {1},
         {2, 3, 4, 9}},
        {"O-O read without a legality test",
         patchMove(10, MakePackedMove(4, 0, 6, 0, 0, 0, WhiteKing)),
         {10},
         {11}},
        {"d7d4 taking a pawn three squares ahead",
         patchMove(11, MakePackedMove(3, 6, 3, 3, 0, WhitePawn, BlackPawn)),
         {11},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "d.book", c.bytes);
        MoveTree tree;
        ASSERT_TRUE(tree.Load((dir / "d.book").c_str(), error)) << error.c_str();
        std::vector<int> marked;
        for (int i = 0; i < tree.NodeCount(); ++i)
            if (tree.Node(i).illegal) marked.push_back(i);
        EXPECT_EQ(marked, c.illegal);
        const IllegalMoves count = tree.CountIllegalMoves();
        EXPECT_EQ(count.nodes, static_cast<int>(c.illegal.size()));
        EXPECT_EQ(count.below, static_cast<int>(c.below.size()));

        // Saved as read (what followed the last node is not kept).
        ASSERT_TRUE(tree.Save((dir / "again.book").c_str(), error));
        EXPECT_EQ(ReadBytes(dir / "again.book"), c.bytes.substr(0, good.size()));

        // The compressed book is the sample's with those moves weightless.
        MoveTree reference = SampleTree();
        for (const std::vector<int>* nodes : {&c.illegal, &c.below})
            for (int n : *nodes) {
                MoveNode& node = reference.Node(n);
                node.whiteWins = node.draws = node.blackWins = node.manualWeight = 0;
                node.engineWinsAsWhite = node.engineLossesAsBlack = 0;
            }
        std::vector<std::uint16_t> records, expected;
        tree.WriteRecords(records, 0);
        reference.WriteRecords(expected, 0);
        EXPECT_EQ(records, expected);

        // The tree view does not call a move below them included, though it has weight.
        if (!c.illegal.empty() && c.illegal[0] == 1) {
            tree.Node(3).manualWeight = tree.Node(5).manualWeight = 5;
            EXPECT_TRUE(tree.IsIncluded(2, false));
            EXPECT_EQ(std::string(ItemLabel(tree, {3, 0, 1, 2}).c_str()).find("[I]"),
                      std::string::npos);
            EXPECT_NE(std::string(ItemLabel(tree, {2, 0, 5}).c_str()).find("[I]"),
                      std::string::npos);
        }

        // The walks pass them over: the index knows no position below them.
        Position afterE4;
        afterE4.DoMove(MakePackedMove(4, 1, 4, 3, 0, 0, WhitePawn));
        EXPECT_EQ(tree.FindNode(afterE4) == 1, c.illegal != std::vector<int>{1});
    }
}

// Regression: a book with a changed move loaded, yet its compressed book could not be read
// back, and a line added to another such book saved a file that no longer loaded. Whatever
// loads must save a book that loads to the same tree, still load after a line is added, and
// give a compressed book whose every record decodes.
TEST(BookFile, WhateverLoadsSavesAndExportsSoundly)
{
    MoveTree sample;
    RandomLines lines(7, 4);
    Position start;
    start.SetStart();
    for (int i = 0; i < 40; ++i) {
        Position p = start;
        int current = 0;
        for (int move : lines.Line(10 + i % 7)) {
            int child = sample.FindChild(current, move);
            if (child == -1) child = sample.AddChild(move, p, current);
            sample.Node(child).whiteWins += 1 + i % 2;
            sample.Node(child).blackWins += i % 3;
            p.DoMove(move);
            current = child;
        }
    }
    ScratchDir dir;
    String error;
    ASSERT_TRUE(sample.Save((dir / "s.book").c_str(), error));
    const std::string good = ReadBytes(dir / "s.book");
    std::mt19937 rng(5);
    int loaded = 0, marked = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        // One or two bytes of the records changed (the options are not what is tested).
        for (int k = 0; k <= round % 2; ++k) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(64, bytes.size() - 1)(rng);
            bytes[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(dir / "d.book", bytes);
        MoveTree tree;
        if (!tree.Load((dir / "d.book").c_str(), error)) continue;
        ++loaded;
        marked += tree.HasIllegalMoves();
        // Saved, it loads to the same tree and saves the same bytes again (an owner byte
        // other than 0 or 1, or an unknown chunk tag, is written in its own form).
        ASSERT_TRUE(tree.Save((dir / "again.book").c_str(), error));
        MoveTree reloaded;
        ASSERT_TRUE(reloaded.Load((dir / "again.book").c_str(), error)) << error.c_str();
        ExpectSameTree(tree, reloaded);
        ASSERT_TRUE(reloaded.Save((dir / "third.book").c_str(), error));
        ASSERT_TRUE(ReadBytes(dir / "third.book") == ReadBytes(dir / "again.book"));
        std::vector<std::uint16_t> records;
        tree.WriteRecords(records, 0);
        QcbBook book;
        ASSERT_TRUE(DecodeQcbRecords(records, book, error)) << error.c_str();
        AddLine(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6", Drawn);
        AddLine(tree, "1. d4 Nf6 2. c4 e6", WhiteWon);
        ASSERT_TRUE(tree.Save((dir / "added.book").c_str(), error));
        MoveTree again;
        ASSERT_TRUE(again.Load((dir / "added.book").c_str(), error)) << error.c_str();
        again.WriteRecords(records, 0);
        ASSERT_TRUE(DecodeQcbRecords(records, book, error)) << error.c_str();
    }
    // The changes hit moves, counters and links alike: many load, some of them with a move
    // marked illegal.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(marked, 10);
}

TEST(BookFile, FailedOpenAndSaveReport)
{
    ScratchDir dir;
    MoveTree tree;
    String error;
    EXPECT_FALSE(tree.Load((dir / "missing.book").c_str(), error));
    EXPECT_FALSE(error.IsEmpty());
    error = "";
    EXPECT_FALSE(tree.Save((dir / "no/such/dir.book").c_str(), error));
    EXPECT_FALSE(error.IsEmpty());
}

// A book of some hundred kilobytes, with records of varying length: it loads back to the same
// tree and the same bytes, and cut anywhere, within a record or between two, it is refused and
// changes nothing.
TEST(BookFile, BookLargerThanTheReadBufferRoundTrips)
{
    MoveTree tree;
    RandomLines lines(11, 3);
    Position start;
    start.SetStart();
    for (int i = 0; i < 400; ++i) {
        Position p = start;
        int current = 0;
        for (int move : lines.Line(24 + i % 9)) {
            int child = tree.FindChild(current, move);
            if (child == -1) child = tree.AddChild(move, p, current);
            MoveNode& n = tree.Node(child);
            n.whiteWins += 1 + i % 3;
            if (child % 5 == 0) n.manualWeight = -child;
            if (child % 7 == 0) n.engineDrawsAsBlack = child;
            p.DoMove(move);
            current = child;
        }
    }
    ScratchDir dir;
    String error;
    ASSERT_TRUE(tree.Save((dir / "big.book").c_str(), error));
    const std::string full = ReadBytes(dir / "big.book");
    ASSERT_GT(full.size(), 3u * 65536);

    MoveTree loaded;
    ASSERT_TRUE(loaded.Load((dir / "big.book").c_str(), error)) << error.c_str();
    ExpectSameTree(tree, loaded);
    ASSERT_TRUE(loaded.Save((dir / "again.book").c_str(), error));
    EXPECT_EQ(ReadBytes(dir / "again.book"), full);

    MoveTree small;
    AddLine(small, "1. d4 d5", Drawn);
    for (std::size_t cut : {std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                            std::size_t{2 * 65536 + 2}, full.size() - 1}) {
        WriteBytes(dir / "cut.book", full.substr(0, cut));
        EXPECT_FALSE(small.Load((dir / "cut.book").c_str(), error)) << "cut at " << cut;
        EXPECT_EQ(small.NodeCount(), 3);
    }
}

namespace {
// A book large enough to be loaded and saved on several threads: every line of the first
// three moves, and at each position after them its first eight legal moves (many positions
// there are reached in several orders), with lines that castle on both sides, take en passant
// and promote, in orders that transpose. Counters vary so that records differ in length.
// positions receives the position after every node's move.
MoveTree LargeBook(std::vector<std::pair<int, Position>>& positions)
{
    MoveTree tree;
    Position start;
    start.SetStart();
    std::vector<std::pair<int, Position>> level{{0, start}};
    for (int depth = 1; depth <= 4; ++depth) {
        std::vector<std::pair<int, Position>> next;
        std::vector<char> seen(1, 0);
        for (const auto& [parent, position] : level) {
            int moves[Position::MaxLegalMoves];
            const int count = std::min(position.LegalMoves(moves), depth == 4 ? 8 : 1000);
            for (int i = 0; i < count; ++i) {
                int child = tree.FindChild(parent, moves[i]);
                if (child == -1) child = tree.AddChild(moves[i], position, parent);
                if (seen.size() <= static_cast<std::size_t>(child))
                    seen.resize(static_cast<std::size_t>(child) + 1, 0);
                if (seen[static_cast<std::size_t>(child)]) continue; // a list shared again
                seen[static_cast<std::size_t>(child)] = 1;
                Position after = position;
                after.DoMove(moves[i]);
                next.emplace_back(child, after);
            }
        }
        positions.insert(positions.end(), next.begin(), next.end());
        level.swap(next);
    }
    const char* lines[] = {
        "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 6. Bg5 h6",
        "1. e4 e5 2. Bc4 Bc5 3. Nf3 Nc6 4. O-O Nf6 5. d3 O-O 6. Bg5 h6",
        "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O 6. e3 e6",
        "1. d4 d5 2. Bf4 Bf5 3. Nc3 Nc6 4. Qd2 Qd7 5. O-O-O O-O-O 6. e3 e6",
        "1. e4 a6 2. e5 d5 3. exd6 exd6 4. d4 Nf6",
        "1. e4 a6 2. e5 f5 3. exf6 Nxf6 4. d4 e6",
        "1. a3 c5 2. a4 c4 3. d4 cxd3 4. exd3 e5",
        "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Rg8 5. hxg8=Q Ng4",
        "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Rg8 5. hxg8=N Ng4",
        "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Rg8 5. h8=R Ng4",
        "1. h4 g5 2. hxg5 Nf6 3. gxf6 h5 4. fxe7 Bg7 5. exd8=B Kxd8",
    };
    for (const char* line : lines) {
        Position position;
        for (int node : AddLine(tree, line, WhiteWon)) {
            position.DoMove(tree.Node(node).move);
            positions.emplace_back(node, position);
        }
    }
    for (int i = 1; i < tree.NodeCount(); ++i) {
        MoveNode& n = tree.Node(i);
        n.whiteWins += i % 5;
        n.blackWins += i % 3;
        if (i % 7 == 0) n.engineLossesAsBlack = i;
        if (i % 11 == 0) n.manualWeight = -i;
        if (i % 13 == 0) n.aux0 = i;
        if (i % 17 == 0) n.aux1 = 0;
    }
    return tree;
}

// A leaf owner reached from node by the walks (through first children that are owners).
int LeafOwnerBelow(const MoveTree& tree, int node)
{
    for (;;) {
        int c = tree.FirstChild(node);
        while (c != -1 && !tree.Node(c).owner) c = tree.NextSibling(c);
        if (c == -1) return node;
        node = c;
    }
}

// Nodes the walks reach below node (through owners), node itself left out.
int NodesBelow(const MoveTree& tree, int node)
{
    if (!tree.Node(node).owner) return 0;
    int count = 0;
    for (int c = tree.FirstChild(node); c != -1; c = tree.NextSibling(c))
        count += 1 + NodesBelow(tree, c);
    return count;
}
}  // namespace

// Loading splits its work among threads (the parse in slices of records, the walk in the
// subtrees below the first moves), and builds the index and path links in the same walk that
// checks the moves. The tree must answer every lookup as one whose index was rebuilt by one
// thread, and as the tree that was saved, castled, promoted and en-passant positions
// included; the faults must be named as a walk in the order of the lists meets them.
TEST(BookFile, LargeBookLoadsAsOneThreadWalksIt)
{
    std::vector<std::pair<int, Position>> positions;
    MoveTree sample = LargeBook(positions);
    ASSERT_GT(sample.NodeCount(), 40000);
    ScratchDir dir;
    String error;
    ASSERT_TRUE(sample.Save((dir / "big.book").c_str(), error));
    const std::string full = ReadBytes(dir / "big.book");

    MoveTree loaded, rebuilt;
    ASSERT_TRUE(loaded.Load((dir / "big.book").c_str(), error)) << error.c_str();
    ASSERT_TRUE(rebuilt.Load((dir / "big.book").c_str(), error)) << error.c_str();
    rebuilt.RebuildIndex();
    MoveTree copied; // takes the index as loaded, not linked yet
    copied.Copy(loaded);
    ExpectSameTree(sample, loaded);
    EXPECT_FALSE(loaded.HasIllegalMoves());
    for (const auto& [node, position] : positions) {
        const int owner = sample.FindNode(position);
        ASSERT_EQ(owner, node == owner || sample.Node(node).owner ? node : owner);
        ASSERT_EQ(loaded.FindNode(position), owner) << "node " << node;
        ASSERT_EQ(rebuilt.FindNode(position), owner) << "node " << node;
        ASSERT_EQ(copied.FindNode(position), owner) << "node " << node;
    }
    // Lines added afterwards (new ones, and ones that transpose into what is there) give the
    // same books.
    for (MoveTree* tree : {&sample, &loaded, &rebuilt}) {
        AddLine(*tree, "1. Nf3 Nf6 2. e4 e5 3. Bc4 Bc5 4. O-O O-O 5. d3 Nc6 6. Bg5 h6", Drawn);
        AddLine(*tree, "1. d4 d5 2. Bf4 Bf5 3. Qd2 Qd7 4. Nc3 Nc6 5. O-O-O O-O-O 6. f3", Drawn);
        AddLine(*tree, "1. e4 a6 2. d4 d5 3. e5 f5 4. exf6 Nxf6 5. Nc3", BlackWon);
    }
    ASSERT_TRUE(sample.Save((dir / "sample.book").c_str(), error));
    ASSERT_TRUE(loaded.Save((dir / "loaded.book").c_str(), error));
    ASSERT_TRUE(rebuilt.Save((dir / "rebuilt.book").c_str(), error));
    EXPECT_TRUE(ReadBytes(dir / "loaded.book") == ReadBytes(dir / "sample.book"));
    EXPECT_TRUE(ReadBytes(dir / "rebuilt.book") == ReadBytes(dir / "sample.book"));
    ASSERT_TRUE(rebuilt.Load((dir / "big.book").c_str(), error));
    ASSERT_TRUE(rebuilt.Save((dir / "again.book").c_str(), error));
    EXPECT_TRUE(ReadBytes(dir / "again.book") == full);

    // Faults, each in a tree of its own.
    const MoveTree original = [&] {
        MoveTree t;
        EXPECT_TRUE(t.Load((dir / "big.book").c_str(), error));
        return t;
    }();
    const int count = original.NodeCount();
    const int first = original.FirstChild(0);
    const int second = original.NextSibling(first);
    // A node two moves deep with moves below it, and a node three moves deep whose list no
    // other node shares.
    int deep = original.FirstChild(second);
    while (!original.Node(deep).owner || original.FirstChild(deep) == -1)
        deep = original.NextSibling(deep);
    int lone = -1;
    {
        std::vector<int> sharing(static_cast<std::size_t>(count), 0);
        for (int i = 1; i < count; ++i)
            if (original.FirstChild(i) != -1) ++sharing[static_cast<std::size_t>(original.FirstChild(i))];
        for (int c = original.FirstChild(deep); c != -1 && lone == -1; c = original.NextSibling(c))
            if (original.Node(c).owner && original.FirstChild(c) != -1 &&
                sharing[static_cast<std::size_t>(original.FirstChild(c))] == 1)
                lone = c;
    }
    ASSERT_NE(lone, -1);
    const std::string range = ", but the file holds nodes 0.." + std::to_string(count - 1);
    struct Case {
        const char* name;
        std::function<void(MoveTree&)> damage;
        std::string why; // empty: it loads
    };
    const Case cases[] = {
        {"links out of range in two nodes far apart",
         [&](MoveTree& t) {
             t.Node(30000).nextSibling = count + 7;
             t.Node(count - 5).firstChild = count;
         },
         "node 30000 links to node " + std::to_string(count + 7) + range},
        {"loops in two subtrees, the one walked first named",
         [&](MoveTree& t) {
             t.Node(LeafOwnerBelow(t, second)).firstChild = second;
             t.Node(LeafOwnerBelow(t, first)).firstChild = first;
         },
         "the links reach node " + std::to_string(first) + " twice"},
        {"an owner three moves deep made a transposition",
         [&](MoveTree& t) { t.Node(lone).owner = false; },
         "transposition node " + std::to_string(lone) + " links to a list that no owner holds"},
        {"a move two moves deep made with a piece that is not there",
         [&](MoveTree& t) {
             const int move = t.Node(deep).move;
             t.Node(deep).move =
                 MakePackedMove(MoveFromFile(move), MoveFromRank(move), MoveToFile(move),
                                MoveToRank(move), 0, MoveCaptured(move), WhiteQueen);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree damaged;
        damaged.Copy(original);
        c.damage(damaged);
        ASSERT_TRUE(damaged.Save((dir / "d.book").c_str(), error));
        MoveTree tree;
        const bool ok = tree.Load((dir / "d.book").c_str(), error);
        if (!c.why.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(std::string(error.c_str()),
                      dir / "d.book" + " is not a readable book: " + c.why);
            continue;
        }
        ASSERT_TRUE(ok) << error.c_str();
        std::vector<int> marked;
        for (int i = 0; i < tree.NodeCount(); ++i)
            if (tree.Node(i).illegal) marked.push_back(i);
        EXPECT_EQ(marked, std::vector<int>{deep});
        const IllegalMoves illegal = tree.CountIllegalMoves();
        EXPECT_EQ(illegal.nodes, 1);
        EXPECT_EQ(illegal.below, NodesBelow(original, deep));
        ASSERT_TRUE(tree.Save((dir / "again.book").c_str(), error));
        EXPECT_TRUE(ReadBytes(dir / "again.book") == ReadBytes(dir / "d.book"));
    }
}

// A save that cannot be written (here: beyond a file size limit, as a full disk refuses it)
// names the system's reason once, and speaks of the previous file only when there was one.
// The book is larger than the stream's buffer, so that the first write already fails.
TEST(BookFile, FailedSaveGivesItsReasonOnceAndTheFateOfTheOldFile)
{
    MoveTree tree;
    RandomLines lines(5, 0);
    for (int i = 0; i < 12; ++i) {
        Position p;
        p.SetStart();
        int current = 0;
        for (int move : lines.Line(24)) {
            int child = tree.FindChild(current, move);
            if (child == -1) child = tree.AddChild(move, p, current);
            p.DoMove(move);
            current = child;
        }
    }
    ASSERT_GT(tree.NodeCount(), 200); // 27 bytes each at least
    struct Case {
        const char* name;
        bool oldFile;
        const char* note; // what the message says of the old file
    };
    const Case cases[] = {
        {"over a book", true, "; the previous file is unchanged"},
        {"a new book", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string target = dir / "b.book";
        if (c.oldFile) WriteBytes(target, "the previous book");
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 2048; // the captured message fits
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStderr();
        String error;
        const bool saved = tree.Save(target.c_str(), error);
        const std::string err = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved);
        EXPECT_EQ(err, "Failed to write file: File too large\n");
        EXPECT_EQ(std::string(error.c_str()), "Cannot write the book file " + target + c.note);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  c.oldFile ? 1 : 0);
        if (c.oldFile) {
            EXPECT_EQ(ReadBytes(target), "the previous book");
        }
    }
}

// A book in a folder that takes no new file cannot be replaced by a file written beside it:
// the save is refused and says so, and the book is written in place only when that is asked
// for (as an ordinary user, whom the folder's permissions bind).
TEST(BookFile, SaveWithNoRoomBesideIsRefusedUnlessInPlaceIsAsked)
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3", WhiteWon);
    ScratchDir dir;
    String saveError;
    ASSERT_TRUE(tree.Save((dir / "expected.book").c_str(), saveError));
    std::filesystem::create_directory(dir / "shut");
    const std::string target = dir / "shut/b.book";
    struct Case {
        const char* name;
        bool inPlace;
        bool saved;
        std::string error;    // the save's message
        std::string content;  // the book's bytes afterwards
    };
    const Case cases[] = {
        {"refused", false, false,
         "cannot write beside '" + target + "' (" + std::strerror(EACCES) +
             "): the book was not changed",
         "the previous book"},
        {"in place when asked", true, true, "", ReadBytes(dir / "expected.book")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(dir / "shut", std::filesystem::perms(0755));
        WriteBytes(target, "the previous book");
        std::filesystem::permissions(target, std::filesystem::perms(0666));
        std::filesystem::permissions(dir / "shut", std::filesystem::perms(0555));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(RunAsOrdinaryUser([&] {
            String error;
            const bool saved = tree.Save(target.c_str(), error, ReplaceOptions{c.inPlace, false});
            if (saved == c.saved && error.c_str() == c.error) return true;
            std::fprintf(stdout, "saved %d: %s\n", saved, error.c_str());
            return false;
        }));
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadBytes(target), c.content);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shut"),
                                std::filesystem::directory_iterator()),
                  1);
    }
    std::filesystem::permissions(dir / "shut", std::filesystem::perms(0755));
}
