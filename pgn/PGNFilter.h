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
#include "pgn/GameSelection.h"
#include "pgn/ImportSettings.h"
#include "pgn/ImportQueue.h"
#include "pgn/PGNParser.h"

struct MoveNode;
class ParallelImport;

// The importer: runs the parser on a worker thread, decides by its settings (game length,
// engine name, player names, and the further filters: see GameSelection) which games to
// take, and adds each taken game to its working tree, counting the game's result in every
// node it passes and in the root. Progress, error reports and the end of the run are posted
// to window.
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
    // Stores the flag in settings and opens the files for the next run (named in a list, or
    // in a ";"-separated text as SplitFileList reads it).
    virtual void Prepare(const std::vector<String>& files, bool onlyEngines);
    void Prepare(const String& fileList, bool onlyEngines)
    {
        Prepare(SplitFileList(fileList), onlyEngines);
    }
    // Prepare, but the files are opened by the run itself, on the worker thread, so that the
    // owner's thread never waits on opening one (a window must keep answering); and a stop
    // ends a wait on a pipe that nobody writes to (the scanner's cancel), so that Stop returns
    // at once. (Prepare leaves a pipe's wait to the user, who can interrupt the process.)
    void PrepareForRun(const std::vector<String>& files, bool onlyEngines);

    void SetEngineName(const String& name) { settings.engineName = name; }

    // Parser operations
    bool AcceptGame(int plies) override;
    // At the result token: skipped when AcceptGame refuses the game, filtered when the
    // further filters or noDuplicates do; else committed.
    void EndGame() override;
    void OtherTag(const char* name, const char* value) override;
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
    // What the next run takes and how deep (ApplyImportSettings sets it; gameLimit is the
    // parser's own). The run goes by the settings as its first game finds them.
    ImportSettings settings;
    // Node the last replayed move led to; 0: look it up from the position; -1: the game has
    // left the tree.
    std::int32_t currentNode = 0;
    bool engineInGame = false;
    bool engineIsWhite = false;
    bool engineIsBlack = false;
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
    // The selection of this run, made from settings at its first game.
    const GameSelection& Selection();
    // The last step of taking a game that the filters took, in the order of the input: false
    // (and filtered + 1) when noDuplicates finds its line hash among the games taken before;
    // else undated + 1 for an undated game, and true.
    bool TakeInOrder(std::uint64_t lineHash, bool undated);
    // Forgets the selection and the games taken, for the next run.
    void EndSelection();
    bool m_finishedPosted = false;
    // The settings as the first game of a run found them.
    GameSelection m_selection;
    bool m_selectionMade = false;
    FilterTags m_tags; // of the game being read
    GameHashSet m_taken; // line hashes of the games taken in this run (noDuplicates)
    // Bytes of the input that a parallel run has added to the tree; -1 outside such a run.
    std::atomic<std::int64_t> m_parallelBytes{-1};
    // The files PrepareForRun left for the run to open, while m_openInRun says so.
    std::vector<String> m_filesToOpen;
    bool m_openInRun = false;
};
