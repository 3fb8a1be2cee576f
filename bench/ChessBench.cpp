// Speed of the chess rules on real games: SAN moves read and made per second, and IsLegal
// calls per second. The games come from the shared PGN corpus (QB_CORPUS_DIR); without it
// the benchmarks report that they were skipped.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chess/Position.h"
#include "core/TextError.h"

namespace {
// One game's main line: SAN tokens, each zero-terminated, in one buffer.
struct Game {
    std::string text;
    std::vector<std::size_t> starts;
};

std::string ReadCompressed(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "r"))
        std::fclose(f);
    else
        return out;
    if (std::FILE* pipe = popen(("xz -dc '" + path + "'").c_str(), "r")) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool IsResult(const std::string& t)
{
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// A minimal movetext reader of its own, so that only the chess rules are measured: tags,
// comments, variations, NAGs and move numbers are dropped; a game ends at its result.
// Games that start from a FEN tag are left out.
void SplitGames(const std::string& pgn, std::vector<Game>& games)
{
    Game game;
    bool setUp = false;
    int variationDepth = 0;
    std::size_t i = 0;
    auto finish = [&]() {
        if (!setUp && !game.starts.empty()) games.push_back(game);
        game = Game();
        setUp = false;
    };
    while (i < pgn.size()) {
        const char c = pgn[i];
        if (c == '[' && variationDepth == 0) {
            const std::size_t end = pgn.find(']', i);
            if (pgn.compare(i, 5, "[FEN ") == 0) setUp = true;
            i = end == std::string::npos ? pgn.size() : end + 1;
        } else if (c == '{') {
            const std::size_t end = pgn.find('}', i);
            i = end == std::string::npos ? pgn.size() : end + 1;
        } else if (c == ';') {
            const std::size_t end = pgn.find('\n', i);
            i = end == std::string::npos ? pgn.size() : end + 1;
        } else if (c == '(') {
            ++variationDepth;
            ++i;
        } else if (c == ')') {
            if (variationDepth > 0) --variationDepth;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else {
            std::size_t end = i;
            while (end < pgn.size() && !std::strchr(" \t\r\n{}()[];", pgn[end])) ++end;
            std::string token = pgn.substr(i, end - i);
            i = end;
            if (variationDepth > 0 || token[0] == '$') continue;
            if (IsResult(token)) {
                finish();
                continue;
            }
            // Move numbers, also glued to the move ("1.e4", "12...Nf6").
            std::size_t skip = 0;
            while (skip < token.size() &&
                   (std::isdigit(static_cast<unsigned char>(token[skip])) || token[skip] == '.'))
                ++skip;
            if (skip > 0 && skip < token.size() && token[skip - 1] == '.')
                token.erase(0, skip);
            else if (skip == token.size())
                continue;
            while (!token.empty() && (token.back() == '!' || token.back() == '?')) token.pop_back();
            if (token.empty()) continue;
            game.starts.push_back(game.text.size());
            game.text += token;
            game.text += '\0';
        }
    }
    finish();
}

const std::vector<Game>& CorpusGames()
{
    static const std::vector<Game> games = [] {
        std::vector<Game> all;
        for (const char* file : {"pgnmentor/Kasparov", "pgnmentor/Anand", "pgnmentor/Tal",
                                 "pgnmentor/Fischer", "jvr/olympiads"})
            SplitGames(ReadCompressed(std::string(QB_CORPUS_DIR) + "/" + file + ".pgn.xz"), all);
        return all;
    }();
    return games;
}

// Positions along the games (every fourth ply) with the move played there.
struct Sample {
    Position position;
    int move;
};

const std::vector<Sample>& CorpusSamples()
{
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> out;
        for (const Game& g : CorpusGames()) {
            Position p;
            try {
                for (std::size_t k = 0; k < g.starts.size(); ++k) {
                    const int move = p.ReadSAN(g.text.c_str() + g.starts[k]);
                    if (k % 4 == 0) out.push_back({p, move});
                    p.DoMove(move);
                }
            } catch (const TextError&) {
            }
        }
        return out;
    }();
    return samples;
}

void ReadAndMakeSAN(benchmark::State& state)
{
    const std::vector<Game>& games = CorpusGames();
    if (games.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    long moves = 0;
    long failures = 0;
    for (auto _ : state) {
        for (const Game& g : games) {
            Position p;
            try {
                for (std::size_t start : g.starts) {
                    p.DoMove(p.ReadSAN(g.text.c_str() + start));
                    ++moves;
                }
            } catch (const TextError&) {
                ++failures;
            }
            benchmark::DoNotOptimize(p.board[0]);
        }
    }
    state.SetItemsProcessed(moves);
    state.counters["games"] = static_cast<double>(games.size());
    state.counters["failed games"] =
        static_cast<double>(failures) / static_cast<double>(state.iterations());
}
BENCHMARK(ReadAndMakeSAN)->Unit(benchmark::kMillisecond);

// IsLegal as the legal-move list uses it: every own piece to every square (most calls fail
// early on the target or the pattern).
void IsLegalEverySquare(benchmark::State& state)
{
    const std::vector<Sample>& samples = CorpusSamples();
    if (samples.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    long calls = 0;
    long legal = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            const Position& p = s.position;
            for (int from = 0; from < 64; ++from) {
                const int piece = p.board[from];
                if (piece == 0 || (piece & 1) != p.whiteToMove) continue;
                for (int to = 0; to < 64; ++to) {
                    legal += p.IsLegal(piece, from % 8, from / 8, to % 8, to / 8, 0);
                    ++calls;
                }
            }
        }
    }
    benchmark::DoNotOptimize(legal);
    state.SetItemsProcessed(calls);
}
BENCHMARK(IsLegalEverySquare)->Unit(benchmark::kMillisecond);

// IsLegal on the moves actually played: every call makes the move on a copy.
void IsLegalPlayedMoves(benchmark::State& state)
{
    const std::vector<Sample>& samples = CorpusSamples();
    if (samples.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    long calls = 0;
    long legal = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            const int m = s.move;
            legal += s.position.IsLegal(MoveMoving(m), MoveFromFile(m), MoveFromRank(m),
                                        MoveToFile(m), MoveToRank(m), MovePromotion(m));
            ++calls;
        }
    }
    benchmark::DoNotOptimize(legal);
    state.SetItemsProcessed(calls);
}
BENCHMARK(IsLegalPlayedMoves)->Unit(benchmark::kMillisecond);
} // namespace
