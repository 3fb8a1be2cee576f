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
    filter.settings = settings;
    filter.gameLimit = settings.gameLimit;
    if (settings.openInRun) {
        filter.PrepareForRun(settings.files, settings.onlyEngineGames);
    } else {
        filter.Prepare(settings.files, settings.onlyEngineGames);
        // A range is of the one file of the list.
        if (settings.hasRange && !settings.files.empty())
            filter.OpenRange(settings.files.front(), settings.range);
    }
    filter.jobs = JobsFor(settings.jobs);
    filter.stop.store(false, std::memory_order_release);
}

namespace {

// Reads the digits of text from pos on as a number (at most maxDigits of them, at least one);
// false when there are none or too many.
bool ReadNumber(const std::string& text, std::size_t& pos, int maxDigits, std::int64_t& number)
{
    const std::size_t start = pos;
    number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (static_cast<int>(pos - start) == maxDigits) return false;
        number = number * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

const char* const TimeClassNames[] = {"bullet", "blitz", "rapid", "classical", "correspondence",
                                      "unknown"};

} // namespace

bool ImportSettings::FiltersMore() const
{
    return minElo > 0 || maxElo > 0 || minAverageElo > 0 || from.IsSet() || to.IsSet() ||
           timeControls != 0 || !event.IsEmpty() || !site.IsEmpty() || decisive || noDuplicates;
}

const char* SidesName(Sides sides)
{
    switch (sides) {
    case Sides::One:
        return "one";
    case Sides::Both:
        return "both";
    default:
        return "all";
    }
}

bool ParseSides(const char* name, Sides& sides)
{
    for (const Sides s : {Sides::All, Sides::One, Sides::Both}) {
        if (std::strcmp(name, SidesName(s)) == 0) {
            sides = s;
            return true;
        }
    }
    return false;
}

const char* TimeClassName(TimeClass c)
{
    return TimeClassNames[static_cast<int>(c)];
}

bool ParseTimeClass(const char* name, TimeClass& c)
{
    for (int i = 0; i < TimeClassCount; ++i) {
        if (std::strcmp(name, TimeClassNames[i]) == 0) {
            c = static_cast<TimeClass>(i);
            return true;
        }
    }
    return false;
}

TimeClass ClassifyTimeControl(const char* value)
{
    const std::string text = Unquoted(value);
    if (text == "-") return TimeClass::Correspondence;
    // The first period decides: the time for it, and the increment, if any.
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '*') ++pos; // a sandclock of that many seconds
    std::int64_t seconds = 0;
    if (!ReadNumber(text, pos, 9, seconds)) return TimeClass::Unknown;
    if (pos < text.size() && text[pos] == '/') {
        // MOVES/SECONDS: the seconds for that many moves
        ++pos;
        if (!ReadNumber(text, pos, 9, seconds)) return TimeClass::Unknown;
    }
    std::int64_t increment = 0;
    if (pos < text.size() && text[pos] == '+') {
        ++pos;
        if (!ReadNumber(text, pos, 9, increment)) return TimeClass::Unknown;
    }
    if (pos < text.size() && text[pos] != ':') return TimeClass::Unknown;
    const std::int64_t estimate = seconds + 40 * increment;
    if (estimate < 180) return TimeClass::Bullet;
    if (estimate < 480) return TimeClass::Blitz;
    if (estimate < 1500) return TimeClass::Rapid;
    return TimeClass::Classical;
}

bool ParseDateBound(const char* text, PGNDate& date)
{
    const std::string t = text;
    std::size_t pos = 0;
    std::int64_t part = 0;
    PGNDate read;
    if (!ReadNumber(t, pos, 4, part) || part < 1) return false;
    read.year = static_cast<std::int32_t>(part);
    if (pos < t.size()) {
        if (t[pos++] != '.' || !ReadNumber(t, pos, 2, part) || part < 1 || part > 12)
            return false;
        read.month = static_cast<std::int32_t>(part);
    }
    if (pos < t.size()) {
        if (t[pos++] != '.' || !ReadNumber(t, pos, 2, part) || part < 1 || part > 31)
            return false;
        read.day = static_cast<std::int32_t>(part);
    }
    if (pos != t.size()) return false;
    date = read;
    return true;
}

String DateBoundText(const PGNDate& date)
{
    if (!date.IsSet()) return "";
    char text[32];
    if (date.month == 0)
        std::snprintf(text, sizeof text, "%04d", date.year);
    else if (date.day == 0)
        std::snprintf(text, sizeof text, "%04d.%02d", date.year, date.month);
    else
        std::snprintf(text, sizeof text, "%04d.%02d.%02d", date.year, date.month, date.day);
    return text;
}

PGNDate ReadGameDate(const char* value)
{
    const std::string text = Unquoted(value);
    // Three parts separated by "."; each a number or unknown (question marks).
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size()) break; // "2019" or "2019.06": the rest unknown
            if (text[pos] != '.') return {};
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != '.') ++pos;
        const std::string part = text.substr(start, pos - start);
        std::size_t at = 0;
        std::int64_t number = 0;
        if (ReadNumber(part, at, i == 0 ? 4 : 2, number) && at == part.size()) parts[i] = number;
    }
    if (pos != text.size()) return {};
    PGNDate date;
    if (parts[0] < 1) return date; // no year: no date at all
    date.year = static_cast<std::int32_t>(parts[0]);
    if (parts[1] >= 1 && parts[1] <= 12) {
        date.month = static_cast<std::int32_t>(parts[1]);
        if (parts[2] >= 1 && parts[2] <= 31) date.day = static_cast<std::int32_t>(parts[2]);
    }
    return date;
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
    counts.filtered = parser.filtered.load(std::memory_order_relaxed);
    counts.undated = parser.undated.load(std::memory_order_relaxed);
    counts.successful = counts.games - counts.errors;
    return counts;
}

std::int64_t FileListBytes(const std::vector<String>& files)
{
    std::int64_t total = 0;
    for (const String& name : files) {
        struct stat st;
        if (!name.IsEmpty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::int64_t>(st.st_size);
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
