#include "pgn/ImportSettings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pgn/PGNFilter.h"
#include "pgn/PGNReader.h"

void ApplyImportSettings(PGNFilter& filter, const ImportSettings& settings)
{
    // The order in which the dialog has always handed them over; Prepare opens the files.
    filter.gameLimit = settings.gameLimit;
    filter.loadDepth = settings.loadDepth;
    filter.minGameDepth = settings.minGameDepth;
    filter.SetEngineName(settings.engineName);
    filter.Prepare(settings.fileList, settings.onlyEngineGames);
    if (settings.hasRange) filter.OpenRange(settings.fileList, settings.range);
    filter.players = settings.players;
    filter.playerCount = static_cast<std::int32_t>(settings.players.size());
    filter.sidesRequired = settings.sidesRequired;
    filter.jobs = JobsFor(settings.jobs);
    filter.stop.store(false, std::memory_order_release);
}

std::int32_t JobsFor(std::int32_t jobs)
{
    if (jobs > 0) return jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}

ImportCounts CountsOf(const PGNParser& parser)
{
    ImportCounts counts;
    counts.games = parser.games.load(std::memory_order_relaxed);
    counts.errors = parser.errors.load(std::memory_order_relaxed);
    counts.skipped = parser.skipped.load(std::memory_order_relaxed);
    counts.successful = counts.games - counts.errors;
    return counts;
}

std::int64_t FileListBytes(const String& fileList)
{
    std::int64_t total = 0;
    const char* list = fileList.c_str();
    const std::size_t length = std::strlen(list);
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && list[end] != ';') ++end;
        const std::string name(list + start, end - start);
        struct stat st;
        if (!name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::int64_t>(st.st_size);
        start = end + 1;
    }
    return total;
}

ImportPace EstimatePace(std::int64_t bytesRead, std::int64_t totalBytes, std::int32_t games,
                        double seconds)
{
    ImportPace pace;
    pace.bytesRead = bytesRead;
    pace.totalBytes = totalBytes;
    pace.gamesPerSecond = seconds > 0 ? games / seconds : 0;
    // What is left takes as long per byte as what was read (compressed bytes for compressed
    // files, which is what the total counts too).
    pace.secondsLeft = bytesRead > 0 ? seconds * static_cast<double>(totalBytes - bytesRead) /
                                           static_cast<double>(bytesRead)
                                     : -1;
    if (totalBytes > 0) {
        const double done = static_cast<double>(bytesRead) / static_cast<double>(totalBytes);
        pace.fraction = done < 0 ? 0 : done > 1 ? 1 : done;
    }
    return pace;
}

String DurationText(double seconds)
{
    if (seconds < 0 || seconds > 360000) return "--:--";
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

String PaceText(const ImportPace& pace)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.1f of %.1f MB  %.0f games/s  %s left",
                  static_cast<double>(pace.bytesRead) / 1e6,
                  static_cast<double>(pace.totalBytes) / 1e6, pace.gamesPerSecond,
                  DurationText(pace.secondsLeft).c_str());
    return text;
}

bool PlayerNameBefore(const char* a, const char* b)
{
    const std::string foldedA = FoldCase(a);
    const std::string foldedB = FoldCase(b);
    if (foldedA != foldedB) return foldedA < foldedB;
    return std::strcmp(a, b) < 0;
}
