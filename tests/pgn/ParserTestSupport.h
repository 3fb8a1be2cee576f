#pragma once

#include <string>
#include <vector>

#include "chess/Move.h"
#include "pgn/PGNParser.h"

// A parser that logs what it is told, for comparing whole runs against a hand-written log.
class RecordingParser : public PGNParser {
public:
    bool accept = true;
    std::vector<std::string> log;
    std::vector<std::string> reports;
    std::vector<std::string> problemReports;

    void StartGame() override
    {
        PGNParser::StartGame();
        log.push_back("start");
    }
    bool AcceptGame(int n) override
    {
        std::string line = "accept " + std::to_string(n) + " r" + std::to_string(result);
        for (int i = 0; i < n; ++i) line += " " + std::string(MoveText(moves.At(i)).c_str());
        log.push_back(line);
        return accept;
    }
    void ReplayMove(std::int32_t move) override
    {
        // Each move is seen with the position before it and plies holding its index; the key
        // the parser kept for it is that of the position the move leads to (both words), and
        // it says start exactly where that position is the one the start text sets up.
        const bool before = position.SamePosition(m_shadow) && moves.At(plies) == move &&
                            plies == static_cast<int>(replayed.size());
        m_shadow.DoMove(move);
        const NodeKey key = keys.At(plies);
        replayed.push_back(before && key.low == m_shadow.KeyLow() &&
                           key.high == m_shadow.KeyHigh() &&
                           key.start == m_shadow.SamePosition(StartText()));
    }
    void CommitGame() override
    {
        replayed.clear();
        m_shadow.SetStart();
        PGNParser::CommitGame();
        bool allSeen = static_cast<int>(replayed.size()) == plies;
        for (bool ok : replayed) allSeen = allSeen && ok;
        log.push_back(allSeen ? "commit" : "commit with a wrong replay");
    }
    void OtherTag(const char* name, const char* value) override
    {
        log.push_back(std::string("tag ") + name + "=" + value);
    }
    void ReportError(const String& report) override
    {
        std::string r = report.c_str();
        reports.push_back(r);
        std::string text = r.substr(r.find("Text: \"") + 7);
        text = text.substr(0, text.find("\"  Line: "));
        log.push_back("error " + r.substr(0, r.find("\r\n")) + " |" + text);
    }
    void ReportInputProblem(const String& report) override
    {
        problemReports.push_back(report.c_str());
        log.push_back("input problem");
    }
    void EndParse() override { log.push_back("end"); }

    void ParseText(const std::string& text, const char* name = "mem")
    {
        m_text = text;
        scanner.SetMemoryInput(m_text.data(), m_text.size(), name);
        Parse();
    }

private:
    static const Position& StartText()
    {
        static const Position start = [] {
            Position p;
            if (!p.SetFEN(Position::StartFEN)) ADD_FAILURE() << "the start text is refused";
            return p;
        }();
        return start;
    }
    std::vector<bool> replayed;
    std::string m_text;
    Position m_shadow;
};
