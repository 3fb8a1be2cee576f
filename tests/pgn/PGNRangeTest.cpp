#include "pgn/PGNRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "GeneratedGames.h"
#include "TestCompress.h"
#include "TestFiles.h"
#include "pgn/PGNLines.h"

// Ranges of one file that meet end to end read every game of the file once, each as the
// reading of the whole file reads it: the same main lines and results, the same error reports
// with their lines and columns, in the same order. The generated games hold what makes a cut
// hard: comments, strings and variations over lines that look like game starts, games that
// run into the next one, text between games.

namespace {

// What a reading gives: one line per game (without the game's number, which counts from 1 in
// every run), every error report whole, and the input problems.
struct Reading {
    std::vector<std::string> games;
    std::vector<std::string> problems;
};

class RecordingLines : public PGNLines {
public:
    std::vector<std::string>* reports = nullptr;
    void ReportError(const String& report) override
    {
        reports->push_back(report.c_str());
        PGNLines::ReportError(report);
    }
};

void Read(RecordingLines& lines, Reading& into)
{
    lines.reports = &into.games;
    lines.output = [&into](const std::string& line) {
        into.games.push_back(line.substr(line.find(' ') + 1));
    };
    lines.Parse();
    for (const InputProblem& p : lines.InputProblems())
        into.problems.push_back(InputProblemText(p).c_str());
}

Reading Whole(const std::string& file)
{
    Reading r;
    RecordingLines lines;
    lines.OpenFiles(file.c_str());
    Read(lines, r);
    return r;
}

// The ranges between the cuts (ascending, first 0), the last one to the end of the file.
Reading InRanges(const std::string& file, const std::vector<std::int64_t>& cuts,
                 std::int64_t lookBack)
{
    Reading r;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        RecordingLines lines;
        PGNRangeBounds bounds;
        bounds.start = cuts[i];
        bounds.end = i + 1 < cuts.size() ? cuts[i + 1] : -1;
        bounds.lookBack = lookBack;
        lines.OpenRange(file.c_str(), bounds);
        Read(lines, r);
    }
    return r;
}

// Offsets just inside every comment, string and variation of text, and on the line ends
// before the games' tags: the places where a cut is hardest to read across.
std::vector<std::int64_t> HardPlaces(const std::string& text)
{
    std::vector<std::int64_t> places;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i - 1] == '{' || text[i - 1] == '"' || text[i - 1] == '(' ||
            (text[i - 1] == '\n' && text[i] == '['))
            places.push_back(static_cast<std::int64_t>(i));
    return places;
}

std::vector<std::int64_t> Cuts(std::vector<std::int64_t> places, std::size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::shuffle(places.begin(), places.end(), rng);
    places.resize(std::min(places.size(), count));
    places.push_back(0);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

} // namespace

TEST(PGNRange, RangesTogetherReadEveryGameOnceAsTheWholeFileReadsIt)
{
    const std::string games = GameMaker(23).Games(400);
    struct Case {
        const char* name;
        std::string bytes; // of the file
        std::string text;  // as the importer reads it (the cuts are offsets into it)
    };
    const Case cases[] = {
        {"plain text", games, games},
        {"CR LF line ends", WithCrLf(games), games},
        {"xz compressed", Xz(games), games},
        {"an end byte with text behind it", games + "\x1A[Event \"after the end\"]\n1. e4 *\n",
         games},
    };
    const std::vector<std::int64_t> hard = HardPlaces(games);
    std::vector<std::int64_t> even;
    for (std::size_t at = 0; at < games.size(); at += 997)
        even.push_back(static_cast<std::int64_t>(at));
    for (const Case& c : cases) {
        const std::string file = WriteFile("games.pgn", c.bytes);
        const Reading whole = Whole(file);
        ASSERT_GT(whole.games.size(), 400u) << c.name;
        for (const auto& [what, cuts] :
             {std::pair{"every 997 bytes", even},
              std::pair{"inside comments and strings", Cuts(hard, 60, 1)},
              std::pair{"a few cuts", Cuts(hard, 3, 2)},
              std::pair{"one range", std::vector<std::int64_t>{0}}}) {
            for (std::int64_t lookBack : {PGNRangeBounds::DefaultLookBack, std::int64_t{3000}}) {
                SCOPED_TRACE(std::string(c.name) + ", " + what + ", look-back " +
                             std::to_string(lookBack));
                const Reading ranges = InRanges(file, cuts, lookBack);
                EXPECT_EQ(ranges.problems, whole.problems);
                EXPECT_EQ(ranges.games, whole.games);
            }
        }
    }
}

TEST(PGNRange, ARangeThatCannotBeReadApartSaysSoInsteadOfMiscounting)
{
    // With a look-back shorter than the comments that hold lines looking like game starts,
    // the reading that finds a range's entry may not have fallen in step with the whole
    // reading there. The range before it then meets no game start where it enters: that is an
    // input problem, never a game read twice or lost without a word.
    const std::string games = GameMaker(29).Games(300);
    const std::string file = WriteFile("games.pgn", games);
    const Reading whole = Whole(file);
    int refused = 0;
    for (unsigned seed = 0; seed < 12; ++seed) {
        const Reading ranges = InRanges(file, Cuts(HardPlaces(games), 80, seed), 40);
        if (ranges.problems.empty()) {
            EXPECT_EQ(ranges.games, whole.games) << "seed " << seed;
        } else {
            ++refused;
            for (const std::string& p : ranges.problems)
                EXPECT_NE(p.find("The range cannot be read apart from the next one"),
                          std::string::npos)
                    << p;
        }
    }
    // The fixture reaches the case it is about.
    EXPECT_GT(refused, 0);
}

TEST(PGNRange, EdgesOfTheRanges)
{
    const std::string text =
        "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
        "[Event \"b\"]\n[Result \"0-1\"]\n\n1. d4 {a [Event \"c\"] in it} d5 0-1\n";
    const std::string file = WriteFile("two.pgn", text);
    const std::int64_t second = static_cast<std::int64_t>(text.find("[Event \"b\""));
    struct Case {
        const char* name;
        std::int64_t start, end;
        std::vector<std::string> games;
    };
    const Case cases[] = {
        {"the whole file", 0, -1, {"0 e2e4 e7e5", "2 d2d4 d7d5"}},
        {"to the second game's first byte", 0, second, {"0 e2e4 e7e5"}},
        {"from the second game's first byte", second, -1, {"2 d2d4 d7d5"}},
        {"from inside the first game's tags", 3, -1, {"2 d2d4 d7d5"}},
        {"inside a comment to the end", second + 40, -1, {}},
        {"beyond the end", 100000, -1, {}},
        {"an empty range inside a game", 5, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r;
        RecordingLines lines;
        lines.OpenRange(file.c_str(), {c.start, c.end, PGNRangeBounds::DefaultLookBack});
        Read(lines, r);
        EXPECT_EQ(r.games, c.games);
        EXPECT_TRUE(r.problems.empty());
    }
}

TEST(PGNRange, AnEndBeyondTheTextAsksForItsEndBetweenGames)
{
    // The place where the next file of a list begins: a game cut off by the file's end would
    // be read on into that file by the import of the list.
    const std::string game = "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    struct Case {
        const char* name;
        std::string text;
        std::int64_t end;
        bool refused;
    };
    const Case cases[] = {
        {"ends between games", game + game, 1 << 30, false},
        {"ends inside the moves", game + "[Event \"b\"]\n[Result \"1-0\"]\n\n1. d4", 1 << 30, true},
        {"ends inside the tags", game + "[Event \"b\"]\n", 1 << 30, true},
        {"ends inside a comment", game + "{to be continued", 1 << 30, true},
        {"ends inside the moves, read to the end", game + "[Event \"b\"]\n\n1. d4", -1, false},
        {"a comment after the last game", game + "{the end}\n", 1 << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteFile("end.pgn", c.text);
        for (std::int64_t start : {std::int64_t{0}, std::int64_t{20}}) {
            Reading r;
            RecordingLines lines;
            lines.OpenRange(file.c_str(), {start, c.end, PGNRangeBounds::DefaultLookBack});
            Read(lines, r);
            EXPECT_EQ(r.problems.size(), c.refused ? 1u : 0u);
        }
    }
}

TEST(PGNRange, AFileThatCannotBeOpenedIsAProblemOfTheRange)
{
    Reading r;
    RecordingLines lines;
    lines.OpenRange(TempPath("missing.pgn").c_str(), {10, 20, PGNRangeBounds::DefaultLookBack});
    Read(lines, r);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("Failed to open file"), std::string::npos) << r.problems[0];
    EXPECT_TRUE(r.games.empty());
}
