#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/String.h"
#include "pgn/ImportSettings.h"

class PGNParser;

// The tags the further filters read besides the parser's own fields, taken as OtherTag meets
// them: the ratings (0: unrated) and the class of the time control.
struct FilterTags {
    std::int32_t whiteElo = 0;
    std::int32_t blackElo = 0;
    TimeClass timeClass = TimeClass::Unknown;

    // Before the tags of each game.
    void Clear() { *this = FilterTags{}; }
    // One tag pair that the parser does not keep itself; those of no filter are passed over.
    void Take(const char* name, const char* value);
};

// What the further filters make of a game that the length, engine and player rule took.
struct FilterVerdict {
    bool taken = true;
    // Its date could not decide a date filter (it is taken all the same).
    bool undated = false;
    // With noDuplicates: the hash of its main line, result, players and date (see LineHash).
    std::uint64_t lineHash = 0;
};

// Which games a run takes, by the settings of one run: the rule of PGNFilter::AcceptGame (game
// length, engine name, player names; a game it refuses is skipped), then the further filters
// (rating, date, time control, event, site, result; a game they refuse is filtered). Applied
// by the one-thread import and by the threads of a parallel import alike. Holds its own copy
// of the settings. Leaving out duplicates needs the games in the order of the input and is
// the importer's part (GameHashSet); the selection gives the hash it compares.
class GameSelection {
public:
    GameSelection() = default;
    explicit GameSelection(const ImportSettings& settings);

    const ImportSettings& Settings() const { return m_settings; }

    // True when a game of plies main-line moves between the raw tag values white and black is
    // taken. Sets the engine flags whenever the length suffices (also for a refused game).
    bool Accept(std::int32_t plies, const String& white, const String& black, bool& engineInGame,
                bool& engineIsWhite, bool& engineIsBlack) const;
    // True when the tags of FilterTags are needed (a rating or time control filter is set).
    bool ReadsTags() const { return m_readsTags; }
    // The further filters for the game the parser has just read to its end (its tags, result
    // and main line), with the tags the filters read besides.
    FilterVerdict Filter(const PGNParser& game, const FilterTags& tags) const;

    // The hash by which noDuplicates tells games apart: the whole main line (every move, not
    // only those within the load depth), the result, both players (as NormaliseName and
    // FoldCase give them) and the date as written.
    static std::uint64_t LineHash(const PGNParser& game);

private:
    bool RatingsPass(const FilterTags& tags) const;
    // Whether the Date tag value passes the date filter; undated is set when it could not
    // decide.
    bool DatePasses(const String& date, bool& undated) const;

    ImportSettings m_settings;
    bool m_readsTags = false;
    bool m_filtersMore = false;
    // How often each name stands among the entries of the player list.
    std::unordered_map<std::string, int> m_playerEntries;
    // The event and site texts as folded.
    std::string m_event;
    std::string m_site;
    // The date bounds as numbers YYYYMMDD: the first day from, the last day to (0: none).
    std::int32_t m_from = 0;
    std::int32_t m_to = 0;
};

// The line hashes of the games taken so far in a run, a few bytes for each: an open
// addressing table of the hashes themselves.
class GameHashSet {
public:
    // Adds hash; false when it was there already.
    bool Insert(std::uint64_t hash);
    void Clear();
    std::size_t Size() const { return m_count; }

private:
    void Grow();
    std::vector<std::uint64_t> m_slots; // 0: an empty slot (a hash of 0 is stored as 1)
    std::size_t m_count = 0;
};
