// Prints a line of legal moves in SAN, one a line, in which no position comes twice: each
// move is drawn from a fixed seed among the quiet moves (then among all moves) that lead to a
// position not met before, where the other side has a move. It stops early where no move is
// left.
//   deep_line PLIES
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "chess/SanText.h"

int main(int argc, char** argv)
{
    const long plies = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    std::mt19937 rng(2025);
    Position position;
    position.SetStart();
    auto key = [](const Position& p) {
        return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
    };
    std::unordered_set<std::uint64_t> seen{key(position)};
    for (long ply = 0; ply < plies; ++ply) {
        int moves[Position::MaxLegalMoves];
        const int count = position.LegalMoves(moves);
        std::vector<int> quiet, any;
        for (int i = 0; i < count; ++i) {
            Position after = position;
            after.DoMove(moves[i]);
            if (seen.count(key(after))) continue;
            int replies[Position::MaxLegalMoves];
            if (after.LegalMoves(replies) == 0) continue;  // no mate, no stalemate
            any.push_back(moves[i]);
            if (MoveCaptured(moves[i]) == Empty && MovePromotion(moves[i]) == Empty)
                quiet.push_back(moves[i]);
        }
        const std::vector<int>& from = quiet.empty() ? any : quiet;
        if (from.empty()) break;
        const int move = from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
        std::printf("%s\n", SanText(position, move).c_str());
        position.DoMove(move);
        seen.insert(key(position));
    }
    return 0;
}
