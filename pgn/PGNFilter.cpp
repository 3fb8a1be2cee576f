#include "pgn/PGNFilter.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "book/MoveNode.h"
#include "core/Counter.h"
#include "pgn/PGNReader.h"
#include "pgn/ParallelImport.h"

namespace {

// Bumps a counter that only the worker thread writes (others only read it).
inline void Bump(std::atomic<std::int32_t>& counter)
{
    counter.store(CountedOnce(counter.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

} // namespace

PGNFilter::PGNFilter() = default;

PGNFilter::~PGNFilter()
{
    // Owners stop the run before destroying the filter; should one forget, the worker must
    // not go on using a destroyed object, so the run is ended here instead of detached.
    PGNFilter::Stop();
}

void PGNFilter::Stop()
{
    stop.store(true, std::memory_order_release);
    CThread::Stop();
}

void PGNFilter::Run()
{
    m_finishedPosted = false;
    EndSelection(); // also after a run that an exception ended
    // No exception may leave the worker thread: whatever escapes the parser (running out of
    // memory, say) ends the run with a report and the usual ImportFinished.
    const char* failure = nullptr;
    try {
        if (m_openInRun) {
            m_openInRun = false;
            OpenFiles(m_filesToOpen);
        }
        if (jobs > 1 && !ReadsRange()) {
            // With threads to spare, the memory of new nodes is made ready on one of them.
            MoveTree::BlocksAhead ahead(tree);
            ParallelImport(*this).Run();
        } else {
            // Game after game on this thread (a range of a file, too); compressed files are
            // decoded on one of their own meanwhile.
            std::unique_ptr<DecodeAhead> decoding;
            if (decoders >= 0 && !ReadsRange())
                decoding = DecodeAhead::ForScanner(scanner, DecodeLimits());
            Parse();
        }
    } catch (const std::bad_alloc&) {
        failure = "Import stopped: out of memory";
    } catch (const std::exception& e) {
        failure = "Import stopped: unexpected failure";
        (void)e;
    } catch (...) {
        failure = "Import stopped: unexpected failure";
    }
    if (failure) {
        try {
            Post(ImportError, 0, 0, std::make_unique<String>(ErrorReport(failure)));
        } catch (...) {
        }
        try {
            if (!m_finishedPosted) Post(ImportFinished, 0, 0);
        } catch (...) {
        }
    }
}

DecodeAhead::Limits PGNFilter::DecodeLimits() const
{
    DecodeAhead::Limits limits;
    const std::int32_t readers = std::max<std::int32_t>(1, jobs);
    limits.threads = decoders > 0 ? decoders : std::clamp<std::int32_t>(readers / 4, 1, 4);
    limits.filesAhead = filesAhead > 0 ? filesAhead : limits.threads + 2;
    limits.blocksAhead = std::max<std::int32_t>(1, blocksAhead);
    return limits;
}

void PGNFilter::Prepare(const std::vector<String>& files, bool onlyEngines)
{
    m_parallelBytes.store(-1, std::memory_order_relaxed);
    settings.onlyEngineGames = onlyEngines;
    EndSelection();
    m_openInRun = false;
    scanner.cancel = nullptr;
    OpenFiles(files);
}

void PGNFilter::PrepareForRun(const std::vector<String>& files, bool onlyEngines)
{
    m_parallelBytes.store(-1, std::memory_order_relaxed);
    settings.onlyEngineGames = onlyEngines;
    EndSelection();
    m_filesToOpen = files;
    m_openInRun = true;
    // A stop ends a wait on a pipe as well, so that Stop returns at once whatever the input.
    scanner.cancel = &stop;
}

const GameSelection& PGNFilter::Selection()
{
    // The settings are taken as they stand at the first game of a run.
    if (!m_selectionMade) {
        m_selection = GameSelection(settings);
        m_selectionMade = true;
    }
    return m_selection;
}

void PGNFilter::EndSelection()
{
    m_selectionMade = false;
    m_taken.Clear();
}

bool PGNFilter::AcceptGame(int gamePlies)
{
    return Selection().Accept(gamePlies, white, black, engineInGame, engineIsWhite,
                              engineIsBlack);
}

void PGNFilter::EndGame()
{
    if (!AcceptGame(plies)) {
        Bump(skipped);
        return;
    }
    const FilterVerdict verdict = m_selection.Filter(*this, m_tags);
    if (!verdict.taken) {
        Bump(filtered);
        return;
    }
    if (TakeInOrder(verdict.lineHash, verdict.undated)) CommitGame();
}

bool PGNFilter::TakeInOrder(std::uint64_t lineHash, bool isUndated)
{
    if (m_selection.Settings().noDuplicates && !m_taken.Insert(lineHash)) {
        Bump(filtered);
        return false;
    }
    if (isUndated)
        Bump(undated);
    return true;
}

void PGNFilter::OtherTag(const char* name, const char* value)
{
    if (Selection().ReadsTags()) m_tags.Take(name, value);
}

std::int64_t PGNFilter::BytesRead() const
{
    const std::int64_t parallel = m_parallelBytes.load(std::memory_order_relaxed);
    return parallel >= 0 ? parallel : PGNParser::BytesRead();
}

void PGNFilter::StartGame()
{
    PGNParser::StartGame();
    currentNode = 0;
    m_tags.Clear();
}

void PGNFilter::ReplayMove(std::int32_t move, const NodeKey& from, const NodeKey& to)
{
    if (result == ResultOther) return;
    // loadDepth is the highest index taken, so a game gives loadDepth + 1 half-moves.
    const std::int32_t loadDepth = settings.loadDepth;
    if (loadDepth != 0 && plies > loadDepth) return;
    if (currentNode == 0) currentNode = tree.FindNode(from);
    if (currentNode == -1) return;
    // The child of the move, found or added (in one walk of the list). The SAN reader made the
    // move on the position before it, so it is one of its legal moves.
    const int child = tree.AddLegalChild(move, from, to, currentNode);
    currentNode = child;
    if (child == -1) return;
    CountResult(tree.Node(child));
}

void PGNFilter::CommitGame()
{
    AddGame(moves.data.get(), keys.data.get(), plies);
}

std::int32_t PGNFilter::TreeMoves(std::int32_t result, std::int32_t loadDepth, std::int32_t count)
{
    // The replay stops where ReplayMove can add nothing more: past the load depth, and for a
    // game that counts nowhere. Only the moves that reach the tree are made, which halves the
    // replay of a typical game at the default depth.
    if (result == ResultOther) return 0;
    if (loadDepth == 0) return count;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(loadDepth) + 1, 0, count));
}

void PGNFilter::AddGame(const std::int32_t* gameMoves, const NodeKey* gameKeys, std::int32_t count)
{
    const std::int32_t limit = TreeMoves(result, settings.loadDepth, count);
    const bool ahead = tree.LookaheadPays();
    // The parser made every move and kept the key of each position, which is all the tree
    // needs: no move is made again here.
    const NodeKey* from = &StartNodeKey();
    // Once the game has left the tree, nothing more of it is added.
    for (std::int32_t i = 0; i < limit && currentNode != -1; ++i) {
        plies = i;
        if (ahead) tree.PrefetchLine(gameKeys, limit, i);
        ReplayMove(gameMoves[i], *from, gameKeys[i]);
        from = &gameKeys[i];
    }
    plies = count;
    if (result != ResultOther) CountResult(tree.Node(0));
    if (games.load(std::memory_order_relaxed) % 10 == 0)
        Post(ImportProgress, games.load(std::memory_order_relaxed),
             errors.load(std::memory_order_relaxed));
}

void PGNFilter::EndParse()
{
    EndSelection(); // the next run may come with other settings
    Post(ImportFinished, 0, 0);
    m_finishedPosted = true;
}

void PGNFilter::ReportError(const String& report)
{
    Post(ImportError, 0, 0, std::make_unique<String>(report));
}

void PGNFilter::ReportInputProblem(const String& report)
{
    Post(ImportError, 0, 0, std::make_unique<String>(report));
}

void PGNFilter::CountResult(MoveNode& node) const
{
    // A counter at its largest value stays there (core/Counter.h).
    const bool engine = engineIsWhite || engineIsBlack;
    switch (result) {
    case ResultWhiteWins:
        if (!engine) CountOne(node.whiteWins);
        if (engineIsWhite) CountOne(node.engineWinsAsWhite);
        if (engineIsBlack) CountOne(node.engineLossesAsBlack);
        break;
    case ResultDraw:
        if (!engine) CountOne(node.draws);
        if (engineIsWhite) CountOne(node.engineDrawsAsWhite);
        if (engineIsBlack) CountOne(node.engineDrawsAsBlack);
        break;
    case ResultBlackWins:
        if (!engine) CountOne(node.blackWins);
        if (engineIsWhite) CountOne(node.engineLossesAsWhite);
        if (engineIsBlack) CountOne(node.engineWinsAsBlack);
        break;
    default:
        break;
    }
}

void PGNFilter::Post(std::int32_t message, std::int32_t first, std::int32_t second,
                     std::unique_ptr<String> report)
{
    if (!window) return; // nobody to tell; the report is freed here
    ImportNotification n;
    n.message = message;
    n.first = first;
    n.second = second;
    n.report = std::move(report);
    // A refused notification still holds its report, which n frees on leaving.
    (void)window->Post(std::move(n));
}
