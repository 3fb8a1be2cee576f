#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "pgn/PGNRange.h"

class PGNFilter;
class PGNParser;

// What the user chooses for one import run, in the words of both front ends (the import
// dialog's fields, the options of `quarnbook import`), and the rules both apply to a run: how
// the settings reach the filter, what the counters mean, how far the run has come. Whether a
// run fell short of its input (a file that could not be read, damaged data) the parser tells
// itself (PGNParser::InputIncomplete).

// The player filter: how many sides of a game must be listed players. All: the filter is off.
enum class Sides : std::int32_t { All = 0, One = 1, Both = 2 };
// "all", "one", "both".
const char* SidesName(Sides sides);
// Reads one of those names; false for any other text.
[[nodiscard]] bool ParseSides(const char* name, Sides& sides);

// The classes of the time control filter, by the usual estimate of a game's length in seconds
// (base + 40 x increment): below 180 bullet, below 480 blitz, below 1500 rapid, else
// classical; "-" is correspondence. Unknown: no TimeControl tag, or one that cannot be read.
enum class TimeClass : std::uint8_t { Bullet, Blitz, Rapid, Classical, Correspondence, Unknown };
constexpr int TimeClassCount = 5; // the classes a filter can name (all but Unknown)
// A set of classes as the filter keeps it.
constexpr unsigned TimeClassBit(TimeClass c)
{
    return 1u << static_cast<unsigned>(c);
}
// "bullet", "blitz", "rapid", "classical", "correspondence"; "unknown".
const char* TimeClassName(TimeClass c);
// Reads one of the five names the filter takes; false for any other text (also "unknown").
[[nodiscard]] bool ParseTimeClass(const char* name, TimeClass& c);
// The class of a TimeControl tag value (with or without its double quotes): "-", or periods
// separated by ":" of which the first decides: "SECONDS", "SECONDS+INCREMENT",
// "MOVES/SECONDS" (with or without increment), "*SECONDS" (sandclock).
TimeClass ClassifyTimeControl(const char* value);

// A date as PGN writes it, YYYY.MM.DD; 0 for a part not given (a bound YYYY or YYYY.MM) or
// unknown ("??" in a Date tag). A year of 0 is no date at all.
struct PGNDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    bool operator==(const PGNDate&) const = default;
    bool IsSet() const { return year > 0; }
};
// Reads a bound of the date filter, "YYYY", "YYYY.MM" or "YYYY.MM.DD" (a year of 1 to 9999,
// a month of 1 to 12, a day of 1 to 31); false for anything else.
[[nodiscard]] bool ParseDateBound(const char* text, PGNDate& date);
// The bound as it is read: "2019", "2019.06", "2019.06.15"; empty for no date.
String DateBoundText(const PGNDate& date);
// A Date tag value (with or without its double quotes) with each of its parts read or left
// 0 when unknown ("??", or not a number); no date at all when the year is unknown or the text
// is no date.
PGNDate ReadGameDate(const char* value);

// The settings of one run. The defaults are the dialog's initial values and the command
// line's defaults: every filter beyond the player filter off.
struct ImportSettings {
    // Bounds of minGameDepth: the dialog refuses other values, and so does the command line.
    static constexpr std::int32_t MinGameDepthLow = 0;
    static constexpr std::int32_t MinGameDepthHigh = 1000;
    // Bounds of the rating filters' values (0 is off).
    static constexpr std::int32_t EloHigh = 9999;

    std::vector<String> files;      // the PGN files, in reading order
    std::int32_t loadDepth = 40;    // moves with a 0-based index above it are not added; 0: all
    std::int32_t gameLimit = 0;     // games started at most; 0: no limit
    std::int32_t minGameDepth = 40; // games with fewer main-line half-moves are skipped
    String engineName = "Quarn";    // found in the raw White and Black values as a substring
    bool onlyEngineGames = false;   // skip the games the engine did not play
    // The names the player filter compares, in the form NormaliseName gives (as the scan
    // lists them); all of them are used.
    std::vector<String> players;
    Sides sides = Sides::All;

    // The further filters. A game read to its end and taken by the ones above may still be
    // left out by these: it counts as filtered, not as skipped.
    // Rating, from WhiteElo and BlackElo: both players at least minElo, both at most maxElo,
    // their average at least minAverageElo (0: that filter off). A missing or unreadable
    // rating (also 0) is unrated: a player without one fails every rating filter set, unless
    // keepUnrated, when only the ratings there are decide.
    std::int32_t minElo = 0;
    std::int32_t maxElo = 0;
    std::int32_t minAverageElo = 0;
    bool keepUnrated = false;
    // Date, from the Date tag: from and to (inclusive; a bound without day or month stands
    // for the first or the last of them). A game whose known part of the date cannot decide
    // (no date at all, or 2019.??.?? against from 2019.06) is kept, and counted as undated.
    PGNDate from;
    PGNDate to;
    // Time control, from the TimeControl tag: the classes taken (TimeClassBit; 0: the
    // filter is off). A game of unknown class is kept only with keepUnknownTimeControl.
    unsigned timeControls = 0;
    bool keepUnknownTimeControl = false;
    // Event and site: the tag value must hold the text, both folded as FoldCase folds player
    // names (empty: off).
    String event;
    String site;
    bool decisive = false;     // only 1-0 and 0-1
    // Leaves out a game whose whole main line, result, players and date are those of a game
    // taken earlier in the run (a hash of them is kept per game taken, not the game).
    bool noDuplicates = false;

    // Threads that read the games (see PGNFilter::jobs); 0: one for each core.
    std::int32_t jobs = 0;
    // Only the games of one byte range of the one file of the list (see PGNRange.h), read on
    // one thread.
    bool hasRange = false;
    PGNRangeBounds range;
    // The files are opened by the run on its worker thread, not when the settings are
    // applied, and a stop ends a wait on a pipe (PGNFilter::PrepareForRun): a window's thread
    // must never wait on a file. No range then.
    bool openInRun = false;

    // True when any of the further filters is set.
    bool FiltersMore() const;
};

// The threads a run reads games on for the jobs setting: jobs itself, or one for each core
// for 0 (at least one).
std::int32_t JobsFor(std::int32_t jobs);

// Hands settings to filter for its next run and makes it ready for Start(0): the filter's
// settings, the game limit, Prepare (which opens the files), the threads, then stop cleared.
// The owner sets window itself. Call it only while no run is active.
void ApplyImportSettings(PGNFilter& filter, const ImportSettings& settings);

// The counters of a run as both front ends show them. Games are the games started; a game
// that was refused (skipped or filtered) still counts as successful: successful = games -
// errors. Undated are the games taken whose date could not decide a date filter.
struct ImportCounts {
    std::int32_t games = 0;
    std::int32_t successful = 0;
    std::int32_t skipped = 0;
    std::int32_t errors = 0;
    std::int32_t filtered = 0;
    std::int32_t undated = 0;
    bool operator==(const ImportCounts&) const = default;
};
// Reads the counters of parser; safe while its run is going (each counter is atomic, so the
// four may come from moments a game apart).
ImportCounts CountsOf(const PGNParser& parser);

// The total size in bytes of the files as they lie on disk (a compressed file by its
// compressed size), against which the run's bytes read are measured. A name that cannot be
// examined counts 0.
std::int64_t FileListBytes(const std::vector<String>& files);

// How far a run has come and how fast it goes, from the bytes read of the total, the games
// started and the seconds since the run started.
struct ImportPace {
    std::int64_t bytesRead = 0;
    std::int64_t totalBytes = 0;
    double gamesPerSecond = 0;
    // Seconds until the end if the rest goes as fast as what was read; negative when that
    // cannot be told yet (nothing read, or no total).
    double secondsLeft = -1;
    // Done part of the input, 0 to 1; 0 without a total.
    double fraction = 0;
};
ImportPace EstimatePace(std::int64_t bytesRead, std::int64_t totalBytes, std::int32_t games,
                        double seconds);

// "m:ss" or "h:mm:ss", rounded to the second; "--:--" for a negative or absurd time (over
// 100 hours).
String DurationText(double seconds);

// "12.3 of 45.6 MB  1234 games/s  0:42 left": one line of progress, as the command line
// prints it behind the counters and the dialog shows it under its progress bar.
String PaceText(const ImportPace& pace);

// The order of the player lists (the dialog's sorted lists, the players command): without
// regard to case as FoldCase compares, then byte by byte. Returns true when a comes before b.
bool PlayerNameBefore(const char* a, const char* b);
