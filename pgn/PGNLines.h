#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pgn/PGNParser.h"

// Lists what the importer makes of every game the parser starts, one line each: the game's
// number (from 1), then the result code and the main line as long-algebraic moves, or
// "ERROR" and the first line of the error report, or "DROPPED" for a game that the input
// ended inside (no result token). Commits nothing.
class PGNLines : public PGNParser {
public:
    // Receives each finished line (without a line end).
    std::function<void(const std::string& line)> output;

    bool AcceptGame(int plies) override;
    void StartGame() override;
    void EndParse() override;
    void ReportError(const String& report) override;

private:
    void Emit();
    void DropOpenGame();
    bool m_open = false; // a game was started and has no line yet
    std::string m_line;
};
