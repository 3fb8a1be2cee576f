#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chess/Position.h"

// Helpers shared by the chess tests.

// Board index of a square name such as "e4".
inline int SquareOf(const char* name)
{
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

// Full recompute of the board key, to check the incremental one against.
inline PositionKey RecomputedKey(const Position& p)
{
    PositionKey k;
    for (int sq = 0; sq < 64; ++sq)
        if (p.board[sq] != 0) k.Toggle(sq, p.board[sq]);
    return k;
}

// The legal moves as sorted MoveText strings.
inline std::vector<std::string> LegalMoveTexts(const Position& p)
{
    int moves[Position::MaxLegalMoves];
    const int n = p.LegalMoves(moves);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.emplace_back(MoveText(moves[i]).c_str());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Runs a shell command and returns its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Path of an installed program (Debian puts chess programs in /usr/games, which is not
// always on PATH), or an empty text when it is not installed.
inline std::string FindProgram(const std::string& name)
{
    std::string found = CommandOutput("command -v " + name + " 2>/dev/null");
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    if (!found.empty()) return found;
    const std::string games = "/usr/games/" + name;
    FILE* f = std::fopen(games.c_str(), "r");
    if (!f) return "";
    std::fclose(f);
    return games;
}
