#include "pgn/ImportSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "book/MoveNode.h"
#include "pgn/PGNFilter.h"

namespace {

// Four games: Anna-Bob 1-0 in 6 half-moves; the engine ("Quarn 2") as White losing to Carl in
// 4; Dora-Anna drawn in 2; and a game that fails at its third move.
const char* const FourGames = "[White \"Anna\"]\n[Black \"Bob\"]\n[Result \"1-0\"]\n"
                              "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
                              "[White \"Quarn 2\"]\n[Black \"Carl\"]\n[Result \"0-1\"]\n"
                              "1. d4 d5 2. c4 e6 0-1\n\n"
                              "[White \"Dora\"]\n[Black \"Anna\"]\n[Result \"1/2-1/2\"]\n"
                              "1. e4 c5 1/2-1/2\n\n"
                              "[White \"Eve\"]\n[Black \"Finn\"]\n[Result \"1-0\"]\n"
                              "1. e4 e5 2. Ke3 1-0\n\n";

struct RootCounts {
    int whiteWins, draws, blackWins, engineLossesAsWhite, engineDrawsAsWhite;
    bool operator==(const RootCounts&) const = default;
};

struct ApplyCase {
    const char* name;
    void (*change)(ImportSettings&);
    ImportCounts counts; // games, successful, skipped, errors
    RootCounts root;
    int lineDepth; // nodes along 1. e4 e5 2. Nf3 ... from the root
};

const ApplyCase ApplyCases[] = {
    {"every game long enough",
     [](ImportSettings& s) { s.minGameDepth = 0; },
     {4, 3, 0, 1},
     {1, 1, 0, 1, 0},
     6},
    {"the default minimum of 40 half-moves skips them all",
     [](ImportSettings&) {},
     {4, 3, 3, 1},
     {0, 0, 0, 0, 0},
     0},
    {"minimum game depth 4 skips the short draw",
     [](ImportSettings& s) { s.minGameDepth = 4; },
     {4, 3, 1, 1},
     {1, 0, 0, 1, 0},
     6},
    {"a game limit of two",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.gameLimit = 2;
     },
     {2, 2, 0, 0},
     {1, 0, 0, 1, 0},
     6},
    {"load depth 1 adds two half-moves of a game",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.loadDepth = 1;
     },
     {4, 3, 0, 1},
     {1, 1, 0, 1, 0},
     2},
    {"one side listed",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.players = {"Anna"};
         s.sides = Sides::One;
     },
     {4, 3, 1, 1},
     {1, 1, 0, 0, 0},
     6},
    {"both sides listed",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.players = {"Bob", "Anna"};
         s.sides = Sides::Both;
     },
     {4, 3, 2, 1},
     {1, 0, 0, 0, 0},
     6},
    {"only the engine's games",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.onlyEngineGames = true;
     },
     {4, 3, 2, 1},
     {0, 0, 0, 1, 0},
     0},
    {"another engine name",
     [](ImportSettings& s) {
         s.minGameDepth = 0;
         s.engineName = "Dora";
     },
     {4, 3, 0, 1},
     {1, 0, 1, 0, 1},
     6},
};

// Nodes of Anna-Bob's line (1. e4 e5 2. Nf3 Nc6 3. Bb5 a6) found in the tree from the root.
int LineDepth(const MoveTree& tree)
{
    int depth = 0;
    int node = 0;
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"}) {
        int next = -1;
        for (int n = tree.FirstChild(node); n != -1; n = tree.NextSibling(n))
            if (MoveText(tree.Node(n).move) == move) next = n;
        if (next == -1) break;
        node = next;
        ++depth;
    }
    return depth;
}

TEST(ImportSettings, AppliedSettingsDecideTheRun)
{
    const std::string file = WriteFile("four.pgn", FourGames);
    for (const ApplyCase& c : ApplyCases) {
        SCOPED_TRACE(c.name);
        ImportSettings settings;
        settings.files = SplitFileList(file.c_str());
        c.change(settings);
        PGNFilter filter;
        filter.stop = true; // left over from a stopped run: applying clears it
        ApplyImportSettings(filter, settings);
        EXPECT_EQ(filter.settings.players, settings.players);
        filter.Parse();
        EXPECT_EQ(CountsOf(filter), c.counts);
        const MoveNode& root = filter.tree.Node(0);
        EXPECT_EQ((RootCounts{root.whiteWins, root.draws, root.blackWins, root.engineLossesAsWhite,
                              root.engineDrawsAsWhite}),
                  c.root);
        EXPECT_EQ(LineDepth(filter.tree), c.lineDepth);
    }
}

TEST(ImportSettings, FileListBytesCountsWhatLiesOnDisk)
{
    const std::string a = WriteFile("a.pgn", std::string(1000, 'x'));
    const std::string b = WriteFile("b.pgn.xz", std::string(234, 'y'));
    const std::string missing = TempPath("missing.pgn");
    const std::string folder = testing::TempDir();
    struct Case {
        const char* name;
        std::string list;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"two files", a + ";" + b, 1234},
        {"one file", b, 234},
        {"a missing file and empty names count nothing", ";" + missing + ";" + a + ";", 1000},
        {"a folder counts nothing", folder + ";" + b, 234},
        {"empty list", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileListBytes(SplitFileList(c.list.c_str())), c.bytes);
    }
}

TEST(ImportSettings, PaceOfARun)
{
    struct Case {
        const char* name;
        std::int64_t done, total;
        std::int32_t games;
        double seconds;
        double rate, left, fraction;
        const char* text;
    };
    const Case cases[] = {
        {"a quarter in 2 s", 250000, 1000000, 50, 2.0, 25, 6, 0.25,
         "0.2 of 1.0 MB  25 games/s  0:06 left"},
        {"nothing read yet", 0, 1000000, 0, 0.0, 0, -1, 0, "0.0 of 1.0 MB  0 games/s  --:-- left"},
        {"no total: no time left, no fraction", 1000, 0, 10, 1.0, 10, -1, 0,
         "0.0 of 0.0 MB  10 games/s  --:-- left"},
        {"more read than the total (a file grew)", 3000000, 2000000, 9000, 3.0, 3000, -1, 1,
         "3.0 of 2.0 MB  3000 games/s  --:-- left"},
        {"an hour and a half left", 1000000, 10000000, 100000, 600.0, 100000.0 / 600, 5400, 0.1,
         "1.0 of 10.0 MB  167 games/s  1:30:00 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportPace pace = EstimatePace(c.done, c.total, c.games, c.seconds);
        EXPECT_EQ(pace.bytesRead, c.done);
        EXPECT_EQ(pace.totalBytes, c.total);
        EXPECT_DOUBLE_EQ(pace.gamesPerSecond, c.rate);
        EXPECT_DOUBLE_EQ(pace.secondsLeft, c.left);
        EXPECT_DOUBLE_EQ(pace.fraction, c.fraction);
        EXPECT_STREQ(PaceText(pace).c_str(), c.text);
    }
}

TEST(ImportSettings, DurationTextRoundsToTheSecond)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{-0.5, "--:--"},     {0, "0:00"},           {59.4, "0:59"},
                          {59.5, "1:00"},      {3599.4, "59:59"},     {3599.5, "1:00:00"},
                          {36061, "10:01:01"}, {360000, "100:00:00"}, {360000.5, "--:--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_STREQ(DurationText(c.seconds).c_str(), c.text);
    }
}

TEST(ImportSettings, PlayerNamesSortWithoutRegardToCaseThenByBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool before;
    };
    const Case cases[] = {
        {"anna", "Bob", true},          {"Bob", "anna", false},
        {"Anna", "anna", true},         {"anna", "Anna", false},
        {"Anna", "Anna", false},        {"\xC3\x84rger", "\xC3\xA4rmel", true}, // Ärger, ärmel
        {"Zorn", "\xC3\xA4rmel", true}, // folded UTF-8 letters come after ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(PlayerNameBefore(c.a, c.b), c.before);
    }
}

} // namespace
