#pragma once

// Small books for the tests of the book view: lines played from the start as the import adds
// them, item paths, and books imported from a few PGN games by the real importer.

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "book/MoveTree.h"
#include "chess/Move.h"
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

// A line of plies half-moves from the start that never comes back to a position it has met
// (so that every node of it is an owner), from a walk of seeded random legal moves: a piece's
// move where one reaches a new position, else a pawn's step, else a capture. Returns the nodes
// in playing order (fewer when the walk runs out of moves).
inline std::vector<int> DeepLine(MoveTree& tree, int plies)
{
    std::vector<int> nodes;
    Position position;
    std::mt19937 rng(11);
    const auto place = [](const Position& p) {
        std::string fen = p.ToFEN().c_str();
        for (int field = 0; field < 2; ++field) fen.erase(fen.rfind(' ')); // the move counters
        return fen;
    };
    std::set<std::string> seen{place(position)};
    int node = 0;
    int moves[Position::MaxLegalMoves];
    for (int ply = 0; ply < plies; ++ply) {
        std::vector<int> order(moves, moves + position.LegalMoves(moves));
        std::shuffle(order.begin(), order.end(), rng);
        int chosen = 0;
        for (int pass = 0; pass < 3 && chosen == 0; ++pass) {
            for (int move : order) {
                const bool pawn = MoveMoving(move) <= 2, capture = MoveCaptured(move) != 0;
                if (pass < 2 && (capture || pawn != (pass == 1))) continue;
                Position next = position;
                next.DoMove(move);
                if (seen.insert(place(next)).second) {
                    chosen = move;
                    break;
                }
            }
        }
        if (chosen == 0) break;
        node = tree.AddChild(chosen, position, node);
        position.DoMove(chosen);
        nodes.push_back(node);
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

// The bytes of the book file tree saves as fileName (empty, with a warning that fails the
// test, when it cannot be saved).
inline QByteArray SavedBytes(const MoveTree& tree, const QString& fileName)
{
    String error;
    if (!tree.Save(fileName.toLocal8Bit().constData(), error))
        qWarning("cannot save %s: %s", qPrintable(fileName), error.c_str());
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Four games, the engine in two of them:
//   1. e4 e5 2. Nf3 1-0 by the engine as White, and the same by two others;
//   1. e4 c5 drawn; 1. d4 d5 0-1 won by the engine as Black.
inline const char* const FourGames =
    "[White \"Quarn\"][Black \"Hans\"][Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n\n"
    "[White \"Anna\"][Black \"Bert\"][Result \"1/2-1/2\"] 1. e4 c5 1/2-1/2\n\n"
    "[White \"Carl\"][Black \"Quarn\"][Result \"0-1\"] 1. d4 d5 0-1\n\n"
    "[White \"Dora\"][Black \"Emil\"][Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n\n";
