#include "pgn/GameSelection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "pgn/PGNFilter.h"

namespace {

// One game of the fixture; a tag given as nullptr is left out.
struct FixtureGame {
    const char* event;
    const char* white;
    const char* whiteElo;
    const char* black;
    const char* blackElo;
    const char* date;
    const char* timeControl;
    const char* site;
    const char* result;
    const char* moves;
};

// Eight short games with what the filters read. A6 is A1 again in another collection (other
// event, site and time control); A7 has A1's players, date and result but other moves.
const FixtureGame Fixture[] = {
    {"Titled Arena", "Anna", "2450", "Bob", "2300", "2019.06.15", "180+2", "Lichess.org", "1-0",
     "1. e4 e5"},
    {"Tata Steel", "Carl", "2600", "Dora", nullptr, "2019.??.??", "5400+30", "Wijk aan Zee",
     "1/2-1/2", "1. d4 d5"},
    {"Bullet Arena", "Eve", "1900", "Finn", "2000", "2018.03.02", "60+0", "lichess.org", "0-1",
     "1. c4 e5"},
    {"Corr Cup", "Gus", "?", "Hal", "2500", "????.??.??", "-", "ICCF", "1-0", "1. Nf3 d5"},
    {"Titled Arena", "Ida", "2200", "Jan", "2200", nullptr, nullptr, "Lichess.org", "*",
     "1. e4 c5"},
    {"Titled Arena (copy)", "Anna", "2450", "Bob", "2300", "2019.06.15", "?", "chessgames.com",
     "1-0", "1. e4 e5"},
    {"Titled Arena", "Anna", "2450", "Bob", "2300", "2019.06.15", "180+2", "Lichess.org", "1-0",
     "1. e4 e6"},
    {"Rapid Cup", "Kim", "2800", "Lea", "2750", "2020.01.01", "600+5", "Berlin", "0-1", "1. g3 g6"},
};

std::string FixtureText()
{
    std::string text;
    for (const FixtureGame& g : Fixture) {
        const std::pair<const char*, const char*> tags[] = {
            {"Event", g.event},       {"Site", g.site},         {"Date", g.date},
            {"White", g.white},       {"Black", g.black},       {"Result", g.result},
            {"WhiteElo", g.whiteElo}, {"BlackElo", g.blackElo}, {"TimeControl", g.timeControl}};
        for (const auto& [name, value] : tags)
            if (value) text += std::string("[") + name + " \"" + value + "\"]\n";
        text += std::string("\n") + g.moves + " " + g.result + "\n\n";
    }
    return text;
}

// A filter that notes the games it commits by their number in the fixture (A1 .. A8, read
// from the Event tag's order of appearance).
class NotingFilter : public PGNFilter {
public:
    std::vector<int> committed;
    void CommitGame() override
    {
        committed.push_back(games.load());
        PGNFilter::CommitGame();
    }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BookBytes(const MoveTree& tree)
{
    const std::string path = TempPath("selection.book");
    String error;
    EXPECT_TRUE(tree.Save(path.c_str(), error)) << error.c_str();
    const std::string bytes = ReadAll(path);
    std::remove(path.c_str());
    return bytes;
}

struct FilterCase {
    const char* name;
    void (*set)(ImportSettings&);
    std::vector<int> taken; // games of the fixture, from 1
    int skipped, filtered, undated;
};

const FilterCase FilterCases[] = {
    {"no further filter", [](ImportSettings&) {}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0},
    {"minimum rating: both players, unrated ones fail",
     [](ImportSettings& s) { s.minElo = 2400; },
     {8},
     0,
     7,
     0},
    {"minimum rating, unrated players kept",
     [](ImportSettings& s) {
         s.minElo = 2400;
         s.keepUnrated = true;
     },
     {2, 4, 8},
     0,
     5,
     0},
    {"maximum rating", [](ImportSettings& s) { s.maxElo = 2300; }, {3, 5}, 0, 6, 0},
    {"minimum average rating",
     [](ImportSettings& s) { s.minAverageElo = 2350; },
     {1, 6, 7, 8},
     0,
     4,
     0},
    {"average rating, unrated kept",
     [](ImportSettings& s) {
         s.minAverageElo = 2350;
         s.keepUnrated = true;
     },
     {1, 2, 4, 6, 7, 8},
     0,
     2,
     0},
    // 2019.??.?? may lie on either side of June: kept and undated, as are the games with no
    // known date.
    {"from a month",
     [](ImportSettings& s) {
         s.from = {2019, 6, 0};
     },
     {1, 2, 4, 5, 6, 7, 8},
     0,
     1,
     3},
    // 2019.??.?? lies within 2019 whatever its month.
    {"to a year",
     [](ImportSettings& s) {
         s.to = {2019, 0, 0};
     },
     {1, 2, 3, 4, 5, 6, 7},
     0,
     1,
     2},
    {"from a day to a month",
     [](ImportSettings& s) {
         s.from = {2019, 6, 16};
         s.to = {2019, 12, 0};
     },
     {2, 4, 5},
     0,
     5,
     3},
    {"blitz",
     [](ImportSettings& s) { s.timeControls = TimeClassBit(TimeClass::Blitz); },
     {1, 7},
     0,
     6,
     0},
    {"classical and correspondence, unknown kept",
     [](ImportSettings& s) {
         s.timeControls =
             TimeClassBit(TimeClass::Classical) | TimeClassBit(TimeClass::Correspondence);
         s.keepUnknownTimeControl = true;
     },
     {2, 4, 5, 6},
     0,
     4,
     0},
    {"bullet and rapid",
     [](ImportSettings& s) {
         s.timeControls = TimeClassBit(TimeClass::Bullet) | TimeClassBit(TimeClass::Rapid);
     },
     {3, 8},
     0,
     6,
     0},
    {"event, in any case", [](ImportSettings& s) { s.event = "ARENA"; }, {1, 3, 5, 6, 7}, 0, 3, 0},
    {"site, in any case", [](ImportSettings& s) { s.site = "lichess"; }, {1, 3, 5, 7}, 0, 4, 0},
    {"decisive games", [](ImportSettings& s) { s.decisive = true; }, {1, 3, 4, 6, 7, 8}, 0, 2, 0},
    {"no duplicates: the second A1 goes, other moves stay",
     [](ImportSettings& s) { s.noDuplicates = true; },
     {1, 2, 3, 4, 5, 7, 8},
     0,
     1,
     0},
    // The first A1 is left out by the event: the copy is the first of them taken.
    {"no duplicates among the games taken only",
     [](ImportSettings& s) {
         s.noDuplicates = true;
         s.event = "copy";
     },
     {6},
     0,
     7,
     0},
    // A game refused by the player filter is skipped, whatever the further filters say.
    {"skipped before filtered",
     [](ImportSettings& s) {
         s.players = {"Kim"};
         s.sides = Sides::One;
         s.decisive = true;
         s.minElo = 2000;
     },
     {8},
     7,
     0,
     0},
};

} // namespace

TEST(GameSelection, EachFilterOnTheFixture)
{
    const std::string file = WriteFile("selection.pgn", FixtureText());
    for (const FilterCase& c : FilterCases) {
        SCOPED_TRACE(c.name);
        ImportSettings settings;
        settings.files = {file.c_str()};
        settings.minGameDepth = 0;
        c.set(settings);

        NotingFilter alone;
        ApplyImportSettings(alone, settings);
        alone.jobs = 1;
        alone.decoders = -1;
        alone.Run(); // on this thread; nothing is posted without a window
        EXPECT_EQ(alone.committed, c.taken);
        const ImportCounts counts = CountsOf(alone);
        EXPECT_EQ(counts, (ImportCounts{8, 8, c.skipped, 0, c.filtered, c.undated}));

        // The parallel import, cut at every byte, gives the same book and counters.
        for (const int chunkSize : {1, 40, 1 << 20}) {
            SCOPED_TRACE(chunkSize);
            PGNFilter parallel;
            ApplyImportSettings(parallel, settings);
            parallel.jobs = 3;
            parallel.chunkSize = chunkSize;
            parallel.cutAtGameStarts = chunkSize > 1;
            parallel.Run();
            EXPECT_EQ(CountsOf(parallel), counts);
            EXPECT_EQ(BookBytes(parallel.tree), BookBytes(alone.tree));
        }
    }
}

TEST(GameSelection, TimeControlClasses)
{
    struct Case {
        const char* value;
        TimeClass expected;
    };
    // The estimate is base + 40 x increment seconds.
    const Case cases[] = {
        {"\"60+0\"", TimeClass::Bullet},
        {"\"179\"", TimeClass::Bullet},
        {"\"120+1\"", TimeClass::Bullet},
        {"\"180\"", TimeClass::Blitz},
        {"\"180+2\"", TimeClass::Blitz},
        {"\"479\"", TimeClass::Blitz},
        {"\"300+5\"", TimeClass::Rapid},
        {"\"1499\"", TimeClass::Rapid},
        {"\"1500\"", TimeClass::Classical},
        {"\"5400+30\"", TimeClass::Classical},
        {"\"40/7200:3600\"", TimeClass::Classical},
        {"\"40/300\"", TimeClass::Blitz},
        {"\"*180\"", TimeClass::Blitz},
        {"600+5", TimeClass::Rapid},
        {"\"-\"", TimeClass::Correspondence},
        {"\"?\"", TimeClass::Unknown},
        {"\"\"", TimeClass::Unknown},
        {"\"5 min\"", TimeClass::Unknown},
        {"\"300+\"", TimeClass::Unknown},
        {"\"+5\"", TimeClass::Unknown},
        {"\"40/\"", TimeClass::Unknown},
        {"\"300x\"", TimeClass::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ClassifyTimeControl(c.value), c.expected);
    }
    for (int i = 0; i < TimeClassCount; ++i) {
        const auto c = static_cast<TimeClass>(i);
        TimeClass read = TimeClass::Unknown;
        EXPECT_TRUE(ParseTimeClass(TimeClassName(c), read));
        EXPECT_EQ(read, c);
    }
    TimeClass read = TimeClass::Blitz;
    for (const char* bad : {"unknown", "Blitz", "", "classic"})
        EXPECT_FALSE(ParseTimeClass(bad, read));
    EXPECT_EQ(read, TimeClass::Blitz);
}

TEST(GameSelection, DatesOfBoundsAndGames)
{
    struct BoundCase {
        const char* text;
        bool read;
        PGNDate date;
        const char* written; // DateBoundText of it
    };
    const BoundCase bounds[] = {
        {"2019", true, {2019, 0, 0}, "2019"},
        {"2019.06", true, {2019, 6, 0}, "2019.06"},
        {"2019.06.15", true, {2019, 6, 15}, "2019.06.15"},
        {"1851.7.1", true, {1851, 7, 1}, "1851.07.01"},
        {"2019.13", false, {}, ""},
        {"2019.00", false, {}, ""},
        {"2019.06.32", false, {}, ""},
        {"2019.06.", false, {}, ""},
        {"0", false, {}, ""},
        {"20190", false, {}, ""},
        {"2019-06-15", false, {}, ""},
        {"", false, {}, ""},
        {"2019.??.??", false, {}, ""},
        {"2019.06.15.1", false, {}, ""},
    };
    for (const BoundCase& c : bounds) {
        SCOPED_TRACE(c.text);
        PGNDate date;
        EXPECT_EQ(ParseDateBound(c.text, date), c.read);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(std::string(DateBoundText(date).c_str()), c.written);
    }

    struct GameCase {
        const char* value;
        PGNDate date;
    };
    const GameCase games[] = {
        {"\"2019.06.15\"", {2019, 6, 15}},
        {"\"2019.06.??\"", {2019, 6, 0}},
        {"\"2019.??.??\"", {2019, 0, 0}},
        {"\"2019.??.15\"", {2019, 0, 0}},
        {"\"????.06.15\"", {}},
        {"\"????.??.??\"", {}},
        {"\"2019\"", {2019, 0, 0}},
        {"\"19xx.01.01\"", {}},
        {"\"2019.13.01\"", {2019, 0, 0}},
        {"\"\"", {}},
        {"\"2019/06/15\"", {}},
        {"2019.06.15", {2019, 6, 15}},
    };
    for (const GameCase& c : games) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ReadGameDate(c.value), c.date);
    }
}

TEST(GameSelection, RatingsAsTheTagsGiveThem)
{
    struct Case {
        const char* value;
        std::int32_t elo; // 0: unrated
    };
    const Case cases[] = {{"\"2450\"", 2450}, {"\"0\"", 0},     {"\"\"", 0},      {"\"?\"", 0},
                          {"\"-\"", 0},       {"\"2450a\"", 0}, {"\"12345\"", 0}, {"1800", 1800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FilterTags tags;
        tags.Take("WhiteElo", c.value);
        tags.Take("BlackElo", "\"2000\"");
        tags.Take("Annotator", "\"3000\"");
        EXPECT_EQ(tags.whiteElo, c.elo);
        EXPECT_EQ(tags.blackElo, 2000);
    }
}

TEST(GameSelection, HashSetHoldsEveryHashOnce)
{
    GameHashSet set;
    std::vector<std::uint64_t> hashes;
    // Values alike in their low bits, 0 among them, which the table stores as 1.
    for (std::uint64_t i = 0; i < 5000; ++i) hashes.push_back(i << 40);
    for (const std::uint64_t h : hashes) EXPECT_TRUE(set.Insert(h)) << h;
    EXPECT_EQ(set.Size(), hashes.size());
    for (const std::uint64_t h : hashes) EXPECT_FALSE(set.Insert(h)) << h;
    EXPECT_FALSE(set.Insert(1)); // as 0
    set.Clear();
    EXPECT_TRUE(set.Insert(hashes[7]));
}

TEST(GameSelection, FileListsSplitJoinAndRefuseSeparators)
{
    struct Case {
        const char* list;
        std::vector<String> names;
    };
    const Case cases[] = {
        {"a.pgn;b.pgn", {"a.pgn", "b.pgn"}},
        {"a.pgn", {"a.pgn"}},
        {"", {}},
        {";a.pgn", {"", "a.pgn"}},
        {"a.pgn;;b.pgn", {"a.pgn", "", "b.pgn"}},
        {"a.pgn;", {"a.pgn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitFileList(c.list), c.names);
        // Joined again, a list gives its own text, save for a ";" at its end.
        const std::string list = c.list;
        if (list.empty() || list.back() != ';') {
            EXPECT_EQ(std::string(JoinFileList(c.names).c_str()), list);
        }
    }
    const std::vector<String> names = {"a.pgn", "semi;colon.pgn", "b;c"};
    EXPECT_EQ(FileListRefuses(names), &names[1]);
    EXPECT_EQ(FileListRefuses({"a.pgn", "b.pgn"}), nullptr);
}
