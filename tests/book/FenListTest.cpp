#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "tests/book/BookFixtures.h"

namespace {
const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const char* const AfterNf3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 0 1";
const char* const AfterD4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1";
const char* const AfterNc6 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3";
const char* const AfterBb5 = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 3";

// Games through each node: root 4; 1. e4 2 (both via the first line); 1. Nf3 2; 1. d4 0 (added
// by hand). The position after four half-moves is held by the owner (2 games, first line) and
// by a transposition node (2 games: the reversed order, once more with 3. Bb5 which the
// shared list holds once).
MoveTree Book()
{
    MoveTree tree;
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    AddLine(tree, "1. e4 e5 2. Nf3 Nc6", WhiteWon);
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5", BlackWon);
    AddLine(tree, "1. Nf3 Nc6 2. e4 e5 3. Bb5", Drawn);
    AddLine(tree, "1. d4");
    return tree;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}
}  // namespace

TEST(FenList, PositionsAtTheDepthWithEnoughGames)
{
    struct FenCase {
        const char* name;
        int depth;
        int minGames;
        std::vector<std::string> expected;
    };
    const FenCase cases[] = {
        {"depth 0 is the start when the root has enough games", 0, 4, {Start}},
        {"depth 0 with too few games", 0, 5, {}},
        {"games are compared at the written node", 1, 1, {AfterE4, AfterNf3}},
        {"minimum 0 writes moves without games too", 1, 0, {AfterE4, AfterNf3, AfterD4}},
        {"owner and transposition each write their position", 4, 2, {AfterNc6, AfterNc6}},
        {"neither has three games", 4, 3, {}},
        {"a shared list is walked under its owner only", 5, 1, {AfterBb5}},
        {"a tree shallower than the depth", 6, 0, {}},
    };
    const MoveTree tree = Book();
    ScratchDir dir;
    for (const FenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tree.GenerateFEN(c.depth, c.minGames, (dir / "Start.FEN").c_str()));
        EXPECT_EQ(ReadBytes(dir / "Start.FEN"), Lines(c.expected));
    }
}

TEST(FenList, UnwritableTargetIsReportedAndKeepsTheOldList)
{
    ScratchDir dir;
    const MoveTree tree = Book();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tree.GenerateFEN(1, 0, (dir / "no/such/dir/Start.FEN").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Failed to open file: ", 0), 0u);

    // A directory in the target's place cannot be replaced by the list: refused before
    // anything is written.
    std::filesystem::create_directory(dir / "Start.FEN");
    WriteBytes(dir / "Start.FEN/keep", "kept");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tree.GenerateFEN(1, 0, (dir / "Start.FEN").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open file: Is a directory\n");
    EXPECT_EQ(ReadBytes(dir / "Start.FEN/keep"), "kept");
}
