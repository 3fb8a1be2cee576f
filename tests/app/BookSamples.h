#pragma once

// Small books for the tests of the book view: lines played from the start as the import adds
// them, item paths, and books imported from a few PGN games by the real importer.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "book/MoveTree.h"
#include "chess/Position.h"
#include "pgn/PGNFilter.h"

// Plays "1. e4 e5 2. Nf3" from the start (move numbers skipped), adding what is missing, and
// returns the nodes in playing order. Counters are left alone.
inline std::vector<int> Line(MoveTree& tree, const std::string& moves)
{
    std::vector<int> nodes;
    Position position;
    int current = 0;
    std::istringstream words(moves);
    for (std::string san; words >> san;) {
        if (san.back() == '.') continue;
        const int move = position.ReadSAN(san.c_str());
        int child = tree.FindChild(current, move);
        if (child == -1) child = tree.AddChild(move, position, current);
        position.DoMove(move);
        nodes.push_back(child);
        current = child;
    }
    return nodes;
}

// The item of the first count nodes of a line (all by default): {count + 1, 0, nodes...}.
inline SearchPath ItemPath(const std::vector<int>& nodes, std::size_t count = std::size_t(-1))
{
    if (count > nodes.size()) count = nodes.size();
    SearchPath path{static_cast<std::int32_t>(count) + 1, 0};
    path.insert(path.end(), nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(count));
    return path;
}

// The position after the line's moves.
inline Position After(const std::string& moves)
{
    Position position;
    std::istringstream words(moves);
    for (std::string san; words >> san;)
        if (san.back() != '.') position.DoMove(position.ReadSAN(san.c_str()));
    return position;
}

// Imports the games as the import dialog does, with the engine "Quarn" and no minimum length.
inline void Import(MoveTree& into, const std::string& pgn)
{
    QTemporaryDir dir;
    const std::string file = QDir(dir.path()).filePath(QStringLiteral("games.pgn")).toStdString();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(pgn.data(), 1, pgn.size(), f);
        std::fclose(f);
    }
    PGNFilter filter;
    filter.settings.minGameDepth = 0;
    filter.SetEngineName("Quarn");
    filter.Prepare(file.c_str(), false);
    filter.Run(); // on this thread: nothing else runs meanwhile
    into.Copy(filter.tree);
}

// Four games, the engine in two of them:
//   1. e4 e5 2. Nf3 1-0 by the engine as White, and the same by two others;
//   1. e4 c5 drawn; 1. d4 d5 0-1 won by the engine as Black.
inline const char* const FourGames =
    "[White \"Quarn\"][Black \"Hans\"][Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n\n"
    "[White \"Anna\"][Black \"Bert\"][Result \"1/2-1/2\"] 1. e4 c5 1/2-1/2\n\n"
    "[White \"Carl\"][Black \"Quarn\"][Result \"0-1\"] 1. d4 d5 0-1\n\n"
    "[White \"Dora\"][Black \"Emil\"][Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n\n";
