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
#include <mutex>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "core/String.h"
#include "pgn/ImportQueue.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNLines.h"
#include "pgn/PGNReader.h"
#include "tools/Command.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The command line's end of the notifications: a locked queue the main thread waits on.
class WaitingQueue : public IImportQueue {
public:
    bool Post(ImportNotification&& n) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(std::move(n));
        }
        m_cv.notify_one();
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

bool FileExists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// Joins the PGN names into the ";"-separated list the scanner reads, after checking that
// each can be read. A name holding ";" cannot be put into such a list.
bool BuildFileList(const char* command, const std::vector<std::string>& names, String& list,
                   std::int64_t& totalBytes, int& status)
{
    std::string joined;
    totalBytes = 0;
    for (const std::string& n : names) {
        if (n.find(';') != std::string::npos) {
            status = Fail(command, "the PGN file name '" + n +
                                       "' contains ';', which separates the names of a file "
                                       "list; rename the file");
            return false;
        }
        struct stat st;
        if (::stat(n.c_str(), &st) != 0 || ::access(n.c_str(), R_OK) != 0) {
            status = Fail(command, "cannot open PGN file '" + n + "': " + std::strerror(errno));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            status = Fail(command, "'" + n + "' is a directory, not a PGN file");
            return false;
        }
        totalBytes += st.st_size;
        if (!joined.empty()) joined += ';';
        joined += n;
    }
    list = joined.c_str();
    return true;
}

std::string FormatDuration(double seconds)
{
    if (seconds < 0 || seconds > 360000) return "--:--";
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

struct ImportOptions {
    std::string book;
    std::vector<std::string> pgns;
    int loadDepth = 40;
    int minGameDepth = 40;
    int games = 0;
    std::string engine = "Quarn";
    bool onlyEngineGames = false;
    std::vector<std::string> players;
    int sides = 0;
    std::string errorsFile;
};

const char* const ImportDetails =
    "Adds the games of the PGN files (plain, or compressed by gzip, bzip2, xz or zstd,\n"
    "told by their content) to BOOK, which is created when it does not exist. The book file\n"
    "is replaced only after a complete run: input that cannot be read to its end (damaged\n"
    "data, a zero byte, a token that cannot be read) fails the import.\n"
    "\n"
    "  --load-depth N       half-moves with a 0-based index above N are not added; 0: all (40)\n"
    "  --min-game-depth N   games with fewer main-line half-moves are skipped (40)\n"
    "  --games N            start at most N games; 0: no limit (0)\n"
    "  --engine NAME        engine name, found in White/Black as a substring (Quarn)\n"
    "  --only-engine-games  skip games the engine did not play\n"
    "  --player NAME        take games of this player (repeatable; see --sides)\n"
    "  --players FILE       the same for every name in FILE, one a line\n"
    "  --sides all|one|both the player filter: off, one side listed, both listed (all;\n"
    "                       one when --player or --players is given)\n"
    "  --errors FILE        write the error reports to FILE instead of stderr\n"
    "\n"
    "Player names are compared as `quarnbook players` prints them. Ctrl+C stops after the\n"
    "current game and leaves the book file unchanged.";

bool ReadPlayersFile(const std::string& name, std::vector<std::string>& out)
{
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

int ParseImportArgs(const std::vector<std::string>& args, ImportOptions& o)
{
    const char* cmd = "import";
    std::vector<std::string> positional;
    bool sidesGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto number = [&](int& out, int min, int max) {
            std::string v;
            return value(v) && ParseInt(v, out) && out >= min && out <= max;
        };
        if (a == "--load-depth") {
            if (!number(o.loadDepth, 0, 1 << 30))
                return Fail(cmd, "--load-depth needs a number >= 0");
        } else if (a == "--min-game-depth") {
            if (!number(o.minGameDepth, 0, 1000))
                return Fail(cmd, "--min-game-depth needs a number from 0 to 1000");
        } else if (a == "--games") {
            if (!number(o.games, 0, 1 << 30)) return Fail(cmd, "--games needs a number >= 0");
        } else if (a == "--engine") {
            if (!value(o.engine)) return Fail(cmd, "--engine needs a name");
        } else if (a == "--only-engine-games") {
            o.onlyEngineGames = true;
        } else if (a == "--player") {
            std::string p;
            if (!value(p)) return Fail(cmd, "--player needs a name");
            o.players.push_back(p);
        } else if (a == "--players") {
            std::string f;
            if (!value(f)) return Fail(cmd, "--players needs a file");
            if (!ReadPlayersFile(f, o.players))
                return Fail(cmd, "cannot read players file '" + f + "': " + std::strerror(errno));
        } else if (a == "--sides") {
            sidesGiven = true;
            std::string s;
            if (!value(s)) return Fail(cmd, "--sides needs all, one or both");
            if (s == "all")
                o.sides = 0;
            else if (s == "one")
                o.sides = 1;
            else if (s == "both")
                o.sides = 2;
            else
                return Fail(cmd, "--sides takes all, one or both, not '" + s + "'");
        } else if (a == "--errors") {
            if (!value(o.errorsFile)) return Fail(cmd, "--errors needs a file");
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail(cmd, "unknown option '" + a + "' (quarnbook import --help lists them)");
        } else {
            positional.push_back(a);
        }
    }
    // Naming players means filtering by them: a list with the filter off would be ignored.
    if (!sidesGiven && !o.players.empty()) o.sides = 1;
    if (positional.size() < 2) return Fail(cmd, "needs a book file and at least one PGN file", 2);
    o.book = positional[0];
    o.pgns.assign(positional.begin() + 1, positional.end());
    return 0;
}

// Tells what kept the run from reading its whole input (a file that could not be opened or
// read, damaged compressed data, a token that ended the run early), one line each. Returns
// true when there was anything to tell.
bool ReportInputProblems(const char* command, const PGNParser& parser)
{
    for (const InputProblem& p : parser.InputProblems())
        std::fprintf(stderr, "quarnbook %s: %s\n", command, InputProblemText(p).c_str());
    return !parser.InputProblems().empty();
}

void PrintCounters(std::FILE* out, const PGNFilter& filter)
{
    const int games = filter.games;
    const int errors = filter.errors;
    // As the dialog shows them: refused games count as successful.
    std::fprintf(out, "Games: %d  Successful: %d  Skipped: %d  Errors: %d\n", games, games - errors,
                 static_cast<int>(filter.skipped), errors);
}

int RunImport(const std::vector<std::string>& args)
{
    const char* cmd = "import";
    if (WantsHelp(args, cmd, ImportDetails)) return 0;
    ImportOptions o;
    if (int status = ParseImportArgs(args, o)) return status;

    String fileList;
    std::int64_t totalBytes = 0;
    int status = 0;
    if (!BuildFileList(cmd, o.pgns, fileList, totalBytes, status)) return status;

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

    std::FILE* errorsOut = stderr;
    if (!o.errorsFile.empty()) {
        errorsOut = std::fopen(o.errorsFile.c_str(), "wb");
        if (!errorsOut)
            return Fail(cmd, "cannot write '" + o.errorsFile + "': " + std::strerror(errno));
    }

    // Set up exactly as the dialog does before Start(0).
    filter.window = &queue;
    filter.gameLimit = o.games;
    filter.loadDepth = o.loadDepth;
    filter.minGameDepth = o.minGameDepth;
    filter.SetEngineName(o.engine.c_str());
    filter.Prepare(fileList, o.onlyEngineGames);
    for (const std::string& p : o.players) filter.players.push_back(NormaliseName(p.c_str()));
    filter.playerCount = static_cast<std::int32_t>(filter.players.size());
    filter.sidesRequired = o.sides;
    filter.stop = false;

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    g_interrupted = 0;
    sigaction(SIGINT, &action, &previous);

    if (!filter.Start(0)) {
        sigaction(SIGINT, &previous, nullptr);
        if (errorsOut != stderr) std::fclose(errorsOut);
        return Fail(cmd, "could not start the import thread; the book was not changed");
    }

    const bool showProgress = ::isatty(2) != 0;
    const auto started = std::chrono::steady_clock::now();
    bool finished = false;
    bool interrupted = false;
    bool progressShown = false;
    auto lastShown = started - std::chrono::seconds(1);
    while (!finished) {
        for (ImportNotification& n : queue.Take(std::chrono::milliseconds(250))) {
            if (n.message == ImportError && n.report) {
                if (progressShown && errorsOut == stderr) std::fputs("\r\033[K", stderr);
                std::fputs(n.report->c_str(), errorsOut);
            } else if (n.message == ImportFinished) {
                finished = true;
            }
            // The report, if any, is ours now and freed with n.
        }
        if (g_interrupted && !interrupted) {
            interrupted = true;
            filter.Stop(); // the worker finishes its game and posts ImportFinished
        }
        const auto now = std::chrono::steady_clock::now();
        if (showProgress && !finished && now - lastShown >= std::chrono::milliseconds(200)) {
            lastShown = now;
            const double seconds = std::chrono::duration<double>(now - started).count();
            const std::int64_t done = filter.scanner.BytesRead();
            const int games = filter.games;
            const double rate = seconds > 0 ? games / seconds : 0;
            const double left = done > 0 ? seconds * static_cast<double>(totalBytes - done) /
                                               static_cast<double>(done)
                                         : -1;
            std::fprintf(stderr,
                         "\r\033[KGames: %d  Errors: %d  %.1f of %.1f MB  %.0f games/s  %s left",
                         games, static_cast<int>(filter.errors), static_cast<double>(done) / 1e6,
                         static_cast<double>(totalBytes) / 1e6, rate, FormatDuration(left).c_str());
            progressShown = true;
        }
    }
    filter.Stop(); // joins the worker: the tree is ours again
    sigaction(SIGINT, &previous, nullptr);
    if (progressShown) std::fputs("\r\033[K", stderr);
    if (errorsOut != stderr && std::fclose(errorsOut) != 0)
        std::fprintf(stderr, "quarnbook import: writing '%s' failed\n", o.errorsFile.c_str());

    PrintCounters(stdout, filter);
    if (interrupted) return Fail(cmd, "interrupted; the book file was not changed", 130);
    // What was read of an input that could not be read to its end is no import of it.
    if (ReportInputProblems(cmd, filter))
        return Fail(cmd, "the input was not read to its end; the book file was not changed");

    String error;
    if (!filter.tree.Save(o.book.c_str(), error))
        return Fail(cmd, std::string("cannot save the book: ") + error.c_str() +
                             " (the previous file is unchanged)");
    return 0;
}

int RunPlayers(const std::vector<std::string>& args)
{
    const char* cmd = "players";
    if (WantsHelp(args, cmd,
                  "Lists every player name of the PGN files once (case is ignored), normalised\n"
                  "as the player filter compares them, sorted, one a line."))
        return 0;
    if (args.empty()) return Fail(cmd, "needs at least one PGN file", 2);
    String fileList;
    std::int64_t totalBytes = 0;
    int status = 0;
    if (!BuildFileList(cmd, args, fileList, totalBytes, status)) return status;
    PGNReader reader;
    reader.OpenFiles(fileList);
    reader.Parse(); // error reports of a scan are discarded
    const bool incomplete = ReportInputProblems(cmd, reader);
    std::vector<std::string> names;
    names.reserve(reader.list.size());
    for (const String& s : reader.list) names.emplace_back(s.c_str());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = FoldCase(a.c_str()), lb = FoldCase(b.c_str());
        return la != lb ? la < lb : a < b;
    });
    for (const std::string& n : names) {
        std::fputs(n.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0) return Fail(cmd, "writing the list failed");
    return incomplete ? Fail(cmd, "the input was not read to its end") : 0;
}

int RunLines(const std::vector<std::string>& args)
{
    const char* cmd = "lines";
    if (WantsHelp(args, cmd,
                  "For every game the parser starts, one line: its number (from 1), then the\n"
                  "result code (0 1-0, 1 1/2-1/2, 2 0-1, 3 other) and the main line in long\n"
                  "algebraic notation, or ERROR and the first line of its error report, or\n"
                  "DROPPED when the input ended inside its move text."))
        return 0;
    if (args.empty()) return Fail(cmd, "needs at least one PGN file", 2);
    String fileList;
    std::int64_t totalBytes = 0;
    int status = 0;
    if (!BuildFileList(cmd, args, fileList, totalBytes, status)) return status;
    PGNLines lister;
    lister.output = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    lister.OpenFiles(fileList);
    lister.Parse();
    const bool incomplete = ReportInputProblems(cmd, lister);
    if (std::fflush(stdout) != 0) return Fail(cmd, "writing the lines failed");
    return incomplete ? Fail(cmd, "the input was not read to its end") : 0;
}

const CommandRegistrar importCommand{"import", "BOOK PGN... [options]",
                                     "import PGN games into a book", RunImport};
const CommandRegistrar playersCommand{"players", "PGN...", "list the players of PGN files",
                                      RunPlayers};
const CommandRegistrar linesCommand{"lines", "PGN...",
                                    "show what the importer reads from each game", RunLines};

} // namespace
