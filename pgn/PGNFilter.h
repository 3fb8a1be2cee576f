#pragma once

#include <cstdint>
#include <vector>

#include "book/MoveTree.h"
#include "core/CThread.h"
#include "core/String.h"
#include "pgn/ImportQueue.h"
#include "pgn/PGNParser.h"

struct MoveNode;

// The importer: runs the parser on a worker thread, decides by game length, engine name and
// player names which games to take, and adds each taken game to its working tree, counting the
// game's result in every node it passes and in the root. Progress, error reports and the end
// of the run are posted to window.
//
// Threads: the owner sets everything up, clears stop and calls Start(0); from then on only
// the worker touches tree, the counters and the per-game fields, until ImportFinished has
// arrived or Stop has returned. The owner may read games, errors and skipped meanwhile.
class PGNFilter : public CThread, public PGNParser {
public:
    PGNFilter();
    // Owners call Stop (or wait for ImportFinished) first; a run still going is stopped here.
    ~PGNFilter() override;

    // Worker thread
    // Asks the run to end after the current game and waits for the worker.
    void Stop() override;
    void Run() override;
    // Stores the flag and opens the files (";"-separated) for the next run.
    virtual void Prepare(const String& fileList, bool onlyEngines);

    void SetEngineName(const String& name) { engineName = name; }

    // Parser operations
    bool AcceptGame(int plies) override;
    void StartGame() override;
    void ReplayMove(std::int32_t move) override;
    void CommitGame() override;
    void EndParse() override;
    void ReportError(const String& report) override;
    // Posted as an ImportError too; InputIncomplete() tells the owner the run fell short.
    void ReportInputProblem(const String& report) override;

    IImportQueue* window = nullptr; // none: nothing is posted
    MoveTree tree;
    std::int32_t loadDepth = 40;    // moves with a 0-based index above it are not added; 0: all
    std::int32_t minGameDepth = 40; // games with fewer main-line moves are refused
    // Node the last replayed move led to; 0: look it up from the position; -1: the game has
    // left the tree.
    std::int32_t currentNode = 0;
    bool onlyEngineGames = false;
    bool engineInGame = false;
    bool engineIsWhite = false;
    bool engineIsBlack = false;
    String engineName;
    std::vector<String> players;
    std::int32_t playerCount = 0;   // valid entries of players
    std::int32_t sidesRequired = 0; // 0 all games, 1 one side listed, 2 both sides listed

private:
    void CountResult(MoveNode& node) const;
    void Post(std::int32_t message, std::int32_t first, std::int32_t second,
              std::unique_ptr<String> report = nullptr);
    bool m_finishedPosted = false;
};
