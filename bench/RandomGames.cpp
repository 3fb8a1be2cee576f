// Writes random legal games as PGN to standard output, for the import benchmark: a file of
// long games that no two share beyond their first moves, so that importing it whole builds a
// tree of about as many nodes as the file has moves.
//
//   random_games GAMES [SEED] [MIN_PLIES] [MAX_PLIES]
//
// Each game has MIN_PLIES to MAX_PLIES half-moves (60 to 140), fewer when it ends in mate or
// stalemate, which then decide its result; other games get a result drawn at random. Moves
// are written in SAN with check and mate signs, disambiguated as SAN requires. The same
// arguments always give the same file.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Candidates.h"
#include "chess/Move.h"
#include "chess/Position.h"

namespace {

bool Legal(const Position& p, const Candidate& c)
{
    try {
        return p.IsLegal(c.piece, c.fromFile, c.fromRank, c.toFile, c.toRank, c.promotion);
    } catch (...) {
        return false;
    }
}

// SAN of a legal candidate, without the check sign. others are all candidates of the position.
std::string San(const Position& p, const Candidate& c, const std::vector<Candidate>& others)
{
    const int kind = (c.piece + 1) / 2;
    const bool capture = p.PieceAt(c.toFile, c.toRank) != Empty ||
                         (kind == 1 && c.fromFile != c.toFile);
    std::string san;
    if (kind == 6 && c.toFile - c.fromFile == 2) return "O-O";
    if (kind == 6 && c.fromFile - c.toFile == 2) return "O-O-O";
    if (kind == 1) {
        if (capture) {
            san += FileLetter(c.fromFile);
            san += 'x';
        }
        san += FileLetter(c.toFile);
        san += RankDigit(c.toRank);
        if (c.promotion != 0) {
            san += '=';
            san += "  NBRQ"[(c.promotion + 1) / 2];
        }
        return san;
    }
    san += "  NBRQK"[kind];
    // Another piece of the same code that can legally go to the same square: name the file,
    // else the rank, else both.
    bool rival = false, sameFile = false, sameRank = false;
    for (const Candidate& o : others) {
        if (o.piece != c.piece || o.toFile != c.toFile || o.toRank != c.toRank) continue;
        if (o.fromFile == c.fromFile && o.fromRank == c.fromRank) continue;
        if (!Legal(p, o)) continue;
        rival = true;
        sameFile = sameFile || o.fromFile == c.fromFile;
        sameRank = sameRank || o.fromRank == c.fromRank;
    }
    if (rival && (!sameFile || sameRank)) san += FileLetter(c.fromFile);
    if (rival && sameFile) san += RankDigit(c.fromRank);
    if (capture) san += 'x';
    san += FileLetter(c.toFile);
    san += RankDigit(c.toRank);
    return san;
}

// Game number g (from 1) of the seed, as PGN text with a blank line after it. Each game has its
// own generator, so the file does not depend on how the work is shared among threads.
std::string Game(unsigned seed, long g, int minPlies, int maxPlies)
{
    std::mt19937 rng(seed * 1000003u + static_cast<unsigned>(g));
    std::vector<Candidate> candidates;
    const int plies = std::uniform_int_distribution<int>(minPlies, maxPlies)(rng);
    const std::array<const char*, 3> results{"1-0", "0-1", "1/2-1/2"};
    const char* result = results[std::uniform_int_distribution<std::size_t>(0, 2)(rng)];
    std::string moves, line;
    auto put = [&](const std::string& word) {
        if (!line.empty() && line.size() + 1 + word.size() > 79) {
            moves += line;
            moves += '\n';
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    };
    Position p;
    p.SetStart();
    for (int ply = 0; ply <= plies; ++ply) {
        MoveCandidates(p, candidates);
        // Past the last move only a mate or stalemate still changes the result.
        if (ply == plies && !p.KingAttacked(p.whiteToMove != 0)) break;
        // Draw candidates at random until one is legal; none left means mate or stalemate,
        // which decide the result.
        std::size_t left = candidates.size();
        const Candidate* chosen = nullptr;
        while (left > 0) {
            const std::size_t i = std::uniform_int_distribution<std::size_t>(0, left - 1)(rng);
            if (Legal(p, candidates[i])) {
                chosen = &candidates[i];
                break;
            }
            std::swap(candidates[i], candidates[--left]);
        }
        if (!chosen) {
            const bool white = p.whiteToMove != 0;
            if (p.KingAttacked(white)) {
                if (!line.empty() && line.back() == '+') line.back() = '#';
                result = white ? "0-1" : "1-0";
            } else {
                result = "1/2-1/2";
            }
            break;
        }
        if (ply == plies) break;
        std::string san = San(p, *chosen, candidates);
        if (ply % 2 == 0) put(std::to_string(ply / 2 + 1) + ".");
        p.DoMove(chosen->move);
        if (p.KingAttacked(p.whiteToMove != 0)) san += '+';
        put(san);
    }
    put(result);
    moves += line;
    // The round cycles through few values: Scid keeps at most 2^18 distinct round names.
    return "[Event \"Random\"]\n[Site \"?\"]\n[Date \"2024.01.01\"]\n[Round \"" +
           std::to_string((g - 1) % 1000 + 1) +
           "\"]\n[White \"Random A\"]\n[Black \"Random B\"]\n[Result \"" + result +
           "\"]\n\n" + moves + "\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: random_games GAMES [SEED] [MIN_PLIES] [MAX_PLIES]\n");
        return 2;
    }
    const long games = std::atol(argv[1]);
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    const int minPlies = argc > 3 ? std::atoi(argv[3]) : 60;
    const int maxPlies = argc > 4 ? std::atoi(argv[4]) : 140;
    if (games < 0 || minPlies < 1 || maxPlies < minPlies) {
        std::fprintf(stderr, "random_games: bad arguments\n");
        return 2;
    }
    // Batches of games made on a few threads, written in order.
    constexpr long Slice = 500;
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::string> texts(threads);
    for (long first = 1; first <= games; first += Slice * threads) {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                texts[t].clear();
                const long from = first + static_cast<long>(t) * Slice;
                for (long g = from; g < from + Slice && g <= games; ++g)
                    texts[t] += Game(seed, g, minPlies, maxPlies);
            });
        for (std::thread& w : workers) w.join();
        for (const std::string& text : texts) std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
