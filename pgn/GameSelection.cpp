#include "pgn/GameSelection.h"

#include <cstring>

#include "pgn/PGNParser.h"
#include "pgn/PGNReader.h"

namespace {

// A rating from a WhiteElo or BlackElo value: digits only, 1 to 9999; else 0 (unrated; a
// rating of 0 is what many databases write for none).
std::int32_t ReadElo(const char* value)
{
    const std::string text = Unquoted(value);
    if (text.empty() || text.size() > 4) return 0;
    std::int32_t elo = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        elo = elo * 10 + (c - '0');
    }
    return elo;
}

// YYYYMMDD, with month and day given or the stand-ins for a part not given.
std::int32_t DateNumber(const PGNDate& date, std::int32_t month, std::int32_t day)
{
    return date.year * 10000 + (date.month ? date.month : month) * 100 +
           (date.day ? date.day : day);
}

// A strong mix of 64 bits (the finaliser of SplitMix64), so that every input bit reaches
// every output bit.
inline std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

inline std::uint64_t Add(std::uint64_t hash, std::uint64_t word)
{
    return Mix(hash + 0x9e3779b97f4a7c15ULL + word);
}

std::uint64_t AddText(std::uint64_t hash, const std::string& text)
{
    // The length first, so that the texts' borders count.
    hash = Add(hash, text.size());
    std::uint64_t word = 0;
    int bytes = 0;
    for (const char c : text) {
        word = word << 8 | static_cast<unsigned char>(c);
        if (++bytes == 8) {
            hash = Add(hash, word);
            word = 0;
            bytes = 0;
        }
    }
    return bytes ? Add(hash, word) : hash;
}

} // namespace

void FilterTags::Take(const char* name, const char* value)
{
    if (std::strcmp(name, "WhiteElo") == 0)
        whiteElo = ReadElo(value);
    else if (std::strcmp(name, "BlackElo") == 0)
        blackElo = ReadElo(value);
    else if (std::strcmp(name, "TimeControl") == 0)
        timeClass = ClassifyTimeControl(value);
}

GameSelection::GameSelection(const ImportSettings& settings)
    : m_settings(settings), m_readsTags(settings.minElo > 0 || settings.maxElo > 0 ||
                                        settings.minAverageElo > 0 || settings.timeControls != 0),
      m_filtersMore(settings.FiltersMore()), m_event(FoldCase(settings.event.c_str())),
      m_site(FoldCase(settings.site.c_str()))
{
    // Each entry equal to a side's name counts once, so a name listed twice counts twice. The
    // entries are counted by name once, instead of going through the list for every game.
    for (const String& player : settings.players) ++m_playerEntries[player.c_str()];
    if (settings.from.IsSet()) m_from = DateNumber(settings.from, 1, 1);
    if (settings.to.IsSet()) m_to = DateNumber(settings.to, 12, 31);
}

bool GameSelection::Accept(std::int32_t plies, const String& white, const String& black,
                           bool& engineInGame, bool& engineIsWhite, bool& engineIsBlack) const
{
    if (plies < m_settings.minGameDepth) return false;

    // The engine is recognised in the raw tag value, as a substring, with case.
    engineInGame = engineIsWhite = engineIsBlack = false;
    const char* engine = m_settings.engineName.c_str();
    if (std::strstr(white.c_str(), engine)) engineInGame = engineIsWhite = true;
    if (std::strstr(black.c_str(), engine)) engineInGame = engineIsBlack = true;
    if (m_settings.onlyEngineGames && !engineInGame) return false;

    if (m_settings.sides == Sides::All) return true;
    int count = 0;
    for (const String* side : {&white, &black}) {
        const auto found = m_playerEntries.find(NormaliseName(*side).c_str());
        if (found != m_playerEntries.end()) count += found->second;
    }
    return count >= static_cast<int>(m_settings.sides);
}

bool GameSelection::RatingsPass(const FilterTags& tags) const
{
    const ImportSettings& s = m_settings;
    const bool keep = s.keepUnrated;
    for (const std::int32_t elo : {tags.whiteElo, tags.blackElo}) {
        if (elo == 0) {
            if ((s.minElo > 0 || s.maxElo > 0) && !keep) return false;
            continue;
        }
        if (s.minElo > 0 && elo < s.minElo) return false;
        if (s.maxElo > 0 && elo > s.maxElo) return false;
    }
    if (s.minAverageElo > 0) {
        if (tags.whiteElo == 0 || tags.blackElo == 0) return keep;
        return tags.whiteElo + tags.blackElo >= 2 * s.minAverageElo;
    }
    return true;
}

bool GameSelection::DatePasses(const String& dateTag, bool& undated) const
{
    if (m_from == 0 && m_to == 0) return true;
    const PGNDate date = ReadGameDate(dateTag.c_str());
    if (!date.IsSet()) {
        undated = true;
        return true;
    }
    // The days the date may stand for.
    const std::int32_t earliest = DateNumber(date, 1, 1);
    const std::int32_t latest = DateNumber(date, 12, 31);
    if (m_from != 0) {
        if (latest < m_from) return false;
        if (earliest < m_from) undated = true;
    }
    if (m_to != 0) {
        if (earliest > m_to) return false;
        if (latest > m_to) undated = true;
    }
    return true;
}

FilterVerdict GameSelection::Filter(const PGNParser& game, const FilterTags& tags) const
{
    FilterVerdict verdict;
    if (!m_filtersMore) return verdict;
    const ImportSettings& s = m_settings;
    auto refuse = [&verdict] {
        verdict.taken = false;
        verdict.undated = false;
        return verdict;
    };
    if (s.decisive && game.result != PGNParser::ResultWhiteWins &&
        game.result != PGNParser::ResultBlackWins)
        return refuse();
    if (!RatingsPass(tags)) return refuse();
    if (s.timeControls != 0) {
        if (tags.timeClass == TimeClass::Unknown) {
            if (!s.keepUnknownTimeControl) return refuse();
        } else if ((s.timeControls & TimeClassBit(tags.timeClass)) == 0) {
            return refuse();
        }
    }
    if (!m_event.empty() &&
        FoldCase(Unquoted(game.event.c_str()).c_str()).find(m_event) == std::string::npos)
        return refuse();
    if (!m_site.empty() &&
        FoldCase(Unquoted(game.site.c_str()).c_str()).find(m_site) == std::string::npos)
        return refuse();
    if (!DatePasses(game.date, verdict.undated)) return refuse();
    if (s.noDuplicates) verdict.lineHash = LineHash(game);
    return verdict;
}

std::uint64_t GameSelection::LineHash(const PGNParser& game)
{
    std::uint64_t hash = Add(0, static_cast<std::uint64_t>(game.plies));
    for (std::int32_t i = 0; i < game.plies; ++i)
        hash = Add(hash, static_cast<std::uint32_t>(game.moves.At(i)));
    hash = Add(hash, static_cast<std::uint64_t>(game.result + 1));
    hash = AddText(hash, FoldCase(NormaliseName(game.white).c_str()));
    hash = AddText(hash, FoldCase(NormaliseName(game.black).c_str()));
    hash = AddText(hash, Unquoted(game.date.c_str()));
    return hash;
}

bool GameHashSet::Insert(std::uint64_t hash)
{
    if (hash == 0) hash = 1;
    // At most half full, so that a probe ends soon.
    if (2 * (m_count + 1) > m_slots.size()) Grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(Mix(hash)) & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == hash) return false;
        if (m_slots[i] == 0) {
            m_slots[i] = hash;
            ++m_count;
            return true;
        }
    }
}

void GameHashSet::Clear()
{
    m_slots.clear();
    m_count = 0;
}

void GameHashSet::Grow()
{
    std::vector<std::uint64_t> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : 2 * old.size(), 0);
    const std::size_t mask = m_slots.size() - 1;
    for (const std::uint64_t hash : old) {
        if (hash == 0) continue;
        std::size_t i = static_cast<std::size_t>(Mix(hash)) & mask;
        while (m_slots[i] != 0) i = (i + 1) & mask;
        m_slots[i] = hash;
    }
}
