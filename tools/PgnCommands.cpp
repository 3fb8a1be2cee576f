// quarnbook import / players / lines: the PGN side of the command line. The import runs
// through PGNFilter on its worker thread exactly as the import dialog runs it, so counters and
// error reports are the dialog's.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "book/MoveTree.h"
#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "core/TextFile.h"
#include "pgn/ImportQueue.h"
#include "pgn/ImportSettings.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNLines.h"
#include "pgn/PGNReader.h"
#include "tools/Command.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// The first Ctrl+C asks the import to stop after its game; a second one ends the process at
// once, as the default action does, without leaving the temporary file of an output behind.
extern "C" void OnInterrupt(int signal)
{
    if (!g_interrupted) {
        g_interrupted = 1;
        return;
    }
    RemovePendingReplacements();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The command line's end of the notifications: a locked queue the main thread waits on.
// Only reports and the end wake it: it shows progress from the counters on its own clock,
// and waking it for every tenth game costs the importing thread a system call each time.
class WaitingQueue : public IImportQueue {
public:
    bool Post(ImportNotification&& n) override
    {
        const bool wake = n.message != ImportProgress;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(std::move(n));
        }
        if (wake) m_cv.notify_one();
        return true;
    }
    // Takes everything queued, waiting up to timeout for the first item.
    std::deque<ImportNotification> Take(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, timeout, [this] { return !m_items.empty(); });
        std::deque<ImportNotification> out;
        out.swap(m_items);
        return out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<ImportNotification> m_items;
};

// The PGN names as the scanner reads them, after checking that each can be read; "-" is
// standard input.
bool BuildFileList(const char* command, const std::vector<std::string>& names,
                   std::vector<String>& list, int& status)
{
    list.clear();
    if (std::count_if(names.begin(), names.end(), IsStandardStream) > 1) {
        status = Fail(command, "standard input (-) can be read only once", ExitUsage);
        return false;
    }
    for (const std::string& given : names) {
        // Standard input is read under the name the system gives it.
        const std::string n = IsStandardStream(given) ? "/dev/stdin" : given;
        struct stat st;
        if (::stat(n.c_str(), &st) != 0 || ::access(n.c_str(), R_OK) != 0) {
            status = Fail(command, "cannot open PGN file '" + n + "': " + std::strerror(errno));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            status = Fail(command, "'" + n + "' is a directory, not a PGN file");
            return false;
        }
        list.emplace_back(n.c_str());
    }
    return true;
}

struct ImportOptions {
    std::string book;
    std::vector<std::string> pgns;
    ImportSettings settings; // the file list is filled in once the names have been checked
    std::string errorsFile;
    // As given; read into settings once the arguments are known to be right.
    std::string engine = "Quarn";
    std::vector<std::string> players;
    std::vector<std::string> playerFiles;
    std::string sides;
    std::string from;
    std::string to;
    std::vector<std::string> timeControls;
    std::string event;
    std::string site;
    bool onlyEngineGames = false;
    bool inPlace = false;
    bool quiet = false;
    std::string range; // --range START:END, as given
};

const char* const RangeHelp =
    "--range START:END reads the one PGN file's games whose first token lies in bytes\n"
    "START to END (END left out: to the end) of its text as the import reads it (CR\n"
    "LF counting as one byte; a compressed file decompressed), on one thread: ranges\n"
    "that meet end to end read every game of the file once, as the whole file reads\n"
    "it. A range whose end lies inside a game or comment that runs on far past it,\n"
    "holding lines that look like game starts, cannot be read on its own: the import\n"
    "then fails, and the range is to be joined with the next one.";

// Reads --range START:END (END may be left out: to the end of the file) for command.
// Returns 0, or the exit status after reporting.
int ReadRange(const char* command, const std::string& text, const std::vector<std::string>& pgns,
              PGNRangeBounds& bounds)
{
    const std::size_t colon = text.find(':');
    auto number = [](const std::string& digits, std::int64_t& value) {
        if (digits.empty() || digits.size() > 18 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoll(digits);
        return true;
    };
    std::int64_t start = 0;
    std::int64_t end = -1;
    if (colon == std::string::npos || !number(text.substr(0, colon), start) ||
        (colon + 1 < text.size() && !number(text.substr(colon + 1), end)))
        return Fail(command, "--range needs START:END, byte offsets (END may be left out), not '" +
                                 text + "'",
                    ExitUsage);
    if (end >= 0 && end <= start)
        return Fail(command, "--range " + text + ": END must lie after START", ExitUsage);
    if (pgns.size() != 1)
        return Fail(command, "--range reads one PGN file, not " + std::to_string(pgns.size()),
                    ExitUsage);
    bounds.start = start;
    bounds.end = end;
    return 0;
}

const char* const ImportDetails =
    "Adds the games of the PGN files (plain, or compressed by gzip, bzip2, xz or\n"
    "zstd, told by their content) to BOOK, which is created when it does not exist.\n"
    "The book file is replaced only after a complete run: input that cannot be read\n"
    "to its end (damaged data, a zero byte, a token that cannot be read) fails the\n"
    "import. The --errors file gets the reports once the run has read its input; a\n"
    "run cut short by Ctrl+C, and a failed write, leave the file as it was.\n"
    "\n"
    "The player filter takes the games of the players named by --player and in the\n"
    "--players files: with --sides one the games where one side is listed, with both\n"
    "those where both are (one when names are given, otherwise all: no filter).\n"
    "Names are compared as `quarnbook players` prints them.\n"
    "\n"
    "The further filters leave out games that the ones above took; they count as\n"
    "Filtered, not Skipped. A player without a rating fails every rating filter\n"
    "unless --keep-unrated. A date with unknown parts (2019.?\?.?\?) that cannot\n"
    "decide is kept and counted as Undated; so is a game without a date. The time\n"
    "control class is estimated from the TimeControl tag as base + 40 x increment\n"
    "seconds: bullet < 180, blitz < 480, rapid < 1500, classical; \"-\" is\n"
    "correspondence. --no-duplicates keeps a hash of each game taken (a few bytes),\n"
    "not the game. The book, the counters and the reports are the same whatever\n"
    "the number of --jobs.\n"
    "\n"
    "Ctrl+C stops after the current game and leaves the book file unchanged (exit\n"
    "status 130); a second Ctrl+C stops at once.";

bool ReadPlayersFile(const std::string& name, std::vector<std::string>& out)
{
    // A directory opens for reading here, and reads as no names at all.
    if (NotRegularFile(name.c_str()) == "Is a directory") {
        errno = EISDIR;
        return false;
    }
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::string line;
    int c;
    auto flush = [&] {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.push_back(line);
        line.clear();
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            flush();
        else
            line += static_cast<char>(c);
    }
    flush();
    std::fclose(f);
    return true;
}

// Reads what the import's arguments name (the players files) into the settings. Returns 0,
// or the exit status after reporting.
int CompleteImportSettings(ImportOptions& o)
{
    const char* cmd = "import";
    ImportSettings& settings = o.settings;
    settings.engineName = o.engine.c_str();
    settings.onlyEngineGames = o.onlyEngineGames;
    // Compared in the form the scan lists names in, as `quarnbook players` prints them.
    for (const std::string& p : o.players) settings.players.push_back(NormaliseName(p.c_str()));
    for (const std::string& f : o.playerFiles) {
        std::vector<std::string> names;
        if (!ReadPlayersFile(f, names))
            return Fail(cmd, "cannot read players file '" + f + "': " + std::strerror(errno));
        for (const std::string& p : names) settings.players.push_back(NormaliseName(p.c_str()));
    }
    // Naming players means filtering by them: a list with the filter off would be ignored.
    if (o.sides.empty())
        settings.sides = settings.players.empty() ? Sides::All : Sides::One;
    else if (!ParseSides(o.sides.c_str(), settings.sides))
        return Fail(cmd, "--sides takes all, one or both, not '" + o.sides + "'", ExitUsage);
    for (const auto& [given, date, name] :
         {std::tuple{&o.from, &settings.from, "--from"}, std::tuple{&o.to, &settings.to, "--to"}}) {
        if (!given->empty() && !ParseDateBound(given->c_str(), *date))
            return Fail(cmd,
                        std::string(name) + " needs a date YYYY[.MM[.DD]], not '" + *given + "'",
                        ExitUsage);
    }
    for (const std::string& name : o.timeControls) {
        TimeClass c = TimeClass::Unknown;
        if (!ParseTimeClass(name.c_str(), c))
            return Fail(cmd,
                        "--time-control takes bullet, blitz, rapid, classical or "
                        "correspondence, not '" + name + "'",
                        ExitUsage);
        settings.timeControls |= TimeClassBit(c);
    }
    settings.event = o.event.c_str();
    settings.site = o.site.c_str();
    return 0;
}

// Tells what kept the run from reading its whole input (a file that could not be opened or
// read, damaged compressed data, a token that ended the run early), one line each. Returns
// true when there was anything to tell.
bool ReportInputProblems(const char* command, const PGNParser& parser)
{
    for (const InputProblem& p : parser.InputProblems())
        Fail(command, InputProblemText(p).c_str());
    return !parser.InputProblems().empty();
}

void PrintCounters(std::FILE* out, const PGNFilter& filter)
{
    // As the dialog shows them: refused games count as successful. The counters of the
    // further filters are told when one is set.
    const ImportCounts c = CountsOf(filter);
    std::string line = "Games: " + std::to_string(c.games) +
                       "  Successful: " + std::to_string(c.successful) +
                       "  Skipped: " + std::to_string(c.skipped);
    if (filter.settings.FiltersMore()) line += "  Filtered: " + std::to_string(c.filtered);
    line += "  Errors: " + std::to_string(c.errors);
    if (filter.settings.from.IsSet() || filter.settings.to.IsSet())
        line += "  Undated: " + std::to_string(c.undated);
    std::fprintf(out, "%s\n", line.c_str());
}

// Where the error reports of an import go: stderr, or the --errors file. The file is written
// as every output is, beside its target and renamed over it once complete, so it is only ever
// replaced by the whole reports of a run that was not cut short (an empty file for one that
// reported nothing): an interrupted or killed run, and a failed write, leave the file that
// was there as it was.
class ReportOutput {
public:
    explicit ReportOutput(std::string fileName) : m_fileName(std::move(fileName)) {}
    // Opens the file, before the run starts. When it cannot be written, says so and sends the
    // reports to stderr instead.
    void Open()
    {
        if (m_fileName.empty()) return;
        if (m_file.OpenReplacing(m_fileName.c_str(), 1)) return;
        Fail("import", "cannot write '" + m_fileName + "': " + std::strerror(errno) +
                           "; the reports follow here");
        m_failed = true;
    }
    bool ToStderr() const { return m_fileName.empty() || m_failed; }
    // A file gets the report's bytes as they are; a terminal gets them escaped.
    void Write(const char* report)
    {
        if (m_file.IsOpen())
            (void)m_file.Write(report, 1, static_cast<int>(std::strlen(report)));
        else
            std::fputs(ForStream(stderr, report).c_str(), stderr);
    }
    // Ends the output; complete tells that the run was not cut short (only then does the file
    // get the reports). Returns false after reporting when they did not all reach the file.
    [[nodiscard]] bool Finish(bool complete)
    {
        if (!m_file.IsOpen()) return true;
        if (!complete) {
            m_file.Close();
            return true;
        }
        if (m_file.Commit()) return true;
        Fail("import", "writing '" + m_fileName + "' failed: " + std::strerror(errno));
        return false;
    }

private:
    std::string m_fileName;
    TextFile m_file; // an unfinished write is removed with it
    bool m_failed = false;
};

// An output that is one of the inputs would be destroyed by writing it. Returns false after
// reporting when output is the same file as the book, one of the PGN files or one of the
// players files.
bool OutputIsNoInput(const char* command, const std::string& output, const char* what,
                     const ImportOptions& o, int& status)
{
    std::vector<std::pair<const std::string*, const char*>> inputs;
    if (&output != &o.book) inputs.emplace_back(&o.book, "the book");
    for (const std::string& pgn : o.pgns) inputs.emplace_back(&pgn, "the PGN file");
    for (const std::string& players : o.playerFiles)
        inputs.emplace_back(&players, "the players file");
    for (const auto& [input, role] : inputs) {
        const std::string refusal = SameFileRefusal(what, output, role, *input);
        if (!refusal.empty()) {
            status = Fail(command, refusal);
            return false;
        }
    }
    return true;
}

int RunImport(ImportOptions& o)
{
    const char* cmd = "import";
    if (int status = CompleteImportSettings(o)) return status;
    if (!o.range.empty()) {
        if (int status = ReadRange(cmd, o.range, o.pgns, o.settings.range)) return status;
        o.settings.hasRange = true;
    }

    int status = 0;
    if (!BuildFileList(cmd, o.pgns, o.settings.files, status)) return status;
    const std::int64_t totalBytes = FileListBytes(o.settings.files);
    if (!OutputIsNoInput(cmd, o.book, "the book", o, status)) return status;
    // Found out now rather than after a run of hours.
    if (const int error = ReplaceableError(o.book.c_str()))
        return Fail(cmd, "cannot write the book '" + o.book + "': " + std::strerror(error) +
                             "; nothing was imported");
    if (const int error = o.inPlace ? 0 : BesideError(o.book.c_str()))
        return Fail(cmd, CannotWriteBeside(o.book.c_str(), error).c_str());
    FileLock lock;
    if (!LockBook(cmd, o.book, lock)) return 1;
    if (!o.errorsFile.empty()) {
        if (!OutputIsNoInput(cmd, o.errorsFile, "the errors file", o, status)) return status;
        if (const int error = ReplaceableError(o.errorsFile.c_str()))
            return Fail(cmd, "cannot write '" + o.errorsFile + "': " + std::strerror(error));
    }

    // The document's tree goes into the filter before the run, as the dialog copies it in;
    // loading it there directly saves holding a large book twice.
    PGNFilter filter;
    WaitingQueue queue;
    if (FileExists(o.book)) {
        String error;
        if (!filter.tree.Load(o.book.c_str(), error))
            return Fail(cmd, "cannot load book '" + o.book + "': " + error.c_str() +
                                 " (the file was left as it is)");
    }

    ReportOutput reports(o.errorsFile);
    reports.Open();

    // Installed before the inputs are opened: opening a FIFO may wait for its writer.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    // Nothing is being saved while the worker runs, so the book stays as it was whichever
    // Ctrl+C ends the run.
    sigemptyset(&action.sa_mask);
    g_interrupted = 0;
    sigaction(SIGINT, &action, &previous);

    // Set up exactly as the dialog does before Start(0).
    filter.window = &queue;
    ApplyImportSettings(filter, o.settings);

    if (!filter.Start(0)) {
        sigaction(SIGINT, &previous, nullptr);
        return Fail(cmd, "could not start the import thread; the book was not changed");
    }

    const bool showProgress = !o.quiet && ::isatty(2) != 0;
    const auto started = std::chrono::steady_clock::now();
    bool finished = false;
    bool interrupted = false;
    bool progressShown = false;
    auto lastShown = started - std::chrono::seconds(1);
    while (!finished) {
        for (ImportNotification& n : queue.Take(std::chrono::milliseconds(250))) {
            if (n.message == ImportError && n.report) {
                if (progressShown && reports.ToStderr()) std::fputs("\r\033[K", stderr);
                reports.Write(n.report->c_str());
            } else if (n.message == ImportFinished) {
                finished = true;
            }
            // The report, if any, is ours now and freed with n.
        }
        if (g_interrupted && !interrupted) {
            interrupted = true;
            if (progressShown) std::fputs("\r\033[K", stderr);
            std::fprintf(stderr,
                         "quarnbook %s: stopping after the current game (Ctrl+C again "
                         "stops at once; the book stays as it is)\n",
                         cmd);
            filter.Stop(); // the worker finishes its game and posts ImportFinished
        }
        const auto now = std::chrono::steady_clock::now();
        if (showProgress && !finished && now - lastShown >= std::chrono::milliseconds(200)) {
            lastShown = now;
            const double seconds = std::chrono::duration<double>(now - started).count();
            const ImportCounts c = CountsOf(filter);
            const ImportPace pace = EstimatePace(filter.BytesRead(), totalBytes, c.games, seconds);
            std::fprintf(stderr, "\r\033[KGames: %d  Errors: %d  %s", c.games, c.errors,
                         PaceText(pace).c_str());
            progressShown = true;
        }
    }
    filter.Stop(); // joins the worker: the tree is ours again
    sigaction(SIGINT, &previous, nullptr);
    if (progressShown) std::fputs("\r\033[K", stderr);
    const bool reported = reports.Finish(!interrupted);

    if (!o.quiet) PrintCounters(stdout, filter);
    if (interrupted) return Fail(cmd, "interrupted; the book file was not changed", 130);
    // The reports tell which games did not go in: a book without them is not kept either.
    if (!reported) return Fail(cmd, "the error reports were lost; the book file was not changed");
    // What was read of an input that could not be read to its end is no import of it.
    if (ReportInputProblems(cmd, filter))
        return Fail(cmd, "the input was not read to its end; the book file was not changed");

    String error;
    if (!filter.tree.Save(o.book.c_str(), error, ReplaceOptions{o.inPlace, true}))
        return Fail(cmd, std::string("cannot save the book: ") + error.c_str());
    return 0;
}

int RunPlayers(const std::vector<std::string>& args)
{
    const char* cmd = "players";
    std::vector<String> fileList;
    int status = 0;
    if (!BuildFileList(cmd, args, fileList, status)) return status;
    PGNReader reader;
    reader.OpenFiles(fileList);
    reader.Parse(); // error reports of a scan are discarded
    const bool incomplete = ReportInputProblems(cmd, reader);
    std::vector<std::string> names;
    names.reserve(reader.list.size());
    for (const String& s : reader.list) names.emplace_back(s.c_str());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return PlayerNameBefore(a.c_str(), b.c_str());
    });
    for (const std::string& n : names) {
        std::fputs(ForStream(stdout, n).c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return incomplete ? Fail(cmd, "the input was not read to its end") : 0;
}

struct LinesArguments {
    std::vector<std::string> pgns;
    std::string range;
};

int RunLines(const LinesArguments& a)
{
    const char* cmd = "lines";
    const std::vector<std::string>& args = a.pgns;
    PGNRangeBounds bounds;
    if (!a.range.empty())
        if (int status = ReadRange(cmd, a.range, args, bounds)) return status;
    std::vector<String> fileList;
    int status = 0;
    if (!BuildFileList(cmd, args, fileList, status)) return status;
    PGNLines lister;
    lister.output = [](const std::string& line) {
        const std::string shown = ForStream(stdout, line);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fputc('\n', stdout);
    };
    if (a.range.empty())
        lister.OpenFiles(fileList);
    else
        lister.OpenRange(fileList.front(), bounds); // a range is of one file
    lister.Parse();
    const bool incomplete = ReportInputProblems(cmd, lister);
    return incomplete ? Fail(cmd, "the input was not read to its end") : 0;
}

CommandRun SetUpImport(CLI::App& command)
{
    auto o = std::make_shared<ImportOptions>();
    ImportSettings& s = o->settings;
    AddArgument(command, "BOOK", o->book, "the book the games go into");
    AddArguments(command, "PGN", o->pgns, "the game files; -: standard input", true);
    AddNumber(command, "--load-depth", "N", s.loadDepth, 0, 1 << 30,
              "add the first N + 1 half-moves; 0: all (40)");
    AddNumber(command, "--min-game-depth", "N", s.minGameDepth, ImportSettings::MinGameDepthLow,
              ImportSettings::MinGameDepthHigh, "skip games of fewer half-moves (40)");
    AddNumber(command, "--games", "N", s.gameLimit, 0, 1 << 30,
              "read at most N games; 0: no limit (0)");
    AddValue(command, "--engine", "NAME", o->engine,
             "the engine's name in White or Black (Quarn)");
    command.add_flag("--only-engine-games", o->onlyEngineGames, "skip games the engine did not play");
    AddValues(command, "--player", "NAME", o->players, "take games of this player (repeatable)");
    AddValues(command, "--players", "FILE", o->playerFiles,
              "the same for every name in FILE, one a line");
    AddChoice(command, "--sides", o->sides, {"all", "one", "both"},
              "how many sides must be listed players");
    AddNumber(command, "--min-elo", "N", s.minElo, 0, ImportSettings::EloHigh,
              "both players rated N or more; 0: off");
    AddNumber(command, "--max-elo", "N", s.maxElo, 0, ImportSettings::EloHigh,
              "both players rated N or less; 0: off");
    AddNumber(command, "--min-average-elo", "N", s.minAverageElo, 0, ImportSettings::EloHigh,
              "the players' average rating N or more; 0: off");
    command.add_flag("--keep-unrated", s.keepUnrated, "a rating filter passes unrated players");
    AddValue(command, "--from", "YYYY[.MM[.DD]]", o->from, "games of that date or later");
    AddValue(command, "--to", "YYYY[.MM[.DD]]", o->to, "games of that date or earlier");
    AddValues(command, "--time-control", "CLASS", o->timeControls,
              "bullet|blitz|rapid|classical|correspondence (repeatable)");
    command.add_flag("--keep-unknown-time-control", s.keepUnknownTimeControl,
                     "--time-control passes games without a TimeControl");
    AddValue(command, "--event", "TEXT", o->event, "games whose Event holds TEXT (any case)");
    AddValue(command, "--site", "TEXT", o->site, "games whose Site holds TEXT (any case)");
    command.add_flag("--decisive", s.decisive, "only games won by one side (1-0, 0-1)");
    command.add_flag("--no-duplicates", s.noDuplicates,
                     "leave out games taken before in this run");
    AddValue(command, "--errors", "FILE", o->errorsFile, "write the error reports to FILE, not stderr");
    AddNumber(command, "--jobs", "N", s.jobs, 0, 1024,
              "read the games on N threads; 0: one a core (0)");
    AddValue(command, "--range", "START:END", o->range,
             "only the games starting in these bytes of the file");
    command.add_flag("--in-place", o->inPlace, "write the book itself if need be");
    AddQuiet(command, o->quiet);
    return [o] { return RunImport(*o); };
}

CommandRun SetUpPlayers(CLI::App& command)
{
    auto pgns = std::make_shared<std::vector<std::string>>();
    AddArguments(command, "PGN", *pgns, "the game files; -: standard input", true);
    return [pgns] { return RunPlayers(*pgns); };
}

CommandRun SetUpLines(CLI::App& command)
{
    auto a = std::make_shared<LinesArguments>();
    AddArguments(command, "PGN", a->pgns, "the game files; -: standard input", true);
    AddValue(command, "--range", "START:END", a->range,
             "only the games starting in these bytes of the file");
    return [a] { return RunLines(*a); };
}

const CommandRegistrar importCommand{CommandGroup::Import, "import", "BOOK PGN... [options]",
                                     "import PGN games into a book", SetUpImport,
                                     std::string(ImportDetails) + "\n\n" + RangeHelp +
                                         "\n\n" + InPlaceHelp + "\n\n" + BookLockHelp};
const CommandRegistrar playersCommand{
    CommandGroup::Import, "players", "PGN...", "list the players of PGN files", SetUpPlayers,
    "Lists every player name of the PGN files once (case is ignored), in the form\n"
    "the player filter compares them, sorted, one a line."};
const CommandRegistrar linesCommand{
    CommandGroup::Import, "lines", "PGN...", "show what the importer reads from each game",
    SetUpLines,
    "For every game started, one line: its number (from 1), then the result code\n"
    "(0 1-0, 1 1/2-1/2, 2 0-1, 3 other) and the main line as e2e4 e7e5 ..., or ERROR\n"
    "and the first line of its error report, or DROPPED when the input ended inside\n"
    "its moves. --range START:END lists the games of those bytes alone, as the\n"
    "import reads them."};

} // namespace
