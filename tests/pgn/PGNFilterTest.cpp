#include "pgn/PGNFilter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "book/MoveNode.h"
#include "book/Presentation.h"
#include "pgn/PGNReader.h"
#include "tests/book/BookFixtures.h"
#include "tests/pgn/TestFiles.h"

namespace {

// The Evergreen game (Anderssen - Dufresne, Berlin 1852): 47 half-moves, no transpositions.
const char* const Evergreen[] = {"e4",    "e5",   "Nf3",  "Nc6",  "Bc4",  "Bc5",  "b4",    "Bxb4",
                                 "c3",    "Ba5",  "d4",   "exd4", "O-O",  "d3",   "Qb3",   "Qf6",
                                 "e5",    "Qg6",  "Re1",  "Nge7", "Ba3",  "b5",   "Qxb5",  "Rb8",
                                 "Qa4",   "Bb6",  "Nbd2", "Bb7",  "Ne4",  "Qf5",  "Bxd3",  "Qh5",
                                 "Nf6+",  "gxf6", "exf6", "Rg8",  "Rad1", "Qxf3", "Rxe7+", "Nxe7",
                                 "Qxd7+", "Kxd7", "Bf5+", "Ke8",  "Bd7+", "Kf8",  "Bxe7#"};

struct Game {
    std::string white = "\"A\"";
    std::string black = "\"B\"";
    std::string result = "1-0";
    int plies = 47;
};

std::string Pgn(const Game& g)
{
    std::string text =
        "[White " + g.white + "]\n[Black " + g.black + "]\n[Result \"" + g.result + "\"]\n\n";
    for (int i = 0; i < g.plies; ++i) {
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += std::string(Evergreen[i]) + " ";
    }
    return text + (g.result == "*" ? "*" : g.result) + "\n\n";
}

void RunOn(PGNFilter& filter, const std::string& text)
{
    filter.scanner.SetMemoryInput(text.data(), text.size(), "mem");
    filter.Parse();
}

// Length of the line from the root through first children.
int Depth(const MoveTree& tree)
{
    int depth = 0;
    for (int n = tree.FirstChild(0); n != -1; n = tree.FirstChild(n)) ++depth;
    return depth;
}

// Child of node whose move reads text, or -1.
int Child(const MoveTree& tree, int node, const char* text)
{
    for (int n = tree.FirstChild(node); n != -1; n = tree.NextSibling(n))
        if (MoveText(tree.Node(n).move) == text) return n;
    return -1;
}

struct Counts {
    int whiteWins, draws, blackWins, engWinW, engWinB, engDrawW, engDrawB, engLossW, engLossB;
    bool operator==(const Counts&) const = default;
};
Counts CountsOf(const MoveNode& n)
{
    return {n.whiteWins,          n.draws,
            n.blackWins,          n.engineWinsAsWhite,
            n.engineWinsAsBlack,  n.engineDrawsAsWhite,
            n.engineDrawsAsBlack, n.engineLossesAsWhite,
            n.engineLossesAsBlack};
}
void PrintTo(const Counts& c, std::ostream* os)
{
    *os << c.whiteWins << "/" << c.draws << "/" << c.blackWins << " engine " << c.engWinW << ","
        << c.engWinB << "," << c.engDrawW << "," << c.engDrawB << "," << c.engLossW << ","
        << c.engLossB;
}

struct FilterCase {
    const char* name;
    Game game;
    const char* engine;
    bool onlyEngines;
    Sides sides;
    std::vector<String> players;
    bool taken;
    Counts root; // what the game counts in the root, when taken
};

const FilterCase FilterCases[] = {
    {"plain game, no filter", {}, "Quarn", false, Sides::All, {}, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"one side: White normalises to the listed name",
     {"\"Player, A.\"", "\"Other\"", "0-1"},
     "Quarn",
     false,
     Sides::One,
     {"Player, A"},
     true,
     {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"both sides: one listed player is not enough",
     {"\"Player, A.\"", "\"Other\"", "0-1"},
     "Quarn",
     false,
     Sides::Both,
     {"Player, A"},
     false,
     {}},
    {"both sides: two listed players",
     {"\"Player,A\"", "\"Other, B\"", "1/2-1/2"},
     "Quarn",
     false,
     Sides::Both,
     {"Other, B", "Player, A"},
     true,
     {0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"player names compare with case",
     {"\"player, a\"", "\"B\""},
     "Quarn",
     false,
     Sides::One,
     {"Player, A"},
     false,
     {}},
    {"one side with an empty list takes nothing", {}, "Quarn", false, Sides::One, {}, false, {}},
    {"engine as White, found as a substring",
     {"\"Quarn 1.0\"", "\"B\"", "1-0"},
     "Quarn",
     false,
     Sides::All,
     {},
     true,
     {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {"engine as Black loses",
     {"\"A\"", "\"Quarn\"", "1-0"},
     "Quarn",
     false,
     Sides::All,
     {},
     true,
     {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"engine name compares with case",
     {"\"quarn\"", "\"B\"", "0-1"},
     "Quarn",
     false,
     Sides::All,
     {},
     true,
     {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"empty engine name: both sides are the engine",
     {"\"A\"", "\"B\"", "0-1"},
     "",
     false,
     Sides::All,
     {},
     true,
     {0, 0, 0, 0, 1, 0, 0, 1, 0}},
    {"only engine games refuses others",
     {"\"A\"", "\"B\"", "1-0"},
     "Quarn",
     true,
     Sides::One,
     {"A"},
     false,
     {}},
    {"only engine games takes the engine's",
     {"\"A\"", "\"Quarn\"", "1/2-1/2"},
     "Quarn",
     true,
     Sides::All,
     {},
     true,
     {0, 0, 0, 0, 0, 0, 1, 0, 0}},
};

TEST(PGNFilter, AcceptsByPlayersAndEngine)
{
    for (const FilterCase& c : FilterCases) {
        SCOPED_TRACE(c.name);
        PGNFilter filter;
        filter.SetEngineName(c.engine);
        filter.settings.onlyEngineGames = c.onlyEngines;
        filter.settings.sides = c.sides;
        filter.settings.players = c.players;
        RunOn(filter, Pgn(c.game));
        EXPECT_EQ(filter.games, 1);
        EXPECT_EQ(filter.errors, 0);
        EXPECT_EQ(filter.skipped, c.taken ? 0 : 1);
        EXPECT_EQ(CountsOf(filter.tree.Node(0)), c.taken ? c.root : Counts{});
        EXPECT_EQ(Depth(filter.tree), c.taken ? 41 : 0);
        if (c.taken) {
            // Every node on the way counts the game as the root does.
            for (int n = filter.tree.FirstChild(0); n != -1; n = filter.tree.FirstChild(n))
                ASSERT_EQ(CountsOf(filter.tree.Node(n)), c.root);
        }
    }
}

TEST(PGNFilter, EachRunTakesThePlayerListAsItStandsThen)
{
    PGNFilter filter;
    filter.settings.sides = Sides::One;
    filter.settings.players = {"Other"};
    RunOn(filter, Pgn({}));
    EXPECT_EQ(filter.skipped, 1);
    filter.settings.players = {"Other", "A"};
    RunOn(filter, Pgn({}));
    EXPECT_EQ(filter.skipped, 0);
}

// Each listed entry equal to a side counts: a name listed twice makes both sides.
TEST(PGNFilter, NameListedTwiceCountsTwice)
{
    PGNFilter filter;
    filter.settings.sides = Sides::Both;
    filter.settings.players = {"A", "Other", "A"};
    RunOn(filter, Pgn({}));
    EXPECT_EQ(filter.skipped, 0);
    filter.settings.players = {"A", "Other"};
    RunOn(filter, Pgn({}));
    EXPECT_EQ(filter.skipped, 1);
}

TEST(PGNFilter, GameLengthAndLoadDepth)
{
    struct DepthCase {
        const char* name;
        int plies, minGameDepth, loadDepth;
        int expectedDepth; // -1: refused
    };
    const DepthCase cases[] = {
        {"39 half-moves are too short for 40", 39, 40, 40, -1},
        {"40 half-moves are enough", 40, 40, 40, 40},
        {"load depth 40 adds 41 half-moves", 47, 40, 40, 41},
        {"load depth 2 adds three", 47, 0, 2, 3},
        {"load depth 0 adds the whole game", 47, 0, 0, 47},
        {"a game without moves", 0, 0, 0, 0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        PGNFilter filter;
        filter.SetEngineName("Quarn");
        filter.settings.minGameDepth = c.minGameDepth;
        filter.settings.loadDepth = c.loadDepth;
        Game g;
        g.plies = c.plies;
        RunOn(filter, Pgn(g));
        EXPECT_EQ(filter.skipped, c.expectedDepth < 0 ? 1 : 0);
        EXPECT_EQ(Depth(filter.tree), c.expectedDepth < 0 ? 0 : c.expectedDepth);
        EXPECT_EQ(filter.tree.Node(0).whiteWins, c.expectedDepth < 0 ? 0 : 1);
    }
}

TEST(PGNFilter, UnfinishedResultIsCommittedButCountsNowhere)
{
    PGNFilter filter;
    Game g;
    g.result = "*";
    RunOn(filter, Pgn(g));
    EXPECT_EQ(filter.games, 1);
    EXPECT_EQ(filter.skipped, 0);
    EXPECT_EQ(filter.errors, 0);
    EXPECT_EQ(filter.tree.NodeCount(), 1);
    EXPECT_EQ(CountsOf(filter.tree.Node(0)), Counts{});
}

TEST(PGNFilter, SharedOpeningsSumTheirResults)
{
    PGNFilter filter;
    filter.SetEngineName("Quarn");
    filter.settings.minGameDepth = 0;
    RunOn(filter, "[Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n[Result \"0-1\"] 1. e4 c5 0-1\n"
                  "[Result \"1/2-1/2\"] 1. e4 e5 1/2-1/2\n"
                  "[Result \"1-0\"] 1. e4 e5 2. Nf3 Nc6 3. Bb5 } 1-0\n");
    EXPECT_EQ(filter.errors, 1); // its moves are never added
    const MoveTree& t = filter.tree;
    const int e4 = Child(t, 0, "e2e4");
    const int e5 = Child(t, e4, "e7e5");
    const int c5 = Child(t, e4, "c7c5");
    const int nf3 = Child(t, e5, "g1f3");
    ASSERT_TRUE(e4 > 0 && e5 > 0 && c5 > 0 && nf3 > 0);
    EXPECT_EQ(CountsOf(t.Node(0)), (Counts{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CountsOf(t.Node(e4)), (Counts{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CountsOf(t.Node(e5)), (Counts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CountsOf(t.Node(c5)), (Counts{0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CountsOf(t.Node(nf3)), (Counts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.FirstChild(nf3), -1);
    EXPECT_EQ(t.NodeCount(), 5);
}

// Keeps every notification, as the dialog's message queue would, and wakes the test when
// the run has finished. Optionally refuses all (a full queue), or asks for a stop.
class RecordingQueue : public IImportQueue {
public:
    bool refuse = false;
    PGNFilter* stopAtFirstProgress = nullptr;

    bool Post(ImportNotification&& n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (refuse) {
            if (n.message == ImportFinished) m_finished = true;
            m_cv.notify_all();
            return false;
        }
        if (n.message == ImportProgress && stopAtFirstProgress) stopAtFirstProgress->stop = true;
        if (n.message == ImportFinished) m_finished = true;
        received.push_back(std::move(n));
        m_cv.notify_all();
        return true;
    }
    void WaitForFinish()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_finished; });
    }
    std::vector<ImportNotification> received;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_finished = false;
};

std::string ManyGames(int count, std::vector<int> broken)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        bool bad = false;
        for (int b : broken) bad = bad || b == i;
        text += "[Event \"" + std::to_string(i) + "\"]\n[Result \"1-0\"]\n1. e4 e5 2. " +
                (bad ? "Ke3" : "Nf3") + " 1-0\n\n";
    }
    return text;
}

// Runs a whole import on the worker thread the way the dialog does.
void Import(PGNFilter& filter, RecordingQueue& queue, const std::string& path)
{
    filter.window = &queue;
    filter.settings.minGameDepth = 0;
    filter.SetEngineName("Quarn");
    filter.Prepare(path.c_str(), false);
    filter.stop = false;
    ASSERT_TRUE(filter.Start(0));
    queue.WaitForFinish();
    filter.Stop(); // joins the worker, which has posted its last message
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    return WriteFile(name, text);
}

TEST(PGNFilter, NotificationsOfAWorkerRun)
{
    const std::string path = WriteTemp("notify.pgn", ManyGames(25, {10, 17}));
    PGNFilter filter;
    RecordingQueue queue;
    Import(filter, queue, path);

    // Game 10 failed, so no progress then; game 20 was committed with two errors behind it.
    std::vector<std::string> kinds;
    for (const ImportNotification& n : queue.received) {
        std::string k = n.message == ImportProgress
                            ? "progress " + std::to_string(n.first) + "," + std::to_string(n.second)
                        : n.message == ImportError    ? "error"
                        : n.message == ImportFinished ? "finished"
                                                      : "?";
        kinds.push_back(k);
        EXPECT_EQ(n.report != nullptr, n.message == ImportError);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"error", "error", "progress 20,2", "finished"}));
    EXPECT_NE(std::string(queue.received[0].report->c_str()).find("Event: \"10\""),
              std::string::npos);
    EXPECT_NE(std::string(queue.received[1].report->c_str()).find("Event: \"17\""),
              std::string::npos);
    EXPECT_EQ(filter.games, 25);
    EXPECT_EQ(filter.errors, 2);
    EXPECT_EQ(filter.tree.Node(0).whiteWins, 23);
    EXPECT_FALSE(filter.HasThread());
}

TEST(PGNFilter, RefusedNotificationsAreFreedBySender)
{
    // Leak detection of the sanitizer build checks that the refused reports were freed.
    const std::string path = WriteTemp("refused.pgn", ManyGames(12, {3, 4, 5}));
    PGNFilter filter;
    RecordingQueue queue;
    queue.refuse = true;
    Import(filter, queue, path);
    EXPECT_TRUE(queue.received.empty());
    EXPECT_EQ(filter.errors, 3);
}

TEST(PGNFilter, StopMidFileEndsAfterTheCurrentGame)
{
    const std::string path = WriteTemp("stop.pgn", ManyGames(40, {}));
    PGNFilter filter;
    RecordingQueue queue;
    queue.stopAtFirstProgress = &filter;
    Import(filter, queue, path);
    EXPECT_EQ(filter.games, 10);
    EXPECT_EQ(filter.tree.Node(0).whiteWins, 10);
    ASSERT_EQ(queue.received.size(), 2u);
    EXPECT_EQ(queue.received.back().message, ImportFinished);

    // A second run adds to the same tree.
    RecordingQueue again;
    Import(filter, again, path);
    EXPECT_EQ(filter.games, 40);
    EXPECT_EQ(filter.tree.Node(0).whiteWins, 50);
}

// Regression: the dialog presses Import again once ImportFinished has arrived, without a
// Stop in between; the second Start used to assign over the finished worker's thread.
TEST(PGNFilter, TwoRunsInARowWithoutStop)
{
    const std::string path = WriteTemp("tworuns.pgn", ManyGames(3, {}));
    PGNFilter filter;
    RecordingQueue first, second;
    filter.settings.minGameDepth = 0;
    filter.SetEngineName("Quarn");
    filter.window = &first;
    filter.Prepare(path.c_str(), false);
    ASSERT_TRUE(filter.Start(0));
    first.WaitForFinish();
    filter.window = &second;
    filter.Prepare(path.c_str(), false);
    ASSERT_TRUE(filter.Start(0));
    second.WaitForFinish();
    filter.Stop();
    EXPECT_EQ(filter.games, 3);
    EXPECT_EQ(filter.tree.Node(0).whiteWins, 6);
}

// Games whose knights go out and back come to the start position again. The import adds
// moves by the keys the parser kept, so it must know that position for the start (held at
// the root, outside the index): the node reached holds no list of its own but the root's, and
// the moves after it go into the root's list. One thread and several must build the tree
// that adding the same lines move by move on a position builds.
TEST(PGNFilter, GamesComingBackToTheStartShareTheRootsList)
{
    const std::string games = "[Result \"1-0\"] 1. Nf3 Nf6 2. Ng1 Ng8 3. e4 e5 1-0\n"
                              "[Result \"1/2-1/2\"] 1. Nf3 Nf6 2. Ng1 Ng8 3. Nc3 1/2-1/2\n"
                              "[Result \"0-1\"] 1. e4 e5 2. Nf3 Nf6 3. Ng1 Ng8 4. Nf3 0-1\n"
                              "[Result \"1-0\"] 1. Nc3 Nf6 2. Nb1 Ng8 3. Nf3 Nf6 1-0\n";
    const char* const lines[] = {"1. Nf3 Nf6 2. Ng1 Ng8 3. e4 e5", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nc3",
                                 "1. e4 e5 2. Nf3 Nf6 3. Ng1 Ng8 4. Nf3",
                                 "1. Nc3 Nf6 2. Nb1 Ng8 3. Nf3 Nf6"};
    MoveTree expected;
    for (const char* line : lines) (void)AddLine(expected, line);
    const std::string path = WriteTemp("backtostart.pgn", games);
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        PGNFilter filter;
        RecordingQueue queue;
        filter.jobs = jobs;
        filter.chunkSize = 40; // several pieces, for several threads
        filter.settings.loadDepth = 0;
        Import(filter, queue, path);
        const MoveTree& t = filter.tree;
        ASSERT_EQ(t.NodeCount(), expected.NodeCount());
        for (int n = 0; n < t.NodeCount(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(t.Node(n).move, expected.Node(n).move);
            EXPECT_EQ(t.Node(n).owner, expected.Node(n).owner);
            EXPECT_EQ(t.FirstChild(n), expected.FirstChild(n));
            EXPECT_EQ(t.NextSibling(n), expected.NextSibling(n));
        }
        // Worked out by hand: Ng8 of the first game (node 4) shares the root's list, in which
        // e4, then Nc3, follow Nf3; the second game's Nc3 and the last game's first move are
        // one node.
        const int ng8 = Child(t, Child(t, Child(t, Child(t, 0, "g1f3"), "g8f6"), "f3g1"), "f6g8");
        ASSERT_GT(ng8, 0);
        EXPECT_FALSE(t.Node(ng8).owner);
        EXPECT_EQ(t.FirstChild(ng8), t.FirstChild(0));
        const int e4 = Child(t, 0, "e2e4");
        const int nc3 = Child(t, 0, "b1c3");
        EXPECT_EQ(t.NextSibling(t.FirstChild(0)), e4);
        EXPECT_EQ(t.NextSibling(e4), nc3);
        EXPECT_EQ(t.NextSibling(nc3), -1);
        // Nc3 is counted by the second game (through the node back at the start) and the
        // last one; e4 by the first and the third.
        EXPECT_EQ(CountsOf(t.Node(nc3)), (Counts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(CountsOf(t.Node(e4)), (Counts{1, 0, 1, 0, 0, 0, 0, 0, 0}));
    }
}

// Regression: a file that could not be read to its end looked like the end of the input, so
// the dialog could not tell a cut import from a whole one.
TEST(PGNFilter, InputThatCannotBeReadIsReportedAndFlagged)
{
    const std::string good = WriteTemp("good.pgn", ManyGames(2, {}));
    const std::string missing = TempPath("does_not_exist.pgn");
    const std::string folder = testing::TempDir();
    const std::string nul = WriteTemp("nul.pgn", ManyGames(1, {}) + '\0' + "x");
    struct Case {
        const char* name;
        std::string list;
        int games;
        std::string report; // the one input report expected; "" for none
    };
    // A report of the input names the file and the reason, and the place in the file when
    // there is one; nothing of a game. Regression: it carried the tags of the last game read
    // before it ("Event: \"2\"" here).
    const Case cases[] = {
        {"whole input", good, 2, ""},
        {"a file that cannot be opened ends the input", good + ";" + missing + ";" + good, 2,
         "Failed to open file: No such file or directory\r\nFilename: \"" + missing +
             "\"\r\n\r\n"},
        {"a file that cannot be read", folder + ";" + good, 2,
         "Failed to read file: Is a directory\r\nFilename: \"" + folder + "\"\r\n\r\n"},
        {"a zero byte ends the input", nul, 1,
         "Input ends at a zero byte; the rest of the input was not read\r\nFilename: \"" + nul +
             "\"\r\nText: \"\"  Line: 5  Pos: 1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PGNFilter filter;
        RecordingQueue queue;
        Import(filter, queue, c.list);
        EXPECT_EQ(filter.games, c.games);
        EXPECT_EQ(filter.errors, 0); // no game failed
        EXPECT_EQ(filter.InputIncomplete(), !c.report.empty());
        std::vector<std::string> reports;
        for (const ImportNotification& n : queue.received)
            if (n.message == ImportError) reports.push_back(n.report->c_str());
        ASSERT_EQ(reports.size(), c.report.empty() ? 0u : 1u);
        if (!c.report.empty()) {
            EXPECT_EQ(reports[0], c.report);
        }
        EXPECT_EQ(queue.received.back().message, ImportFinished);
    }
}

TEST(NormaliseName, CommasBlanksQuotesAndStops)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\"Player, A.\"", "Player, A"},
        {"\"Carlsen,Magnus\"", "Carlsen, Magnus"},
        {"\"Morphy, Paul \"", "Morphy, Paul"},
        {"", ""},
        {"a.b c\"d", "abcd"},
        {",,", ", , "},
        {"\"Gy\xf6rgy\"", "Gy\xf6rgy"},
        {"\"Smith, \\\"Joe\\\"\"", "Smith, Joe"},
        {"\"C:\\\\dir\\x\"", "C:\\dir\\x"},
    };
    for (const auto& [raw, normal] : cases) {
        EXPECT_EQ(std::string(NormaliseName(raw).c_str()), normal) << raw;
        // A normalised name stays as it is, so names typed from a scan list match.
        EXPECT_EQ(std::string(NormaliseName(NormaliseName(raw)).c_str()), normal) << raw;
    }
}

// Small letters written by hand from the Unicode charts.
TEST(FoldCase, LatinGreekAndCyrillicCapitals)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Player, A", "player, a"},
        {"GR\xc3\x9cN", "gr\xc3\xbcn"},                      // GRÜN
        {"\xc3\x80\xc3\x96\xc3\x97\xc3\x98\xc3\x9e\xc3\x9f", // ÀÖ×ØÞß
         "\xc3\xa0\xc3\xb6\xc3\x97\xc3\xb8\xc3\xbe\xc3\x9f"},
        {"\xc4\x86IRI\xc4\x86", "\xc4\x87iri\xc4\x87"}, // ĆIRIĆ
        {"\xc5\x81\xc4\xbd\xc5\xb9\xc5\xb8\xc4\xb0",    // ŁĽŹŸİ
         "\xc5\x82\xc4\xbe\xc5\xba\xc3\xbf\xc4\xb0"},
        {"\xce\xa9\xce\x91", "\xcf\x89\xce\xb1"},    // ΩΑ
        {"\xd0\x9a\xd0\x90\xd0\xa1\xd0\xaf\xd0\x81", // КАСЯЁ
         "\xd0\xba\xd0\xb0\xd1\x81\xd1\x8f\xd1\x91"},
        {"Gy\xf6rgy \xc3", "gy\xf6rgy \xc3"}, // not UTF-8: the bytes stay
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(FoldCase(text), folded) << text;
}

TEST(PGNReader, ListsEachPlayerOnceWithoutRegardToCase)
{
    PGNReader reader;
    const std::string text =
        "[White \"Player, A\"][Black \"B.\"][Result \"1-0\"] 1. e4 1-0\n"
        "[White \"PLAYER,A\"][Black \"c\"][Result \"1-0\"] 1. e4 1-0\n"
        "[White \"C\"][Black \"b\"][Result \"1-0\"] 1. e4 e5 2. Ke3 1-0\n"
        "[White \"Gr\xc3\xbcn\"][Black \"GR\xc3\x9cN\"][Result \"1-0\"] 1. e4 1-0\n"
        "[White \"D\"][Black \"E\"][Result \"1-0\"] 1. e4\n";
    reader.scanner.SetMemoryInput(text.data(), text.size(), "mem");
    reader.Parse();
    std::vector<std::string> names;
    for (const String& s : reader.list) names.push_back(s.c_str());
    // Failed and dropped games give no names.
    // Regression: case was ignored for A-Z only, so Grün and GRÜN were two players.
    EXPECT_EQ(names, (std::vector<std::string>{"Player, A", "B", "c", "Gr\xc3\xbcn"}));
    EXPECT_EQ(reader.skipped, 3);
    EXPECT_EQ(reader.errors, 1);
}

} // namespace

namespace {
// Sets the nine counters of a node.
void SetCounters(MoveNode& n, std::int32_t value)
{
    for (std::int32_t* counter :
         {&n.whiteWins, &n.draws, &n.blackWins, &n.engineWinsAsWhite, &n.engineWinsAsBlack,
          &n.engineDrawsAsWhite, &n.engineDrawsAsBlack, &n.engineLossesAsWhite,
          &n.engineLossesAsBlack})
        *counter = value;
}
} // namespace

// Regression: a counter at 2147483647 plus one game was undefined behaviour and showed
// "White:-2147483648". Nine games, one for each counter: the root's counters stay at their
// largest value, those one below it reach it, and a new node counts from 0, on one thread
// and on several.
TEST(PGNFilter, CountersStopAtTheirLargestValue)
{
    constexpr std::int32_t Max = 2147483647;
    std::string games;
    for (const char* result : {"1-0", "1/2-1/2", "0-1"})
        for (const auto& [white, black] : {std::pair{"\"A\"", "\"B\""}, {"\"Quarn\"", "\"B\""},
                                           {"\"A\"", "\"Quarn\""}})
            games += Pgn(Game{white, black, result, 2});
    const std::string path = WriteTemp("saturated.pgn", games);
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        PGNFilter filter;
        RecordingQueue queue;
        filter.jobs = jobs;
        filter.chunkSize = 100; // several pieces, for several threads
        const std::vector<int> e4 = AddLine(filter.tree, "1. e4");
        SetCounters(filter.tree.Node(0), Max);
        SetCounters(filter.tree.Node(e4[0]), Max - 1);
        Import(filter, queue, path);
        const MoveTree& t = filter.tree;
        ASSERT_EQ(filter.games, 9);
        const Counts max{Max, Max, Max, Max, Max, Max, Max, Max, Max};
        EXPECT_EQ(CountsOf(t.Node(0)), max);
        EXPECT_EQ(CountsOf(t.Node(e4[0])), max);
        EXPECT_EQ(CountsOf(t.Node(Child(t, e4[0], "e7e5"))), (Counts{1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_STREQ(StatisticText(t.Node(0)).c_str(),
                     "White:2147483647  Draws:2147483647  Black:2147483647");
    }
}

// A named pipe nobody writes to: the run prepared to open its files itself never makes its
// owner wait (neither in the preparation nor in Stop), and its input simply ends when the run
// is stopped. Before, opening the pipe waited for a writer: on the owner's thread in Prepare,
// or on the worker, where Stop then waited for it for ever.
TEST(PGNFilter, APipeNobodyWritesToHoldsNeitherOwnerNorStop)
{
    const std::string pipe = TempPath("silent.pgn");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PGNFilter filter;
    RecordingQueue queue;
    filter.window = &queue;
    filter.jobs = 1;
    filter.PrepareForRun({String(pipe.c_str())}, false);
    ASSERT_TRUE(filter.Start(0));
    filter.Stop(); // returns: the worker's wait on the pipe ends with the stop
    EXPECT_FALSE(filter.HasThread());
    EXPECT_EQ(filter.games, 0);
    EXPECT_EQ(filter.errors, 0);
}
