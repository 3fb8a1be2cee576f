// quarnbook legal and play: the chess rules on the command line.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "core/TextError.h"
#include "tools/Command.h"

namespace {
int RunLegal(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "legal",
                  "Tries IsLegal on every from-square, to-square and promotion of the position\n"
                  "(the start position without FEN) and prints each legal move as e2e4, e7e8q\n"
                  "or e1g1, sorted, one per line. The FEN may be one quoted argument or its\n"
                  "fields as separate arguments."))
        return 0;
    std::string fen;
    for (const std::string& a : args) fen += (fen.empty() ? "" : " ") + a;
    Position position;
    if (!fen.empty() && !position.SetFEN(fen.c_str()))
        return Fail("legal", "FEN not accepted: " + fen);

    int moves[Position::MaxLegalMoves];
    int count = 0;
    try {
        // Asked first so that a side without a king is reported even when it has no piece
        // that could reach the king test.
        (void)position.KingAttacked(position.whiteToMove != 0);
        count = position.LegalMoves(moves);
    } catch (const TextError& e) {
        return Fail("legal", e.text);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.emplace_back(MoveText(moves[i]).c_str());
    std::sort(texts.begin(), texts.end());
    for (const std::string& t : texts) std::printf("%s\n", t.c_str());
    return 0;
}

int RunPlay(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "play",
                  "Reads each SAN move with ReadSAN on the position (the start position unless\n"
                  "--fen gives one, as one quoted argument) and makes it. Prints the long\n"
                  "algebraic text of each move, then FEN and the position reached. A move that\n"
                  "cannot be read stops the command with its number among the moves given, its\n"
                  "text and the reason, and exit status 1."))
        return 0;
    Position position;
    std::vector<std::string> moves;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--fen") {
            if (i + 1 >= args.size()) return Fail("play", "--fen needs a value");
            if (!position.SetFEN(args[++i].c_str()))
                return Fail("play", "FEN not accepted: " + args[i]);
        } else {
            moves.push_back(args[i]);
        }
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        try {
            const int move = position.ReadSAN(moves[i].c_str());
            position.DoMove(move);
            std::printf("%s\n", MoveText(move).c_str());
        } catch (const TextError& e) {
            std::fflush(stdout);
            return Fail("play", "move " + std::to_string(i + 1) + " " + moves[i] + ": " + e.text);
        }
    }
    std::printf("FEN %s\n", position.ToFEN().c_str());
    return 0;
}

const CommandRegistrar legalCommand{"legal", "[FEN]", "every legal move of a position", RunLegal};
const CommandRegistrar playCommand{"play", "[--fen FEN] SAN...",
                                   "read and make SAN moves, print them and the FEN reached",
                                   RunPlay};
} // namespace
