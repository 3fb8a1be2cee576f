#include "pgn/PGNFilter.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "book/MoveNode.h"
#include "core/Counter.h"
#include "pgn/PGNReader.h"
#include "pgn/ParallelImport.h"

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
    // No exception may leave the worker thread: whatever escapes the parser (running out of
    // memory, say) ends the run with a report and the usual ImportFinished.
    const char* failure = nullptr;
    try {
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

void PGNFilter::Prepare(const String& fileList, bool onlyEngines)
{
    m_parallelBytes.store(-1, std::memory_order_relaxed);
    onlyEngineGames = onlyEngines;
    OpenFiles(fileList);
}

GameSelection::GameSelection(std::int32_t minGameDepth, const String& engineName,
                             bool onlyEngineGames, const std::vector<String>& players,
                             std::int32_t playerCount, std::int32_t sidesRequired)
    : m_minGameDepth(minGameDepth), m_engineName(engineName), m_onlyEngineGames(onlyEngineGames),
      m_sidesRequired(sidesRequired)
{
    // Each of the first playerCount entries equal to a side's name counts once, so a name
    // listed twice counts twice. The entries are counted by name once, instead of going
    // through the list for every game.
    const std::int32_t n = playerCount < static_cast<std::int32_t>(players.size())
                               ? playerCount
                               : static_cast<std::int32_t>(players.size());
    for (std::int32_t i = 0; i < n; ++i)
        ++m_playerEntries[players[static_cast<std::size_t>(i)].c_str()];
}

bool GameSelection::Accept(std::int32_t plies, const String& white, const String& black,
                           bool& engineInGame, bool& engineIsWhite, bool& engineIsBlack) const
{
    if (plies < m_minGameDepth) return false;

    // The engine is recognised in the raw tag value, as a substring, with case.
    engineInGame = engineIsWhite = engineIsBlack = false;
    if (std::strstr(white.c_str(), m_engineName.c_str())) engineInGame = engineIsWhite = true;
    if (std::strstr(black.c_str(), m_engineName.c_str())) engineInGame = engineIsBlack = true;
    if (m_onlyEngineGames && !engineInGame) return false;

    if (m_sidesRequired <= 0) return true;
    int count = 0;
    for (const String* side : {&white, &black}) {
        const auto found = m_playerEntries.find(NormaliseName(*side).c_str());
        if (found != m_playerEntries.end()) count += found->second;
    }
    return count >= m_sidesRequired;
}

GameSelection PGNFilter::Selection() const
{
    return GameSelection(minGameDepth, engineName, onlyEngineGames, players, playerCount,
                         sidesRequired);
}

bool PGNFilter::AcceptGame(int gamePlies)
{
    // The settings are taken as they stand at the first game of a run.
    if (!m_selectionMade) {
        m_selection = Selection();
        m_selectionMade = true;
    }
    return m_selection.Accept(gamePlies, white, black, engineInGame, engineIsWhite, engineIsBlack);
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
}

void PGNFilter::ReplayMove(std::int32_t move, const NodeKey& from, const NodeKey& to)
{
    if (result == ResultOther) return;
    // loadDepth is the highest index taken, so a game gives loadDepth + 1 half-moves.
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
    const std::int32_t limit = TreeMoves(result, loadDepth, count);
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
    m_selectionMade = false; // the next run may come with other settings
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
