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

// The settings of one run. The defaults are the dialog's initial values and the command
// line's defaults.
struct ImportSettings {
    // Bounds of minGameDepth: the dialog refuses other values, and so does the command line.
    static constexpr std::int32_t MinGameDepthLow = 0;
    static constexpr std::int32_t MinGameDepthHigh = 1000;

    String fileList;                // the PGN files, names separated by ";"
    std::int32_t loadDepth = 40;    // moves with a 0-based index above it are not added; 0: all
    std::int32_t gameLimit = 0;     // games started at most; 0: no limit
    std::int32_t minGameDepth = 40; // games with fewer main-line half-moves are skipped
    String engineName = "Quarn";    // found in the raw White and Black values as a substring
    bool onlyEngineGames = false;   // skip the games the engine did not play
    // The names the player filter compares, in the form NormaliseName gives (as the scan
    // lists them); all of them are used.
    std::vector<String> players;
    std::int32_t sidesRequired = 0; // 0 all games, 1 one side listed, 2 both sides listed
    // Threads that read the games (see PGNFilter::jobs); 0: one for each core.
    std::int32_t jobs = 0;
    // Only the games of one byte range of the one file of the list (see PGNRange.h), read on
    // one thread.
    bool hasRange = false;
    PGNRangeBounds range;
};

// The threads a run reads games on for the jobs setting: jobs itself, or one for each core
// for 0 (at least one).
std::int32_t JobsFor(std::int32_t jobs);

// Hands settings to filter for its next run and makes it ready for Start(0): the game limit,
// the load depth, the minimum game depth, the engine name, Prepare (which opens the files),
// the players with their count and the sides required, the threads, then stop cleared. The owner sets
// window itself. Call it only while no run is active.
void ApplyImportSettings(PGNFilter& filter, const ImportSettings& settings);

// The counters of a run as both front ends show them. Games are the games started; a game
// that was refused (skipped) still counts as successful: successful = games - errors.
struct ImportCounts {
    std::int32_t games = 0;
    std::int32_t successful = 0;
    std::int32_t skipped = 0;
    std::int32_t errors = 0;
    bool operator==(const ImportCounts&) const = default;
};
// Reads the counters of parser; safe while its run is going (each counter is atomic, so the
// four may come from moments a game apart).
ImportCounts CountsOf(const PGNParser& parser);

// The total size in bytes of the files of a ";"-separated list as they lie on disk (a
// compressed file by its compressed size), against which the run's bytes read are measured.
// A name that cannot be examined counts 0.
std::int64_t FileListBytes(const String& fileList);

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
