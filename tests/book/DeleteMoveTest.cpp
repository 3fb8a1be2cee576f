#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "core/String.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/RandomLines.h"

namespace {
// A book as its positions see it, apart from which node holds what: for every position
// reached from the start (board, side, castling and en passant as FEN gives them), its moves
// with the counters and manual weight of each. Built by following the moves of the lists,
// whatever nodes hold them.
using Counters = std::array<std::int32_t, 10>;
using PositionMoves = std::map<int, Counters>;  // move -> counters
using Book = std::map<std::string, PositionMoves>;

std::string PositionText(const Position& p)
{
    const std::string fen = p.ToFEN().c_str();
    std::size_t cut = fen.size();
    for (int spaces = 0; cut > 0 && spaces < 2; --cut)
        if (fen[cut - 1] == ' ') ++spaces;
    return fen.substr(0, cut);  // without the two move counters
}

Counters CountersOf(const MoveNode& n)
{
    return {n.whiteWins,          n.draws,
            n.blackWins,          n.engineWinsAsWhite,
            n.engineWinsAsBlack,  n.engineDrawsAsWhite,
            n.engineDrawsAsBlack, n.engineLossesAsWhite,
            n.engineLossesAsBlack, n.manualWeight};
}

// The positions and moves of tree reachable from the start, leaving out the move left out
// at the position named (so that the book a deletion should leave comes from the book before).
Book Positions(const MoveTree& tree, const std::string& leftOutAt = "", int leftOut = 0)
{
    Book book;
    std::vector<std::pair<Position, int>> open;  // a position and a node holding it
    Position start;
    start.SetStart();
    open.emplace_back(start, 0);
    book[PositionText(start)];
    while (!open.empty()) {
        const auto [position, holder] = open.back();
        open.pop_back();
        const std::string text = PositionText(position);
        for (int n = tree.FirstChild(holder); n != -1; n = tree.NextSibling(n)) {
            const MoveNode& node = tree.Node(n);
            if (text == leftOutAt && node.move == leftOut) continue;
            book[text][node.move] = CountersOf(node);
            Position after = position;
            after.DoMove(node.move);
            if (book.emplace(PositionText(after), PositionMoves{}).second)
                open.emplace_back(after, n);
        }
    }
    return book;
}

int MovesOf(const Book& book)
{
    int count = 0;
    for (const auto& [position, moves] : book) count += static_cast<int>(moves.size());
    return count;
}

// The path of the item at the end of the SAN line, with the position before its last move.
SearchPath PathOf(const MoveTree& tree, const std::string& line, Position& before)
{
    SearchPath path{1, 0};
    Position position;
    position.SetStart();
    std::istringstream words(line);
    for (std::string san; words >> san;) {
        if (san.back() == '.') continue;
        before = position;
        const int move = position.ReadSAN(san.c_str());
        const int node = tree.FindInList(tree.FirstChild(path.back()), move);
        EXPECT_NE(node, -1) << san;
        if (node == -1) return {};
        path.push_back(node);
        ++path[0];
        position.DoMove(move);
    }
    return path;
}

// Deletes the move at path and checks the tree that is left: every position still reached
// has the moves and counters it had, the moves of the deleted one less; the nodes are those
// moves; every position is found by its node; and the book saves and loads as it is.
void DeleteAndCheck(MoveTree& tree, const SearchPath& path, const Position& before,
                    const ScratchDir& dir)
{
    const int move = tree.Node(path.back()).move;
    const Book expected = Positions(tree, PositionText(before), move);
    const int nodes = tree.NodeCount();
    const int deleted = tree.DeleteMove(path);
    EXPECT_EQ(Positions(tree), expected);
    EXPECT_EQ(tree.NodeCount(), 1 + MovesOf(expected));
    EXPECT_EQ(deleted, nodes - tree.NodeCount());
    for (const auto& [text, moves] : expected) {
        Position p;
        ASSERT_TRUE(p.SetFEN((text + " 0 1").c_str()));
        EXPECT_NE(tree.FindNode(p), -1) << text;
    }
    String error;
    ASSERT_TRUE(tree.Save((dir / "b.book").c_str(), error)) << error.c_str();
    MoveTree loaded;
    ASSERT_TRUE(loaded.Load((dir / "b.book").c_str(), error)) << error.c_str();
    EXPECT_EQ(Positions(loaded), expected);
    EXPECT_EQ(loaded.NodeCount(), tree.NodeCount());
}

struct DeleteCase {
    const char* name;
    std::vector<const char*> lines;  // each counted as a game White won
    const char* deleted;             // the line whose last move goes
};

const DeleteCase Cases[] = {
    {"a transposition node goes, its owner stays",
     {"1. d4 Nf6 2. c4 e6 3. Nc3", "1. c4 e6 2. d4 Nf6"}, "1. c4 e6 2. d4 Nf6"},
    {"the owner goes, a transposition walks its list on",
     {"1. d4 Nf6 2. c4 e6 3. Nc3", "1. c4 e6 2. d4 Nf6"}, "1. d4"},
    {"the first move of a shared list goes for every line to it",
     {"1. d4 Nf6 2. c4 e6 3. Nc3", "1. c4 e6 2. d4 Nf6 3. Nf3"}, "1. c4 e6 2. d4 Nf6 3. Nc3"},
    {"a later move of a shared list goes for every line to it",
     {"1. d4 Nf6 2. c4 e6 3. Nc3", "1. c4 e6 2. d4 Nf6 3. Nf3 b6"}, "1. d4 Nf6 2. c4 e6 3. Nf3"},
    {"back to the start: the move into the root's list",
     {"1. Nf3 Nf6 2. Ng1 Ng8 3. e4", "1. e4 e5"}, "1. Nf3 Nf6 2. Ng1 Ng8"},
    {"back to the start: the whole loop", {"1. Nf3 Nf6 2. Ng1 Ng8 3. e4", "1. e4 e5"}, "1. Nf3"},
    {"an owner deep below the move owns a list another line reaches",
     {"1. e4 e5 2. Nf3 Nc6 3. Bb5", "1. Nf3 Nc6 2. e4 e5 3. Bc4"}, "1. e4"},
    {"an owner cut off from the root is reached again through a transposition",
     {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6", "1. Nf3 e5 2. e4", "1. Nf3 Nc6 2. e4 e5"}, "1. e4"},
    {"a position without moves keeps a node that finds it",
     {"1. e4 e5 2. Nf3", "1. Nf3 e5 2. e4"}, "1. e4"},
    {"the last move of a line", {"1. e4 e5 2. Nf3", "1. d4"}, "1. e4 e5 2. Nf3"},
    {"the only move of the book", {"1. e4"}, "1. e4"},
};

TEST(DeleteMove, KeepsWhatOtherLinesReach)
{
    const ScratchDir dir;
    for (const DeleteCase& c : Cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        for (const char* line : c.lines) (void)AddLine(tree, line, WhiteWon);
        tree.Node(AddLine(tree, c.lines[0]).back()).manualWeight = 7;  // kept as it is
        Position before;
        const SearchPath path = PathOf(tree, c.deleted, before);
        ASSERT_FALSE(path.empty());
        DeleteAndCheck(tree, path, before, dir);
    }
}

std::string SavedBytes(const MoveTree& tree, const ScratchDir& dir)
{
    String error;
    EXPECT_TRUE(tree.Save((dir / "r.book").c_str(), error)) << error.c_str();
    return ReadBytes(dir / "r.book");
}

// What a deletion records puts the tree back node for node (Undo of Delete Move): the saved
// bytes of before, and the tree goes on as before (a line added gives the same bytes); the
// same deletion again (Redo) gives the bytes of the first. The record numbers the nodes that
// stayed as the tree does: the line above the move leads through the same moves. A record
// fits no tree of another count. On the cases above and on random books.
void DeleteAndRestore(MoveTree& tree, const SearchPath& path, const ScratchDir& dir)
{
    MoveTree reference;
    reference.Copy(tree);
    const std::string original = SavedBytes(tree, dir);
    DeletedMove record;
    ASSERT_GT(tree.DeleteMove(path, &record), 0);
    const std::string deleted = SavedBytes(tree, dir);
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        const int after = record.NumberAfter(path[i]);
        ASSERT_NE(after, -1);
        EXPECT_EQ(tree.Node(after).move, reference.Node(path[i]).move);
    }
    EXPECT_EQ(record.NumberAfter(path.back()), -1);

    MoveTree other;
    AddLine(other, "1. h4 h5 2. a4 a5");
    EXPECT_FALSE(other.RestoreMove(record));
    ASSERT_TRUE(tree.RestoreMove(record));
    EXPECT_EQ(SavedBytes(tree, dir), original);
    EXPECT_FALSE(tree.RestoreMove(record));

    DeletedMove redone;
    ASSERT_GT(tree.DeleteMove(path, &redone), 0);
    EXPECT_EQ(SavedBytes(tree, dir), deleted);
    ASSERT_TRUE(tree.RestoreMove(redone));
    for (const char* line : {"1. Nf3 Nc6 2. e4 e5 3. a3", "1. b3"}) {
        AddLine(tree, line, Drawn);
        AddLine(reference, line, Drawn);
    }
    EXPECT_EQ(SavedBytes(tree, dir), SavedBytes(reference, dir));
}

TEST(DeleteMove, WhatItRecordsPutsTheTreeBack)
{
    const ScratchDir dir;
    for (const DeleteCase& c : Cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        for (const char* line : c.lines) (void)AddLine(tree, line, WhiteWon);
        tree.Node(AddLine(tree, c.lines[0]).back()).manualWeight = 7;
        Position before;
        const SearchPath path = PathOf(tree, c.deleted, before);
        ASSERT_FALSE(path.empty());
        DeleteAndRestore(tree, path, dir);
        if (HasFatalFailure()) return;
    }
    std::mt19937 rng(26);
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("random book " + std::to_string(seed));
        RandomLines lines(seed, 3);
        MoveTree tree;
        for (int i = 0; i < 40; ++i) {
            Position position;
            position.SetStart();
            int node = 0;
            for (const int move : lines.Line(10)) {
                node = tree.AddChild(move, position, node);
                ++tree.Node(node).whiteWins;
                position.DoMove(move);
            }
        }
        for (int round = 0; round < 6; ++round) {
            SearchPath path{1, 0};
            const int plies = std::uniform_int_distribution<int>(1, 7)(rng);
            for (int ply = 0; ply < plies && tree.FirstChild(path.back()) != -1; ++ply) {
                std::vector<int> list;
                for (int n = tree.FirstChild(path.back()); n != -1; n = tree.NextSibling(n))
                    list.push_back(n);
                path.push_back(
                    list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)]);
                ++path[0];
            }
            DeleteAndRestore(tree, path, dir);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(DeleteMove, RefusesTheRootAndPathsOutsideTheTree)
{
    MoveTree tree;
    const std::vector<int> e4 = AddLine(tree, "1. e4 e5");
    const int d4 = AddLine(tree, "1. d4").back();
    const std::vector<SearchPath> refused = {
        {},                        // no item
        {1, 0},                    // the root
        {2, 0, e4[1]},             // e5 is not a move of the root's list
        {3, 0, d4, e4[1]},         // nor of d4's
        {2, 5, e4[0]},             // not from the root
        {3, 0, e4[0]},             // shorter than it says
        {2, 0, 1000},              // no such node
    };
    for (const SearchPath& path : refused) {
        EXPECT_EQ(tree.DeleteMove(path), 0);
        EXPECT_EQ(tree.NodeCount(), 4);
    }
}

// Random lines drawn from few moves meet in transpositions and come back to earlier
// positions; moves are deleted from them one after the other, each anywhere in the book.
TEST(DeleteMove, RandomBooksStaySound)
{
    const ScratchDir dir;
    std::mt19937 rng(27);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        RandomLines lines(seed, 3);
        MoveTree tree;
        for (int i = 0; i < 60; ++i) {
            Position position;
            position.SetStart();
            int node = 0;
            for (const int move : lines.Line(12)) {
                node = tree.AddChild(move, position, node);
                ++tree.Node(node).draws;
                position.DoMove(move);
            }
        }
        for (int round = 0; round < 8 && tree.FirstChild(0) != -1; ++round) {
            // A random line of the book: down its lists, a random number of moves.
            SearchPath path{1, 0};
            Position position, before;
            position.SetStart();
            const int plies = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int ply = 0; ply < plies && tree.FirstChild(path.back()) != -1; ++ply) {
                std::vector<int> list;
                for (int n = tree.FirstChild(path.back()); n != -1; n = tree.NextSibling(n))
                    list.push_back(n);
                const int n = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
                before = position;
                position.DoMove(tree.Node(n).move);
                path.push_back(n);
                ++path[0];
            }
            DeleteAndCheck(tree, path, before, dir);
            if (HasFailure()) return;
        }
    }
}
}  // namespace
