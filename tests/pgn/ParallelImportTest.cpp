#include "pgn/ParallelImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "GeneratedGames.h"
#include "TestCompress.h"
#include "TestFiles.h"
#include "chess/Position.h"
#include "pgn/ChunkReader.h"
#include "pgn/ImportSettings.h"
#include "pgn/PGNFilter.h"

// A run on several threads must leave exactly what a run on one leaves: the book file byte for
// byte, the counters, every notification with its report in the same order, the input problems
// and the tags the last reports quote. The reference is the one-thread run of the same filter
// that reads every file itself (jobs 1, no decoding ahead: game after game on the worker
// thread, each file read where it is parsed); one thread whose compressed files are decoded
// ahead on another must leave the same as well. The inputs are cut into chunks
// everywhere (down to single bytes), so that comments, strings, variations, tag sections,
// tokens and line ends span the cuts.

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps every notification as text and wakes the test when the run has finished; optionally
// asks for a stop at the first progress.
class RecordingQueue : public IImportQueue {
public:
    PGNFilter* stopAtFirstProgress = nullptr;

    bool Post(ImportNotification&& n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n.message == ImportProgress) {
            notes.push_back("progress " + std::to_string(n.first) + " " + std::to_string(n.second));
            if (stopAtFirstProgress) stopAtFirstProgress->stop = true;
        } else if (n.message == ImportError) {
            notes.push_back("report " + std::string(n.report ? n.report->c_str() : "(none)"));
        } else if (n.message == ImportFinished) {
            notes.push_back("finished");
            m_finished = true;
        }
        m_cv.notify_all();
        return true;
    }
    void WaitForFinish()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_finished; });
    }
    std::vector<std::string> notes;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_finished = false;
};

// Everything a run leaves that anyone can see.
struct RunResult {
    std::string book; // the saved book file
    ImportCounts counts;
    std::vector<std::string> notes;
    std::vector<std::string> problems;
    bool incomplete = false;
    std::string tags; // the tag fields the filter is left with
    bool operator==(const RunResult&) const = default;
};

void PrintTo(const RunResult& r, std::ostream* os)
{
    *os << "games " << r.counts.games << " errors " << r.counts.errors << " skipped "
        << r.counts.skipped << " filtered " << r.counts.filtered << " undated "
        << r.counts.undated << ", book of " << r.book.size() << " bytes, " << r.notes.size()
        << " notifications, problems:";
    for (const std::string& p : r.problems) *os << " [" << p << "]";
    *os << (r.incomplete ? " incomplete" : "") << ", tags " << r.tags;
}

// Where two results differ first, for the failure message.
std::string FirstDifference(const RunResult& a, const RunResult& b)
{
    if (a.book != b.book) return "the book files differ";
    for (std::size_t i = 0; i < std::min(a.notes.size(), b.notes.size()); ++i)
        if (a.notes[i] != b.notes[i])
            return "notification " + std::to_string(i) + ":\n" + a.notes[i] + "\nagainst\n" +
                   b.notes[i];
    return a.notes.size() != b.notes.size() ? "the number of notifications differs" : "";
}

struct Cuts {
    int jobs;
    int chunkSize;
    bool atGameStarts;
    // How the compressed files of the list are decoded ahead (0: the filter's choice; below 0:
    // not ahead).
    int decoders = 0;
    int filesAhead = 0;
    int blocksAhead = 32;
};

// Imports through the worker thread as the dialog and the command line do.
RunResult Import(const ImportSettings& settings, const Cuts& cuts, PGNFilter* stopped = nullptr)
{
    PGNFilter own;
    PGNFilter& filter = stopped ? *stopped : own;
    RecordingQueue queue;
    queue.stopAtFirstProgress = stopped;
    filter.window = &queue;
    ApplyImportSettings(filter, settings);
    filter.jobs = cuts.jobs;
    filter.chunkSize = cuts.chunkSize;
    filter.cutAtGameStarts = cuts.atGameStarts;
    filter.decoders = cuts.decoders;
    filter.filesAhead = cuts.filesAhead;
    filter.blocksAhead = cuts.blocksAhead;
    EXPECT_TRUE(filter.Start(0));
    queue.WaitForFinish();
    filter.Stop(); // joins the worker, which has posted its last word

    RunResult r;
    const std::string path = TempPath("book");
    String error;
    EXPECT_TRUE(filter.tree.Save(path.c_str(), error)) << error.c_str();
    r.book = ReadAll(path);
    std::remove(path.c_str());
    r.counts = CountsOf(filter);
    r.notes = queue.notes;
    for (const InputProblem& p : filter.InputProblems())
        r.problems.push_back(InputProblemText(p).c_str());
    r.incomplete = filter.InputIncomplete();
    for (const String* t :
         {&filter.event, &filter.site, &filter.date, &filter.round, &filter.white, &filter.black})
        r.tags += std::string(t->c_str()) + "|";
    return r;
}

const std::vector<Cuts> ManyCuts = {
    {2, 1, false}, {3, 3, false}, {4, 7, false},      {2, 200, false},
    {3, 1, true},  {4, 60, true}, {6, 1 << 20, true},
};

// Fewer, for inputs of more than a block of text.
const std::vector<Cuts> SomeCuts = {
    {2, 1, false}, {3, 7, false}, {2, 3000, false}, {4, 60, true}, {3, 1 << 20, true}};

// Every file read by the thread that parses it.
const Cuts ReadWhereParsed = {1, 0, true, -1};

void ExpectSameAsOneThread(const ImportSettings& settings, const char* what,
                           const std::vector<Cuts>& cutsToTry = ManyCuts)
{
    const RunResult alone = Import(settings, ReadWhereParsed);
    std::vector<Cuts> all = cutsToTry;
    all.push_back({1, 0, true}); // one thread, the compressed files decoded ahead
    for (const Cuts& cuts : all) {
        SCOPED_TRACE(std::string(what) + ": " + std::to_string(cuts.jobs) + " threads, chunks of " +
                     std::to_string(cuts.chunkSize) +
                     (cuts.atGameStarts ? " at game starts" : " cut anywhere") + ", decoders " +
                     std::to_string(cuts.decoders) + " files ahead " +
                     std::to_string(cuts.filesAhead) + " blocks ahead " +
                     std::to_string(cuts.blocksAhead));
        const RunResult together = Import(settings, cuts);
        EXPECT_EQ(together, alone) << FirstDifference(together, alone);
    }
}

// The generated games, spread over files the way a user's list may hold them: split at
// arbitrary bytes (inside comments, tokens and lines), with CR LF line ends, a lone CR, an
// empty file, compressed files and an end byte with text behind it.
std::string GeneratedFileList(unsigned seed, int games)
{
    const std::string text = GameMaker(seed).Games(games);
    std::mt19937 rng(seed);
    std::vector<std::size_t> cuts;
    for (int i = 0; i < 4; ++i) cuts.push_back(rng() % text.size());
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        parts.push_back(text.substr(from, cut - from));
        from = cut;
    }
    parts.push_back(text.substr(from));

    std::string crlf;
    for (char c : parts[1]) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string s = std::to_string(seed);
    const std::vector<std::string> names = {
        WriteFile(s + "a.pgn", parts[0]),
        WriteFile(s + "b.pgn", crlf + "\r"),
        WriteFile(s + "empty.pgn", ""),
        WriteFile(s + "c.pgn.gz", Gzip(parts[2])),
        WriteFile(s + "d.pgn.xz", Xz(parts[3] + "\x1A[Event \"behind the end byte\"]")),
        WriteFile(s + "e.pgn.zst", Zstd(parts[4])),
    };
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ";") + n;
    return list;
}

TEST(ParallelImport, SameAsOneThreadWhereverTheInputIsCut)
{
    const std::string list = GeneratedFileList(7, 160);
    const std::vector<SettingsCase>& cases = SettingsCases();
    for (const SettingsCase& c : cases) {
        // Every way of cutting for the first two; the filters do not depend on the cuts.
        const bool everyCut = &c < cases.data() + 2;
        ImportSettings settings = c.Settings();
        settings.files = SplitFileList(list.c_str());
        ExpectSameAsOneThread(
            settings, c.name,
            everyCut ? ManyCuts
                     : std::vector<Cuts>{{3, 7, false}, {4, 60, true}, {3, 1 << 20, true}});
    }
}

TEST(ParallelImport, GeneratedGamesMakeABookWithErrorsAndProblemsToCompare)
{
    // The comparison above means something only if the input gives all of that.
    ImportSettings settings;
    settings.files = SplitFileList(GeneratedFileList(7, 160).c_str());
    settings.loadDepth = 0;
    settings.minGameDepth = 0;
    const RunResult alone = Import(settings, {1, 0, true});
    EXPECT_GT(alone.counts.games, 160);
    EXPECT_GT(alone.counts.errors, 10);
    EXPECT_GT(alone.book.size(), 10000u);
    EXPECT_GE(std::count_if(alone.notes.begin(), alone.notes.end(),
                            [](const std::string& n) { return n.rfind("progress", 0) == 0; }),
              5);
    // Each of the further filters leaves out some of the games and takes others.
    for (const SettingsCase& c : SettingsCases()) {
        if (!c.more) continue;
        SCOPED_TRACE(c.name);
        ImportSettings filtered = c.Settings();
        filtered.files = settings.files;
        const ImportCounts counts = Import(filtered, {1, 0, true}).counts;
        EXPECT_GT(counts.filtered, 0);
        EXPECT_GT(counts.successful - counts.skipped - counts.filtered, 0);
    }
}

// Input that cannot be read to its end, with and without a game limit that ends the run first:
// the problems a run meets depend on how far it read, block by block.
TEST(ParallelImport, InputProblemsAsOneThreadMeetsThem)
{
    GameMaker maker(11);
    const std::string half = maker.Games(30);
    const std::string games = half + maker.Games(30, 30);
    std::string garbage = Gzip(games);
    for (std::size_t i = garbage.size() / 2; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
    const std::string xz = Xz(games);
    const std::string good = WriteFile("good.pgn", games);
    const std::string missing = TempPath("missing.pgn");
    struct stat st;
    ASSERT_NE(::stat(missing.c_str(), &st), 0);
    struct Case {
        const char* name;
        std::string list;
    };
    const Case cases[] = {
        {"a zero byte between games", WriteFile("nul.pgn", half + '\0' + half)},
        {"a token longer than 255 characters",
         WriteFile("long.pgn", half + "\n" + std::string(300, 'x') + "\n" + half)},
        {"a string open at its line's end between games",
         WriteFile("string.pgn", half + "\n\"open\n" + half)},
        {"a damaged compressed file, then a good one",
         WriteFile("damaged.pgn.gz", garbage) + ";" + good},
        {"a cut-off compressed file", WriteFile("cut.pgn.xz", xz.substr(0, xz.size() * 2 / 3))},
        {"a file that cannot be opened ends the list", good + ";" + missing + ";" + good},
        {"a directory in the list", good + ";" + testing::TempDir() + ";" + good},
        {"a comment open at a file's end goes on in the next",
         WriteFile("open-comment.pgn", half + " {open") + ";" + good},
        {"a move at a file's end goes on in the next",
         WriteFile("open-move.pgn", "[Result \"1-0\"]\n1. e") + ";" +
             WriteFile("rest-move.pgn", "4 e5 1-0\n") + ";" + good},
        {"empty files at the end",
         good + ";" + WriteFile("empty1.pgn", "") + ";" + WriteFile("empty2.pgn", "")},
        {"a variation open at the end", WriteFile("open-variation.pgn", half + " (1. e4")},
        {"a zero byte in a compressed file damaged blocks behind it",
         WriteFile("nul-damaged.pgn.gz",
                   Gzip(half + "\n\n" + '\0' + std::string(3 * PGNScanner::BufferSize, ' ')) +
                       "no gzip member") +
             ";" + good},
    };
    for (const Case& c : cases) {
        for (const std::int32_t limit : {0, 20}) {
            ImportSettings settings;
            settings.files = SplitFileList(c.list.c_str());
            settings.minGameDepth = 0;
            settings.gameLimit = limit;
            ExpectSameAsOneThread(
                settings, (std::string(c.name) + ", limit " + std::to_string(limit)).c_str(),
                SomeCuts);
        }
    }
}

// Damage that a decoder finds at the end of a file is met by a run that reads the block in
// which the decoder stopped; a run that ends by its game limit before that block does not
// meet it. The games here start at known offsets, so the limits end runs on both sides of the
// last block's start.
TEST(ParallelImport, DamageMetBlockByBlockAsOneThreadMeetsIt)
{
    const std::size_t block = PGNScanner::BufferSize;
    const std::string game = "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n\n";
    std::string text;
    std::int32_t before = 0; // games before the symbol
    while (text.size() + game.size() + 10 < 3 * block) {
        text += game;
        ++before;
    }
    // A symbol whose last character is the last of the third block: the scanner sees the
    // fourth block only by looking at the character after it. It starts a game that fails.
    text += std::string(3 * block - 2 - text.size() - 1, '\n') + " zz";
    ASSERT_EQ(text.size(), 3 * block);
    for (int i = 0; i < 20; ++i) text += "\n" + game;
    // gzip data and then bytes that are no gzip member: damage found with the fourth block.
    const std::string list = WriteFile("damaged-end.pgn.gz", Gzip(text) + "no gzip member") + ";" +
                             WriteFile("after.pgn", game);
    for (std::int32_t limit = before - 2; limit <= before + 2; ++limit) {
        ImportSettings settings;
        settings.files = SplitFileList(list.c_str());
        settings.minGameDepth = 0;
        settings.gameLimit = limit;
        ExpectSameAsOneThread(
            settings, ("limit " + std::to_string(limit)).c_str(),
            {{3, 7, false}, {2, 3000, false}, {4, 700, true}, {3, 1 << 20, true}});
    }
    // The limit of `before` games stops where the symbol has been read, the character after
    // it seen: the fourth block; one game fewer stops in the third.
    for (const std::int32_t limit : {before - 1, before}) {
        ImportSettings settings;
        settings.files = SplitFileList(list.c_str());
        settings.minGameDepth = 0;
        settings.gameLimit = limit;
        const RunResult alone = Import(settings, {1, 0, true});
        EXPECT_EQ(alone.problems.size(), limit == before ? 1u : 0u) << limit;
    }
}

// Long stretches without a game start (huge comments, on many lines and on one) are cut all
// the same once a chunk has grown far past its size, at a line start or, on one long line,
// anywhere; the games around them come out as one thread reads them, line numbers included.
TEST(ParallelImport, LongStretchesWithoutGameStartsAreCutAnyway)
{
    const std::string game = "[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n\n"; // an error: a report
    std::string text = game;
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "a comment line\n";
    text += "{" + lines + "}\n" + game;
    // On the long line, the game after it too: its report's column counts the whole line.
    // Short words, so that a chunk cut inside it reads tokens and finds the game after it.
    std::string words;
    for (int i = 0; i < 75000; ++i) words += "x ";
    text += "{" + words + "} [Result \"1-0\"] 1. e4 e5 2. Ke3 1-0 [Result \"0-1\"] 1. d4 0-1\n\n";
    text += "; " + std::string(150000, 'y') + "\n" + game;
    text += std::string(150000, '%') + "\n" + game;
    ImportSettings settings;
    settings.files = SplitFileList(WriteFile("long.pgn", text).c_str());
    settings.minGameDepth = 0;
    ExpectSameAsOneThread(settings, "long stretches",
                          {{3, 1000, true}, {2, 30000, true}, {4, 7777, false}});
    const RunResult alone = Import(settings, {1, 0, true});
    // The five games with Ke3 fail, the one after the third does not; the search for the next
    // "[" after the fourth failure passes over the
    // run of "%" (each a token of its own). The third is reported on line 20008 (3 lines of
    // the first game, 20000 comment lines and the line of "}", 3 of the second game) at the
    // column after the comment: 150002 characters, "[Result \"1-0\"] 1. e4 e5 2. " and "Ke3".
    EXPECT_EQ(alone.counts.games, 6);
    EXPECT_EQ(alone.counts.errors, 5);
    ASSERT_GE(alone.notes.size(), 3u);
    EXPECT_NE(alone.notes[2].find("Line: 20008  Pos: 150034"), std::string::npos) << alone.notes[2];
}

// A stop leaves the games added before it: what the one-thread run leaves with a game limit of
// that many games (a stop takes effect within a game; a game it cuts off is not counted).
TEST(ParallelImport, StopLeavesWhatALimitOfTheGamesCountedLeaves)
{
    ImportSettings settings;
    settings.files = SplitFileList(WriteFile("many.pgn", GameMaker(3).Games(3000)).c_str());
    settings.minGameDepth = 0;
    for (const Cuts& cuts : {Cuts{3, 40, false}, Cuts{4, 2000, true}}) {
        PGNFilter filter;
        const RunResult stopped = Import(settings, cuts, &filter);
        ASSERT_GT(stopped.counts.games, 0);
        ASSERT_LT(stopped.counts.games, 3000);
        ImportSettings limited = settings;
        limited.gameLimit = stopped.counts.games;
        const RunResult alone = Import(limited, ReadWhereParsed);
        EXPECT_EQ(stopped.book, alone.book);
        EXPECT_EQ(stopped.counts, alone.counts);
        EXPECT_EQ(stopped.tags, alone.tags);
        // The stop came with the first progress; everything before it is the same.
        ASSERT_GE(alone.notes.size(), 2u);
        const auto firstProgress =
            std::find_if(alone.notes.begin(), alone.notes.end(),
                         [](const std::string& n) { return n.rfind("progress", 0) == 0; });
        ASSERT_NE(firstProgress, alone.notes.end());
        const std::size_t before =
            static_cast<std::size_t>(firstProgress - alone.notes.begin()) + 1;
        ASSERT_GE(stopped.notes.size(), before);
        EXPECT_TRUE(std::equal(alone.notes.begin(), alone.notes.begin() + static_cast<long>(before),
                               stopped.notes.begin()));
        EXPECT_EQ(stopped.notes.back(), "finished");
    }
}

// Many compressed files of every kind, which the decoder threads decode several at once ahead
// of the reader (a few of them longer than the blocks a file may hold waiting, so that the
// decoders wait for the reader too), with damaged and cut-off files among them and a file that
// cannot be opened near the end: the files after it are never read. The reader must still
// take every block of every file in the order of the list. One of the long files is xz in
// several blocks, which the decoders decode on threads of their own.
std::vector<std::string> ManySmallFiles(unsigned seed, int games)
{
    const std::string text = GameMaker(seed).Games(games);
    std::mt19937 rng(seed);
    std::vector<std::size_t> cuts;
    // At line starts: the damaged files put among them end the run at no string they cut.
    for (int i = 0; i < 23; ++i) cuts.push_back(text.find('\n', rng() % text.size()) + 1);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(text.size());
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        std::string part = text.substr(from, cuts[i] - from);
        from = cuts[i];
        // Two files of several blocks each, in front of what they would hold.
        if (i == 2 || i == 13)
            part = GameMaker(seed + static_cast<unsigned>(i)).Games(500, 5000) + part;
        const std::string name = std::to_string(seed) + "-" + std::to_string(i);
        switch (i % 5) {
        case 0:
            names.push_back(WriteFile(name + ".pgn.gz", Gzip(part)));
            break;
        case 1:
            names.push_back(WriteFile(name + ".pgn.bz2", Bzip2(part)));
            break;
        case 2:
            names.push_back(
                WriteFile(name + ".pgn.xz", i == 2 ? XzBlocks(part, 16 << 10) : Xz(part)));
            break;
        case 3:
            names.push_back(WriteFile(name + ".pgn.zst", Zstd(part)));
            break;
        default:
            names.push_back(WriteFile(name + ".pgn", part));
            break;
        }
    }
    return names;
}

std::string ListOf(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ";") + n;
    return list;
}

TEST(ParallelImport, ManyCompressedFilesDecodedAtOnceReadInListOrder)
{
    std::vector<std::string> files = ManySmallFiles(5, 1500);
    const std::string games = GameMaker(9).Games(150);
    std::string damaged = Gzip(games);
    damaged[damaged.size() - 6] ^= 0x33; // its check sum: found after all its text
    const std::string xz = XzBlocks(games, 8 << 10);
    std::vector<std::string> withDamage = files;
    withDamage.insert(withDamage.begin() + 9, WriteFile("damaged.pgn.gz", damaged));
    withDamage.insert(withDamage.begin() + 20,
                      WriteFile("cut-off.pgn.xz", xz.substr(0, xz.size() / 2)));
    withDamage.insert(withDamage.begin() + 17,
                      WriteFile("end-byte.pgn.zst", Zstd(games + "\x1A" + games)));
    std::vector<std::string> withMissing = files;
    withMissing.insert(withMissing.end() - 3, TempPath("missing.pgn.xz"));
    struct stat st;
    ASSERT_NE(::stat(withMissing[withMissing.size() - 4].c_str(), &st), 0);
    const std::vector<Cuts> decoding = {
        {3, 60, true, 3, 5, 1},
        {4, 1 << 20, true, 2, 8, 4},
        {2, 3000, false, 1, 1, 1},
        {5, 700, true, 4, 4, 2},
    };
    struct Case {
        const char* name;
        std::string list;
    };
    const Case cases[] = {
        {"good files", ListOf(files)},
        {"damaged and cut-off files among them", ListOf(withDamage)},
        {"a file that cannot be opened near the end", ListOf(withMissing)},
    };
    for (const Case& c : cases) {
        for (const std::int32_t limit : {0, 700}) {
            ImportSettings settings;
            settings.files = SplitFileList(c.list.c_str());
            settings.minGameDepth = 0;
            settings.loadDepth = 12;
            settings.gameLimit = limit;
            ExpectSameAsOneThread(
                settings, (std::string(c.name) + ", limit " + std::to_string(limit)).c_str(),
                decoding);
        }
    }
    // The inputs hold what is compared: games from every file, reports, the damage, and the
    // end at the file that cannot be opened.
    ImportSettings settings;
    settings.minGameDepth = 0;
    settings.files = SplitFileList(ListOf(withDamage).c_str());
    const RunResult damagedRun = Import(settings, {1, 0, true});
    EXPECT_GT(damagedRun.counts.games, 1200) << testing::PrintToString(damagedRun);
    ASSERT_GE(damagedRun.problems.size(), 2u);
    EXPECT_NE(damagedRun.problems[0].find("damaged.pgn.gz"), std::string::npos);
    EXPECT_NE(damagedRun.problems[1].find("cut-off.pgn.xz"), std::string::npos);
    settings.files = SplitFileList(ListOf(withMissing).c_str());
    const RunResult missingRun = Import(settings, {1, 0, true});
    ASSERT_EQ(missingRun.problems.size(), 1u);
    EXPECT_NE(missingRun.problems[0].find("missing.pgn.xz"), std::string::npos);
    settings.files = SplitFileList(ListOf(files).c_str());
    EXPECT_GT(Import(settings, {1, 0, true}).counts.games, missingRun.counts.games + 50);

    // A stop while the decoders are ahead leaves what the one-thread run leaves at a limit of
    // the games counted.
    settings.files = SplitFileList(ListOf(withDamage).c_str());
    for (const Cuts& cuts :
         {Cuts{1, 0, true, 2, 4, 1}, Cuts{3, 60, true, 3, 5, 1}, Cuts{4, 2000, true, 4, 6, 2}}) {
        PGNFilter filter;
        const RunResult stopped = Import(settings, cuts, &filter);
        ASSERT_GT(stopped.counts.games, 0);
        ASSERT_LT(stopped.counts.games, damagedRun.counts.games);
        ImportSettings limited = settings;
        limited.gameLimit = stopped.counts.games;
        const RunResult alone = Import(limited, ReadWhereParsed);
        EXPECT_EQ(stopped.book, alone.book);
        EXPECT_EQ(stopped.counts, alone.counts);
        EXPECT_EQ(stopped.tags, alone.tags);
        EXPECT_EQ(stopped.notes.back(), "finished");
    }
}

TEST(ParallelImport, SameAsOneThreadOnTheCorpus)
{
    const std::string corpus = CORPUS_DIR;
    std::vector<std::string> files;
    for (const char* dir : {"/pgnmentor/", "/jvr/", "/misc/", "/samples/"}) {
        for (const char* name :
             {"Kasparov.pgn.xz", "TorreRepetto.pgn.xz", "Almasi.pgn.xz", "computer.pgn.xz",
              "olympiads.pgn.xz", "newyork1924.pgn.xz", "world_matches.pgn"}) {
            const std::string path = corpus + dir + name;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0) files.push_back(path);
        }
    }
    if (files.empty()) GTEST_SKIP() << "the shared corpus is not there: " << corpus;
    std::string list;
    for (const std::string& f : files) list += (list.empty() ? "" : ";") + f;
    ImportSettings settings;
    settings.files = SplitFileList(list.c_str());
    settings.loadDepth = 0;
    settings.minGameDepth = 0;
    settings.engineName = "Kasparov";
    const RunResult alone = Import(settings, ReadWhereParsed);
    EXPECT_GT(alone.counts.games, 5000);
    for (const Cuts& cuts : {Cuts{1, 0, true}, Cuts{4, 1 << 20, true}, Cuts{3, 4000, true},
                             Cuts{5, 9999, false}}) {
        SCOPED_TRACE(std::to_string(cuts.chunkSize));
        const RunResult together = Import(settings, cuts);
        EXPECT_EQ(together, alone) << FirstDifference(together, alone);
    }
}

} // namespace

// Regression: the places of the chunks advanced modulo 2^32, so that a chunk of a file of
// more than 2^31 lines (or a line of more than 2^31 characters) started at a negative one.
TEST(ParallelImport, ChunkPlacesCountInSixtyFourBits)
{
    struct Case {
        const char* name;
        std::int64_t line, column;
        std::string text;
        std::int64_t lineAfter, columnAfter;
    };
    const Case cases[] = {
        {"lines past the limit", 2147483646, 7, "a\nb\nc\nde", 2147483649, 3},
        {"a column past the limit", 5, 2147483645, "abcdef", 5, 2147483651},
        {"the end of a line", 2147483647, 9, "x\n", 2147483648, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t line = c.line, column = c.column;
        AdvancePlace(line, column, c.text.data(), c.text.size());
        EXPECT_EQ(line, c.lineAfter);
        EXPECT_EQ(column, c.columnAfter);
    }
}
