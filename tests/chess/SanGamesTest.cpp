#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/Position.h"
#include "core/TextError.h"
#include "tests/chess/ChessTestSupport.h"

namespace {
std::vector<std::string> Words(const std::string& line, bool lowerCase)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        // A game without moves can still show its result.
        if (w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*") continue;
        // pgn-extract writes UCI promotions in capitals (e7e8Q); MoveText writes e7e8q.
        for (char& c : w)
            if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        words.push_back(w);
    }
    return words;
}

struct ReplayResult {
    int games = 0;
    int moves = 0;
    std::vector<std::string> failures; // first few disagreements, for the message
};

// Reads pairs of lines, the SAN moves of a game and the same moves in UCI notation (both
// written by pgn-extract), replays each game from the start position with ReadSAN and
// DoMove, and checks every packed move's MoveText against the UCI move. Lines starting
// with '#' are comments.
ReplayResult ReplayPairs(std::istream& in)
{
    ReplayResult result;
    std::string san;
    std::string uci;
    auto nextLine = [&in](std::string& line) {
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') return true;
        return false;
    };
    while (nextLine(san) && nextLine(uci)) {
        ++result.games;
        const std::vector<std::string> sanMoves = Words(san, false);
        const std::vector<std::string> uciMoves = Words(uci, true);
        Position position;
        std::string problem;
        if (sanMoves.size() != uciMoves.size()) problem = "move counts differ";
        for (std::size_t i = 0; problem.empty() && i < sanMoves.size(); ++i) {
            try {
                const int move = position.ReadSAN(sanMoves[i].c_str());
                if (MoveText(move) != uciMoves[i].c_str()) {
                    problem = "ply " + std::to_string(i + 1) + " " + sanMoves[i] + " read as " +
                              MoveText(move).c_str() + ", expected " + uciMoves[i];
                    break;
                }
                // The tree keeps only moves that pass this test; every move read must.
                if (!position.IsLegalMove(move)) {
                    problem = "ply " + std::to_string(i + 1) + " " + sanMoves[i] +
                              ": the packed move is not one of the legal moves";
                    break;
                }
                // Every move taken back gives the position back; the incremental key
                // always equals the full recompute.
                const Position before = position;
                position.DoMove(move);
                const PositionKey full = RecomputedKey(position);
                if (full.word[0] != position.key.word[0] || full.word[1] != position.key.word[1])
                    problem = "ply " + std::to_string(i + 1) + " " + sanMoves[i] + ": key drifts";
                Position undone = position;
                undone.UndoMove(move, before.castling, before.epFile);
                if (std::memcmp(&undone, &before, sizeof before) != 0)
                    problem = "ply " + std::to_string(i + 1) + " " + sanMoves[i] + ": undo differs";
                ++result.moves;
            } catch (const TextError& e) {
                problem = "ply " + std::to_string(i + 1) + " " + sanMoves[i] + ": " + e.text;
            }
        }
        if (!problem.empty() && result.failures.size() < 10)
            result.failures.push_back("game " + std::to_string(result.games) + ": " + problem);
    }
    return result;
}
} // namespace

TEST(SanGames, FixtureGamesMatchPgnExtract)
{
    std::ifstream in(TEST_DATA_DIR "/chess/san-uci-games.txt");
    ASSERT_TRUE(in.is_open());
    const ReplayResult r = ReplayPairs(in);
    EXPECT_GT(r.games, 100);
    for (const std::string& failure : r.failures) ADD_FAILURE() << failure;
}

// The same comparison over a few thousand corpus games, with pgn-extract run now. Skipped
// when the corpus or pgn-extract is missing.
TEST(SanGames, CorpusGamesMatchPgnExtract)
{
    const std::string pgnExtract = FindProgram("pgn-extract");
    if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is not installed";
    const char* const files[] = {"pgnmentor/Fischer", "pgnmentor/Kasparov", "pgnmentor/Gukesh",
                                 "jvr/endgame", "jvr/computer"};
    int games = 0;
    for (const char* file : files) {
        const std::string path = std::string(QB_CORPUS_DIR) + "/" + file + ".pgn.xz";
        if (std::FILE* f = std::fopen(path.c_str(), "r"))
            std::fclose(f);
        else
            continue;
        SCOPED_TRACE(file);
        // Games with a SetUp tag start elsewhere and are left out.
        const std::string options =
            " --notags --nomovenumbers --noresults -C -N -V -w100000 --nosetuptags -s";
        std::istringstream san(CommandOutput("xz -dc '" + path + "' | " + pgnExtract + options +
                                             " -Wsan 2>/dev/null"));
        std::istringstream uci(CommandOutput("xz -dc '" + path + "' | " + pgnExtract + options +
                                             " -Wuci 2>/dev/null"));
        std::string pairs;
        for (std::string s, u; std::getline(san, s) && std::getline(uci, u);) {
            if (s.empty() && u.empty()) continue;
            pairs += s + "\n" + u + "\n";
        }
        std::istringstream in(pairs);
        const ReplayResult r = ReplayPairs(in);
        games += r.games;
        for (const std::string& failure : r.failures) ADD_FAILURE() << failure;
    }
    if (games == 0) GTEST_SKIP() << "no corpus at " << QB_CORPUS_DIR;
}
