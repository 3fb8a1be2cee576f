#pragma once

// Generated PGN games for the import tests, and the filter settings every import test tries.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "core/String.h"
#include "pgn/ImportSettings.h"

// Standard algebraic notation of a legal move, written from the rules (not by the reader under
// test); the generator checks every text by reading it back.
inline std::string San(const Position& position, int move)
{
    static const char Letters[] = "PNBRQK";
    const int moving = MoveMoving(move);
    const int kind = (moving + 1) / 2; // 1 pawn .. 6 king
    const int ff = MoveFromFile(move), fr = MoveFromRank(move);
    const int tf = MoveToFile(move), tr = MoveToRank(move);
    const std::string target = std::string(1, FileLetter(tf)) + RankDigit(tr);
    if (kind == 6 && (tf - ff == 2 || ff - tf == 2)) return tf > ff ? "O-O" : "O-O-O";
    if (kind == 1) {
        std::string san = ff != tf ? std::string(1, FileLetter(ff)) + "x" + target : target;
        if (MovePromotion(move))
            san += std::string("=") + Letters[(MovePromotion(move) + 1) / 2 - 1];
        return san;
    }
    int legal[Position::MaxLegalMoves];
    const int count = position.LegalMoves(legal);
    bool other = false, sameFile = false, sameRank = false;
    for (int i = 0; i < count; ++i) {
        const int m = legal[i];
        if (m == move || MoveMoving(m) != moving || MoveToFile(m) != tf || MoveToRank(m) != tr)
            continue;
        other = true;
        sameFile = sameFile || MoveFromFile(m) == ff;
        sameRank = sameRank || MoveFromRank(m) == fr;
    }
    std::string san(1, Letters[kind - 1]);
    if (other) {
        if (!sameFile)
            san += FileLetter(ff);
        else if (!sameRank)
            san += RankDigit(fr);
        else
            san += std::string(1, FileLetter(ff)) + RankDigit(fr);
    }
    if (MoveCaptured(move)) san += "x";
    return san + target;
}

// PGN text of random legal games with what real files hold and what breaks games: comments
// and variations over several lines (some holding lines that look like game starts), glyphs,
// tags on one line, games without a blank line before them, bad moves, games without a
// Result tag, set-up positions, unfinished results and text between games; and what the
// further filters read: ratings (some missing or unreadable), dates (some with unknown
// parts), time controls and sites, and games repeated word for word.
class GameMaker {
public:
    explicit GameMaker(unsigned seed) : m_rng(seed) {}

    std::string Games(int count, int first = 0)
    {
        std::string text;
        std::string last;
        for (int i = first; i < first + count; ++i) {
            last = Chance(4) && !last.empty() ? last : Game(i);
            text += last;
        }
        return text;
    }

private:
    int Below(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Decoration()
    {
        switch (Below(60)) {
        case 0:
        case 1:
            return "{a comment} ";
        case 2:
            return "{a comment over lines\n\n[Event \"inside a comment\"]\n[Site \"x\"]\n} ";
        case 3:
            return "; to the end of the line [Event \"no\"]\n";
        case 4:
            return "(1. d4 d5 {in a variation}\n\n[Event \"inside a variation\"]\n(2. c4)) ";
        case 5:
        case 6:
            return "(2. Nc3) ";
        case 7:
        case 8:
            return "$" + std::to_string(Below(200)) + " ";
        case 9:
            return "\n";
        default:
            return "";
        }
    }

    std::string Tag(const std::string& name, const std::string& value)
    {
        return "[" + name + " \"" + value + "\"]";
    }

    std::string Game(int number)
    {
        static const char* const Names[] = {"Anna",    "Quarn 2.1", "Bob, B.",
                                            "Carl, C", "Quarn",     "Dora"};
        static const char* const Results[] = {"1-0", "0-1", "1/2-1/2", "*"};
        const std::string result = Results[Below(4)];
        std::string text;
        if (Chance(4)) text += "%junk before a game\n";
        std::vector<std::string> tags = {Tag("Event", "G" + std::to_string(number)),
                                         Tag("White", Names[Below(6)]),
                                         Tag("Black", Names[Below(6)])};
        if (!Chance(5)) tags.push_back(Tag("Result", result));
        if (Chance(5)) tags.push_back(Tag("FEN", "8/8/8/4k3/8/8/8/4K2R w K - 0 1"));
        if (Chance(5)) tags.push_back(Tag("FEN", Position::StartFEN));
        if (Chance(3)) tags.push_back(Tag("Annotator", "with \\\"quotes\\\""));
        static const char* const Elos[] = {"1850", "2100", "2350", "2500", "2710", "", "?", "0"};
        for (const char* side : {"WhiteElo", "BlackElo"})
            if (!Chance(10)) tags.push_back(Tag(side, Elos[Below(8)]));
        static const char* const Dates[] = {"1999.12.31", "2000.06.15", "2000.??.??",
                                            "2001.03.??", "????.??.??", "2005.01.02"};
        if (!Chance(10)) tags.push_back(Tag("Date", Dates[Below(6)]));
        static const char* const Clocks[] = {"60+0", "180+2", "300", "600+5", "5400+30",
                                             "40/7200:3600", "-", "?"};
        if (!Chance(10)) tags.push_back(Tag("TimeControl", Clocks[Below(8)]));
        static const char* const Sites[] = {"Lichess.org", "Wijk aan Zee NED", "Internet"};
        tags.push_back(Tag("Site", Sites[Below(3)]));
        const bool oneLine = Chance(15);
        for (const std::string& t : tags) text += t + (oneLine ? " " : "\n");
        text += Chance(80) ? "\n" : "";

        Position position;
        position.SetStart();
        const int plies = Chance(10) ? Below(5) : 10 + Below(60);
        for (int ply = 0; ply < plies; ++ply) {
            int legal[Position::MaxLegalMoves];
            const int count = position.LegalMoves(legal);
            if (count == 0) break;
            // Early moves keep to a few choices, so that games share openings and transpose.
            const int move = legal[ply < 8 ? Below(std::min(count, 3)) : Below(count)];
            const std::string san = San(position, move);
            EXPECT_EQ(position.ReadSAN(san.c_str()), move) << san;
            if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + (Chance(50) ? ". " : ".");
            if (Below(1000) < 3) text += "Ke9 "; // a move no position allows
            if (Below(1000) < 2) text += "} ";   // text the move text does not allow
            if (Below(100) < 3) text += "! ";    // a suffix annotation, or text out of place
            text += san + " ";
            text += Decoration();
            if (ply % 9 == 8) text += "\n";
            position.DoMove(move);
        }
        if (!Chance(3)) text += result; // else the game runs into the next one
        text += Chance(85) ? "\n\n" : "\n";
        // Comments between games, some over lines that look like game starts.
        if (Chance(6)) text += "{between games\n\n[Event \"inside a comment\"]\n\n}\n";
        if (Chance(4)) text += "; a line comment between games\n\n";
        return text;
    }

    std::mt19937 m_rng;
};

// The filter settings the import tests run with, one row each: the names of the generated
// games' players and engine are among those of GameMaker.
struct SettingsCase {
    const char* name;
    std::int32_t loadDepth, minGameDepth, gameLimit;
    const char* engine;
    bool onlyEngines;
    std::vector<String> players;
    Sides sides;
    // The further filters, when set.
    void (*more)(ImportSettings&) = nullptr;

    ImportSettings Settings() const
    {
        ImportSettings settings;
        settings.loadDepth = loadDepth;
        settings.minGameDepth = minGameDepth;
        settings.gameLimit = gameLimit;
        settings.engineName = engine;
        settings.onlyEngineGames = onlyEngines;
        settings.players = players;
        settings.sides = sides;
        if (more) more(settings);
        return settings;
    }
};

inline const std::vector<SettingsCase>& SettingsCases()
{
    static const std::vector<SettingsCase> cases = {
        {"defaults", 40, 40, 0, "Quarn", false, {}, Sides::All},
        {"whole games, short ones kept", 0, 0, 0, "Quarn", false, {}, Sides::All},
        {"a few plies, only engine games", 3, 0, 0, "Quarn", true, {}, Sides::All},
        {"players on both sides", 10, 5, 0, "Quarn", false, {"Anna", "Bob, B", "Dora"},
         Sides::Both},
        {"one listed side, every game the engine's", 0, 0, 0, "", false, {"Carl, C"}, Sides::One},
        {"game limit", 0, 0, 37, "Quarn", false, {}, Sides::All},
        {"game limit of one", 5, 0, 1, "Quarn", false, {}, Sides::All},
        {"ratings and a date from", 0, 0, 0, "Quarn", false, {}, Sides::All,
         [](ImportSettings& s) {
             s.minElo = 2000;
             s.maxElo = 2600;
             s.from = {2000, 6, 0};
         }},
        {"an average rating, unrated kept, a date to", 0, 5, 0, "Quarn", false, {}, Sides::All,
         [](ImportSettings& s) {
             s.minAverageElo = 2300;
             s.keepUnrated = true;
             s.to = {2000, 12, 31};
         }},
        {"time controls, unknown ones kept", 0, 0, 0, "Quarn", false, {}, Sides::All,
         [](ImportSettings& s) {
             s.timeControls = TimeClassBit(TimeClass::Blitz) | TimeClassBit(TimeClass::Classical);
             s.keepUnknownTimeControl = true;
         }},
        {"event, site, decisive games", 0, 0, 0, "Quarn", false, {}, Sides::All,
         [](ImportSettings& s) {
             s.event = "g1";
             s.site = "LICHESS";
             s.decisive = true;
         }},
        {"no duplicates", 10, 0, 0, "Quarn", false, {}, Sides::All,
         [](ImportSettings& s) { s.noDuplicates = true; }},
        {"no duplicates among one side's games", 10, 0, 0, "Quarn", false, {"Anna", "Dora"},
         Sides::One, [](ImportSettings& s) { s.noDuplicates = true; }},
    };
    return cases;
}
