// quarnbook legal and play: the chess rules on the command line.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "core/TextError.h"
#include "tools/Command.h"

namespace {
int RunLegal(const std::vector<std::string>& fields)
{
    std::string fen;
    for (const std::string& a : fields) fen += (fen.empty() ? "" : " ") + a;
    Position position;
    if (!fen.empty() && !position.SetFEN(fen.c_str()))
        return Fail("legal", "FEN not accepted: " + fen);
    if (const char* side = position.MissingKing())
        return Fail("legal", "FEN not accepted: " + fen + ": it has no " + side + " king");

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

struct PlayArguments {
    std::string fen;
    std::vector<std::string> moves;
};

int RunPlay(const PlayArguments& a)
{
    Position position;
    if (!a.fen.empty() && !position.SetFEN(a.fen.c_str()))
        return Fail("play", "FEN not accepted: " + a.fen);
    if (const char* side = position.MissingKing())
        return Fail("play", "FEN not accepted: " + a.fen + ": it has no " + side + " king");
    const std::vector<std::string>& moves = a.moves;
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

CommandRun SetUpLegal(CLI::App& command)
{
    auto fields = std::make_shared<std::vector<std::string>>();
    AddArguments(command, "FEN", *fields, "the position (default: the start position)");
    return [fields] { return RunLegal(*fields); };
}

CommandRun SetUpPlay(CLI::App& command)
{
    auto a = std::make_shared<PlayArguments>();
    AddArguments(command, "SAN", a->moves, "the moves, as in 1.e4 e5 2.Nf3 without numbers");
    AddValue(command, "--fen", "FEN", a->fen, "start from this position (one argument)");
    return [a] { return RunPlay(*a); };
}

const CommandRegistrar legalCommand{
    CommandGroup::Chess, "legal", "[FEN]", "every legal move of a position", SetUpLegal,
    "Prints every legal move of the position (the start position when no FEN is\n"
    "given) as e2e4, e7e8q or e1g1, sorted, one per line. The FEN may be one quoted\n"
    "argument or its fields as separate arguments."};
const CommandRegistrar playCommand{
    CommandGroup::Chess, "play", "[--fen FEN] SAN...",
    "read and make SAN moves, print them and the FEN reached", SetUpPlay,
    "Makes the moves one after the other from the start position (or the --fen\n"
    "position) and prints each as e2e4, then FEN and the position reached. A move\n"
    "that is not legal or not understood stops the command with its number among\n"
    "the moves given, its text and the reason."};
} // namespace
