#include "pgn/PGNFilter.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "book/MoveNode.h"
#include "pgn/PGNReader.h"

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
        Parse();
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

void PGNFilter::Prepare(const String& fileList, bool onlyEngines)
{
    onlyEngineGames = onlyEngines;
    OpenFiles(fileList);
}

bool PGNFilter::AcceptGame(int gamePlies)
{
    if (gamePlies < minGameDepth) return false;

    // The engine is recognised in the raw tag value, as a substring, with case.
    engineInGame = engineIsWhite = engineIsBlack = false;
    if (std::strstr(white.c_str(), engineName.c_str())) engineInGame = engineIsWhite = true;
    if (std::strstr(black.c_str(), engineName.c_str())) engineInGame = engineIsBlack = true;
    if (onlyEngineGames && !engineInGame) return false;

    if (sidesRequired <= 0) return true;
    const String w = NormaliseName(white);
    const String b = NormaliseName(black);
    int count = 0;
    const std::int32_t n = playerCount < static_cast<std::int32_t>(players.size())
                               ? playerCount
                               : static_cast<std::int32_t>(players.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const String& p = players[static_cast<std::size_t>(i)];
        if (p == w) ++count;
        if (p == b) ++count;
    }
    return count >= sidesRequired;
}

void PGNFilter::StartGame()
{
    PGNParser::StartGame();
    currentNode = 0;
}

void PGNFilter::ReplayMove(std::int32_t move)
{
    if (result == ResultOther) return;
    // loadDepth is the highest index taken, so a game gives loadDepth + 1 half-moves.
    if (loadDepth != 0 && plies > loadDepth) return;
    if (currentNode == 0) currentNode = tree.FindNode(position);
    if (currentNode == -1) return;
    int child = tree.FindChild(currentNode, move);
    if (child == -1) child = tree.AddChild(move, position, currentNode);
    currentNode = child;
    if (child == -1) return;
    CountResult(tree.Node(child));
}

void PGNFilter::CommitGame()
{
    // The replay stops where ReplayMove can add nothing more: past the load depth, for a game
    // that counts nowhere, and once the game has left the tree. Only the moves that reach the
    // tree are made, which halves the replay of a typical game at the default depth.
    const std::int32_t count = plies;
    std::int64_t limit = count;
    if (result == ResultOther)
        limit = 0;
    else if (loadDepth != 0)
        limit = std::clamp<std::int64_t>(static_cast<std::int64_t>(loadDepth) + 1, 0, count);
    position.SetStart();
    for (std::int32_t i = 0; i < limit && currentNode != -1; ++i) {
        plies = i;
        ReplayMove(moves.At(i));
        position.DoMove(moves.At(i));
    }
    plies = count;
    if (result != ResultOther) CountResult(tree.Node(0));
    if (games.load(std::memory_order_relaxed) % 10 == 0)
        Post(ImportProgress, games.load(std::memory_order_relaxed),
             errors.load(std::memory_order_relaxed));
}

void PGNFilter::EndParse()
{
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
    const bool engine = engineIsWhite || engineIsBlack;
    switch (result) {
    case ResultWhiteWins:
        if (!engine) ++node.whiteWins;
        if (engineIsWhite) ++node.engineWinsAsWhite;
        if (engineIsBlack) ++node.engineLossesAsBlack;
        break;
    case ResultDraw:
        if (!engine) ++node.draws;
        if (engineIsWhite) ++node.engineDrawsAsWhite;
        if (engineIsBlack) ++node.engineDrawsAsBlack;
        break;
    case ResultBlackWins:
        if (!engine) ++node.blackWins;
        if (engineIsWhite) ++node.engineLossesAsWhite;
        if (engineIsBlack) ++node.engineWinsAsBlack;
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
