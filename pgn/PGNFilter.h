#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/MoveTree.h"
#include "core/CThread.h"
#include "core/String.h"
#include "pgn/DecodeAhead.h"
#include "pgn/ImportQueue.h"
#include "pgn/PGNParser.h"

struct MoveNode;
class ParallelImport;

// Which games a run takes, by game length, engine name and player names: the rule of
// PGNFilter::AcceptGame, also applied by the threads of a parallel import to the games they
// read. Holds its own copy of the settings.
class GameSelection {
public:
    GameSelection() = default;
    GameSelection(std::int32_t minGameDepth, const String& engineName, bool onlyEngineGames,
                  const std::vector<String>& players, std::int32_t playerCount,
                  std::int32_t sidesRequired);
    // True when a game of plies main-line moves between the raw tag values white and black is
    // taken. Sets the engine flags whenever the length suffices (also for a refused game).
    bool Accept(std::int32_t plies, const String& white, const String& black, bool& engineInGame,
                bool& engineIsWhite, bool& engineIsBlack) const;

private:
    std::int32_t m_minGameDepth = 0;
    String m_engineName;
    bool m_onlyEngineGames = false;
    std::int32_t m_sidesRequired = 0;
    // How often each name stands among the valid entries of the list.
    std::unordered_map<std::string, int> m_playerEntries;
};

// The importer: runs the parser on a worker thread, decides by game length, engine name and
// player names which games to take, and adds each taken game to its working tree, counting the
// game's result in every node it passes and in the root. Progress, error reports and the end
// of the run are posted to window.
//
// Threads: the owner sets everything up, clears stop and calls Start(0); from then on only
// the worker touches tree, the counters and the per-game fields, until ImportFinished has
// arrived or Stop has returned. The owner may read games, errors and skipped meanwhile. With
// jobs above 1 the worker has helper threads for reading (see ParallelImport); they have
// ended before ImportFinished is posted.
class PGNFilter : public CThread, public PGNParser {
public:
    PGNFilter();
    // Owners call Stop (or wait for ImportFinished) first; a run still going is stopped here.
    ~PGNFilter() override;

    // Worker thread
    // Asks the run to end and waits for the worker: a game being read is dropped, a game
    // being committed is finished.
    void Stop() override;
    void Run() override;
    // Stores the flag and opens the files (";"-separated) for the next run.
    virtual void Prepare(const String& fileList, bool onlyEngines);
    // Prepare, but the files are opened by the run itself, on the worker thread, so that the
    // owner's thread never waits on opening one (a window must keep answering); and a stop
    // ends a wait on a pipe that nobody writes to (the scanner's cancel), so that Stop returns
    // at once. (Prepare leaves a pipe's wait to the user, who can interrupt the process.)
    void PrepareForRun(const String& fileList, bool onlyEngines);

    void SetEngineName(const String& name) { engineName = name; }

    // Parser operations
    bool AcceptGame(int plies) override;
    std::int64_t BytesRead() const override;
    void StartGame() override;
    void CommitGame() override;
    void EndParse() override;
    void ReportError(const String& report) override;
    // Posted as an ImportError too; InputIncomplete() tells the owner the run fell short.
    void ReportInputProblem(const String& report) override;

    // The tree side of a committed game: replays the first moves of a game of count
    // main-line moves (as many as reach the tree: loadDepth + 1 at most, none for a result
    // that counts nowhere) from the initial position, adding them to the tree and counting
    // result in every node passed and in the root, with the engine flags as they stand; then
    // posts ImportProgress every tenth game. currentNode must be 0 (StartGame sets it).
    // gameKeys[i] is the key of the position after move i (at least as many as are replayed):
    // the tree files new nodes by them without making the moves again, and in a large tree
    // the lookups are hinted some moves ahead with them.
    void AddGame(const std::int32_t* gameMoves, const NodeKey* gameKeys, std::int32_t count);
    // How many of the first moves of a game of count moves with the given result reach the
    // tree at loadDepth (what AddGame replays).
    static std::int32_t TreeMoves(std::int32_t result, std::int32_t loadDepth, std::int32_t count);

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
    // Threads that read the games of a run (Run). 1 reads them on the worker thread itself,
    // game after game; more read pieces of the input side by side while the worker adds their
    // games to the tree in the order of the input, with the same book, counters, reports and
    // notifications as one thread gives. Compressed input is decompressed on threads of its
    // own either way (decoders).
    std::int32_t jobs = 1;
    // Size in bytes of the pieces a parallel run cuts its input into: at the first place after
    // that many bytes where a game seems to start; with cutAtGameStarts false, at exactly that
    // many bytes, wherever that falls (the result is the same; this only shows that it is).
    std::int32_t chunkSize = 1 << 20;
    bool cutAtGameStarts = true;
    // How a run decodes the compressed files of its list ahead of the reading: on this many
    // threads (0: one for every four reading threads, at most four; below 0: none, every file
    // is read where it is parsed), each file on one thread (an xz file written in blocks on
    // up to as many threads of its own), with at most filesAhead files open at once (0: two
    // more than the threads) and at most blocksAhead blocks of 64 KB of decoded text waiting
    // in each. The files are still read strictly in the order of the list, and a run gives the
    // same results however they are decoded.
    std::int32_t decoders = 0;
    std::int32_t filesAhead = 0;
    std::int32_t blocksAhead = 32;
    DecodeAhead::Limits DecodeLimits() const;

private:
    friend class ParallelImport;
    // One move of AddGame into the tree, between the positions keyed from and to.
    void ReplayMove(std::int32_t move, const NodeKey& from, const NodeKey& to);
    void CountResult(MoveNode& node) const;
    void Post(std::int32_t message, std::int32_t first, std::int32_t second,
              std::unique_ptr<String> report = nullptr);
    GameSelection Selection() const;
    bool m_finishedPosted = false;
    // The settings as the first game of a run found them.
    GameSelection m_selection;
    bool m_selectionMade = false;
    // Bytes of the input that a parallel run has added to the tree; -1 outside such a run.
    std::atomic<std::int64_t> m_parallelBytes{-1};
    // The files PrepareForRun left for the run to open, while m_openInRun says so.
    String m_filesToOpen;
    bool m_openInRun = false;
};
