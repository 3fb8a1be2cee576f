// The book view on a book of ten million nodes: what a user does most must stay instant.
// Expanding the root and an item with many children, selecting an item 30 plies deep (which
// opens every branch on the way and fills the panel and the board), the label and tip of
// every visible row, a typed weight (with the labels redrawn) and a repaint of the view, plus
// a rebuild that finds the selection again by its FEN; Undo of a typed weight, Paste of a
// 30-ply line, and an import of 10000 games taken over, undone and redone. The memory of the
// view (its item table and the board's images) is reported beside the tree's.
//
// The book is built before the benchmarks from random games: each move drawn from the legal
// moves with a bias to the first of them, so that openings are shared near the root and lines
// part further down; results and engine games drawn too. Games are drawn on a few threads and
// added in order, so the book is the same on every run. Runs on the offscreen platform unless
// QT_QPA_PLATFORM names another. QB_VIEW_BENCH_NODES sets another size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QUndoStack>
#include <QStandardPaths>
#include <QTreeView>

#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/DocSteps.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "book/MoveTree.h"
#include "book/Presentation.h"
#include "chess/Move.h"
#include "chess/Position.h"

namespace {
struct Game {
    std::vector<std::int32_t> moves;
    int result = 0; // 0 White won, 1 drawn, 2 Black won
    int engine = 0; // 0 none, 1 the engine as White, 2 as Black
};

Game RandomGame(std::mt19937_64& rng)
{
    Game game;
    std::geometric_distribution<int> pick(0.2);
    std::uniform_int_distribution<int> percent(0, 99);
    const int length = 40 + percent(rng) % 30;
    Position position;
    int moves[Position::MaxLegalMoves];
    for (int ply = 0; ply < length; ++ply) {
        const int count = position.LegalMoves(moves);
        if (count == 0) break;
        const int move = moves[pick(rng) % count];
        game.moves.push_back(move);
        position.DoMove(move);
    }
    const int r = percent(rng);
    game.result = r < 38 ? 0 : r < 70 ? 1 : 2;
    const int e = percent(rng);
    game.engine = e < 8 ? 1 : e < 16 ? 2 : 0;
    return game;
}

void Count(MoveNode& n, const Game& g)
{
    if (g.engine == 0) {
        (g.result == 0 ? n.whiteWins : g.result == 1 ? n.draws : n.blackWins) += 1;
    } else if (g.engine == 1) {
        (g.result == 0   ? n.engineWinsAsWhite
         : g.result == 1 ? n.engineDrawsAsWhite
                         : n.engineLossesAsWhite) += 1;
    } else {
        (g.result == 2   ? n.engineWinsAsBlack
         : g.result == 1 ? n.engineDrawsAsBlack
                         : n.engineLossesAsBlack) += 1;
    }
}

// Adds the game's line to the tree with its result, as the import adds a game.
void AddGame(MoveTree& tree, const Game& g)
{
    Position position;
    int node = 0;
    for (std::int32_t move : g.moves) {
        int child = tree.FindChild(node, move);
        if (child == -1) child = tree.AddChild(move, position, node);
        Count(tree.Node(child), g);
        position.DoMove(move);
        node = child;
    }
    Count(tree.Node(0), g);
}

// Adds games as the import does until the tree holds nodes nodes; returns the first game.
Game BuildBook(MoveTree& tree, int nodes)
{
    constexpr int Threads = 4;
    constexpr int Batch = 2000; // games per thread and round
    Game first;
    for (std::uint64_t round = 0; tree.NodeCount() < nodes; ++round) {
        std::vector<std::vector<Game>> drawn(Threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&drawn, t, round] {
                std::mt19937_64 rng(round * Threads + static_cast<std::uint64_t>(t) + 1);
                for (int i = 0; i < Batch; ++i)
                    drawn[static_cast<std::size_t>(t)].push_back(RandomGame(rng));
            });
        for (std::thread& w : workers) w.join();
        for (const auto& games : drawn)
            for (const Game& g : games) {
                if (tree.NodeCount() >= nodes) break;
                if (first.moves.empty()) first = g;
                AddGame(tree, g);
            }
    }
    return first;
}

struct Fixture {
    QuarnBibDoc doc;
    QuarnBibView view{doc};
    SearchPath deep; // 30 plies
    SearchPath wide; // the item with the most children
    int wideChildren = 0;
    double buildSeconds = 0;
};
Fixture* fixture = nullptr;

int Nodes()
{
    const char* text = std::getenv("QB_VIEW_BENCH_NODES");
    return text ? std::atoi(text) : 10000000;
}

void Prepare(Fixture& f)
{
    const auto start = std::chrono::steady_clock::now();
    MoveTree book;
    const Game first = BuildBook(book, Nodes());
    f.buildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.doc.ReplaceTree(std::move(book));
    const MoveTree& tree = f.doc.Tree();
    f.deep = {1, 0};
    for (std::size_t i = 0; i < 30 && i < first.moves.size(); ++i) {
        f.deep.push_back(tree.FindChild(f.deep.back(), first.moves[i]));
        ++f.deep[0];
    }
    // The item with the most children: depth first over the owners of the whole book.
    std::vector<std::pair<SearchPath, int>> open{{{1, 0}, tree.FirstChild(0)}};
    while (!open.empty()) {
        auto& [path, next] = open.back();
        if (next == -1) {
            int children = 0;
            for (int c = tree.FirstChild(path.back()); c != -1; c = tree.NextSibling(c)) ++children;
            if (children > f.wideChildren) {
                f.wideChildren = children;
                f.wide = path;
            }
            open.pop_back();
            continue;
        }
        const int child = next;
        next = tree.NextSibling(child);
        if (tree.Node(child).owner) {
            SearchPath down = path;
            down.push_back(child);
            ++down[0];
            open.emplace_back(std::move(down), tree.FirstChild(child));
        }
    }
    f.view.resize(1000, 700);
    f.view.show();
    QApplication::processEvents();
}

QTreeView* Tree()
{
    return fixture->view.findChild<QTreeView*>(QStringLiteral("tree"));
}

BookTreeModel* Model()
{
    return qobject_cast<BookTreeModel*>(Tree()->model());
}

// What Book options does after OK: every label may read differently, the display is built
// again and the selected position found again.
void RebuildDisplay()
{
    fixture->doc.SetOptions(fixture->doc.Tree().options);
}

// Back to the root item alone, nothing selected.
void Fresh()
{
    Tree()->selectionModel()->clear();
    RebuildDisplay();
    QApplication::processEvents();
}

QModelIndex IndexOf(const SearchPath& path)
{
    BookTreeModel* model = Model();
    QModelIndex index = model->RootIndex();
    for (std::size_t i = 2; i <= static_cast<std::size_t>(path[0]); ++i)
        index = model->ChildOf(index, path[i]);
    return index;
}

void BM_ExpandRoot(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        state.ResumeTiming();
        Tree()->expand(Model()->RootIndex());
        QApplication::processEvents(); // layout and paint
    }
    state.counters["children"] = Model()->rowCount(Model()->RootIndex());
}

void BM_ExpandWideItem(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        fixture->view.SelectPath(fixture->wide);
        QApplication::processEvents();
        const QModelIndex wide = IndexOf(fixture->wide);
        state.ResumeTiming();
        Tree()->expand(wide);
        QApplication::processEvents();
    }
    state.counters["children"] = fixture->wideChildren;
    state.counters["depth"] = fixture->wide[0] - 1;
}

void BM_SelectDeepItem(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        state.ResumeTiming();
        fixture->view.SelectPath(fixture->deep);
        QApplication::processEvents();
    }
    state.counters["plies"] = fixture->deep[0] - 1;
}

// The rows the tree shows now.
std::vector<QModelIndex> VisibleRows()
{
    std::vector<QModelIndex> rows;
    QTreeView* tree = Tree();
    const int height = tree->viewport()->height();
    for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid(); i = tree->indexBelow(i)) {
        if (tree->visualRect(i).top() >= height) break;
        rows.push_back(i);
    }
    return rows;
}

void SelectDeep()
{
    Fresh();
    fixture->view.SelectPath(fixture->deep);
    QApplication::processEvents();
}

void BM_LabelAndTipOfVisibleRows(benchmark::State& state)
{
    SelectDeep();
    const std::vector<QModelIndex> rows = VisibleRows();
    for (auto _ : state) {
        for (const QModelIndex& row : rows) {
            benchmark::DoNotOptimize(row.data(Qt::DisplayRole));
            benchmark::DoNotOptimize(row.data(Qt::ToolTipRole));
        }
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_WeightChange(benchmark::State& state)
{
    SelectDeep();
    auto* weight = fixture->view.findChild<QLineEdit*>(QStringLiteral("weight"));
    int value = 7;
    for (auto _ : state) {
        value = value == 7 ? 8 : 7;
        weight->setText(QString::number(value)); // stores it and redraws the tree at once
        QApplication::processEvents();
    }
    fixture->doc.SetModifiedFlag(false);
}

void BM_RepaintView(benchmark::State& state)
{
    SelectDeep();
    for (auto _ : state) fixture->view.repaint();
}

void BM_RebuildKeepingTheDeepSelection(benchmark::State& state)
{
    SelectDeep();
    for (auto _ : state) {
        RebuildDisplay();
        QApplication::processEvents();
    }
    // The same position (by a transposition the book may reach it first on another path).
    Position selected, deep;
    ReplayTo(fixture->doc.Tree(), fixture->view.SelectedPath(), selected);
    ReplayTo(fixture->doc.Tree(), fixture->deep, deep);
    state.counters["reselected"] =
        !fixture->view.SelectedPath().empty() && selected.SamePosition(deep);
}

// The same with the selection at the end of the book's walk: the last move of every list,
// 30 plies down, which a search of the tree meets last.
void BM_RebuildKeepingALateSelection(benchmark::State& state)
{
    const MoveTree& tree = fixture->doc.Tree();
    SearchPath late{1, 0};
    for (int ply = 0; ply < 30; ++ply) {
        int last = -1;
        for (int c = tree.FirstChild(late.back()); c != -1; c = tree.NextSibling(c))
            if (tree.Node(c).owner) last = c;
        if (last == -1) break;
        late.push_back(last);
        ++late[0];
    }
    Fresh();
    fixture->view.SelectPath(late);
    QApplication::processEvents();
    for (auto _ : state) {
        RebuildDisplay();
        QApplication::processEvents();
    }
    state.counters["plies"] = late[0] - 1;
    state.counters["reselected"] = fixture->view.SelectedPath() == late;
}

// A book of one long line of distinct positions (a walk of random legal moves that never
// comes back to a position it has met), plies half-moves deep, in a view of its own.
struct DeepLine {
    QuarnBibDoc doc;
    QuarnBibView view{doc};
    SearchPath path{1, 0};
};

std::unique_ptr<DeepLine> MakeDeepLine(int plies)
{
    auto line = std::make_unique<DeepLine>();
    MoveTree tree;
    Position position;
    std::mt19937_64 rng(7);
    // A position without its move counters: board, side, castling and en passant.
    const auto place = [](const Position& p) {
        std::string fen = p.ToFEN().c_str();
        for (int field = 0; field < 2; ++field) fen.erase(fen.rfind(' '));
        return fen;
    };
    std::set<std::string> seen{place(position)};
    int node = 0;
    int moves[Position::MaxLegalMoves];
    for (int ply = 0; ply < plies; ++ply) {
        const int count = position.LegalMoves(moves);
        // A piece's move to a position not met yet; where there is none, a pawn's step
        // (never undone, so it opens new positions); a capture only where nothing else goes.
        int chosen = -1;
        std::vector<int> order(moves, moves + count);
        std::shuffle(order.begin(), order.end(), rng);
        for (int pass = 0; pass < 3; ++pass) {
            for (int move : order) {
                const bool quiet = MoveCaptured(move) == 0;
                const bool pawn = MoveMoving(move) <= 2;
                if (pass < 2 && (!quiet || pawn != (pass == 1))) continue;
                Position next = position;
                next.DoMove(move);
                if (seen.insert(place(next)).second) {
                    chosen = move;
                    break;
                }
            }
            if (chosen != -1) break;
        }
        if (chosen == -1) break;
        node = tree.AddChild(chosen, position, node);
        position.DoMove(chosen);
        line->path.push_back(node);
        ++line->path[0];
    }
    line->doc.ReplaceTree(std::move(tree));
    line->doc.SetModifiedFlag(false);
    line->view.resize(1000, 700);
    line->view.show();
    QApplication::processEvents();
    return line;
}

// Selecting the item at the end of a line of range(0) plies: every item on the way is opened,
// and the tree scrolls to the last. Twice the plies should take about twice the time.
void BM_SelectDeepLine(benchmark::State& state)
{
    const auto line = MakeDeepLine(static_cast<int>(state.range(0)));
    QTreeView* tree = line->view.findChild<QTreeView*>(QStringLiteral("tree"));
    for (auto _ : state) {
        state.PauseTiming();
        tree->selectionModel()->clear();
        line->doc.SetOptions(line->doc.Tree().options); // the display built again
        QApplication::processEvents();
        state.ResumeTiming();
        line->view.SelectPath(line->path);
        QApplication::processEvents();
    }
    state.counters["plies"] = line->path[0] - 1;
    state.SetComplexityN(line->path[0] - 1);
}

// Book options set with the line's last item selected: the display is built again and the
// item selected again.
void BM_OptionsWithADeepLineItemSelected(benchmark::State& state)
{
    const auto line = MakeDeepLine(static_cast<int>(state.range(0)));
    line->view.SelectPath(line->path);
    QApplication::processEvents();
    for (auto _ : state) {
        line->doc.SetOptions(line->doc.Tree().options);
        QApplication::processEvents();
    }
    state.counters["plies"] = line->path[0] - 1;
    state.counters["reselected"] = line->view.SelectedPath() == line->path;
}

// Book options under which no move has weight (wins and draws count for nothing): every
// label's inclusion mark then asks the whole branch below its move whether anything there
// has weight. The options are set and the view painted, as after OK of Book options.
void BM_OptionsThatWeighNothing(benchmark::State& state)
{
    SelectDeep();
    Tree()->expand(Model()->RootIndex());
    QApplication::processEvents();
    const BookOptions before = fixture->doc.Tree().options;
    // Wins and draws count for nothing, losses against: no weight is above 0.
    BookOptions none = before;
    none.pgnWin = 0;
    none.pgnDraw = 0;
    none.engineWin = 0;
    none.engineDraw = 0;
    bool weighNothing = true;
    for (auto _ : state) {
        weighNothing = !weighNothing;
        fixture->doc.SetOptions(weighNothing ? none : before);
        fixture->view.repaint();
        QApplication::processEvents();
    }
    fixture->doc.SetOptions(before);
    fixture->doc.SetModifiedFlag(false);
}

// Repaints of the view under such options, the options set once: what hovering over the tree
// costs. The labels remember which moves are included, so a repaint does not walk the book.
void BM_RepaintWhileNothingWeighs(benchmark::State& state)
{
    SelectDeep();
    Tree()->expand(Model()->RootIndex());
    const BookOptions before = fixture->doc.Tree().options;
    BookOptions none = before;
    none.pgnWin = none.pgnDraw = none.engineWin = none.engineDraw = 0;
    fixture->doc.SetOptions(none);
    QApplication::processEvents();
    for (auto _ : state) fixture->view.repaint();
    fixture->doc.SetOptions(before);
    fixture->doc.SetModifiedFlag(false);
}

// Undo of a weight typed for the deep item: the node's weight back, the labels and the panel
// drawn again.
void BM_UndoWeightEdit(benchmark::State& state)
{
    SelectDeep();
    auto* weight = fixture->view.findChild<QLineEdit*>(QStringLiteral("weight"));
    QUndoStack& steps = fixture->doc.UndoStack();
    int value = 7;
    for (auto _ : state) {
        state.PauseTiming();
        value = value == 7 ? 8 : 7;
        weight->setText(QString::number(value)); // one step
        fixture->doc.EndWeightStep();
        QApplication::processEvents();
        state.ResumeTiming();
        steps.undo();
        QApplication::processEvents();
    }
    steps.clear();
    fixture->doc.SetModifiedFlag(false);
}

// Paste of the deep item's line (30 plies in SAN) with nothing open: read, followed through
// the book, every branch on the way opened and the item selected.
void BM_PasteLine(benchmark::State& state)
{
    SelectDeep();
    const String line = SanLineText(fixture->doc.Tree(), fixture->deep);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(line.c_str()));
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        state.ResumeTiming();
        fixture->view.OnPaste();
        QApplication::processEvents();
    }
    state.counters["plies"] = fixture->deep[0] - 1;
    state.counters["found"] = fixture->view.SelectedPath() == fixture->deep;
}

// An import of 10000 games taken over as one step, its undo and its redo; what the step keeps
// (the nodes the games reached and added) against the book's size.
void BM_ImportTakenOverUndoneRedone(benchmark::State& state)
{
    SelectDeep();
    QUndoStack& steps = fixture->doc.UndoStack();
    double takeOver = 0, undo = 0, redo = 0;
    std::size_t kept = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MoveTree imported;
        imported.Copy(fixture->doc.Tree());
        const int before = imported.NodeCount();
        std::mt19937_64 rng(state.iterations() + 99);
        for (int i = 0; i < 10000; ++i) AddGame(imported, RandomGame(rng));
        added = imported.NodeCount() - before;
        state.ResumeTiming();
        auto timed = [](auto&& work) {
            const auto start = std::chrono::steady_clock::now();
            work();
            QApplication::processEvents();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        takeOver += timed([&] { fixture->doc.ReplaceTree(std::move(imported)); });
        kept = dynamic_cast<const TreeStep&>(*steps.command(steps.index() - 1)).Diff().MemoryBytes();
        undo += timed([&] { steps.undo(); });
        redo += timed([&] { steps.redo(); });
        state.PauseTiming();
        steps.undo();
        steps.clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["take_over_ms"] = 1000 * takeOver / n;
    state.counters["undo_ms"] = 1000 * undo / n;
    state.counters["redo_ms"] = 1000 * redo / n;
    state.counters["nodes_added"] = added;
    state.counters["step_MB"] = static_cast<double>(kept) / 1e6;
    state.counters["tree_MB"] = static_cast<double>(fixture->doc.Tree().MemoryBytes()) / 1e6;
    fixture->doc.SetModifiedFlag(false);
}

void BM_Memory(benchmark::State& state)
{
    SelectDeep();
    Tree()->expand(IndexOf(fixture->wide));
    for (auto _ : state) benchmark::DoNotOptimize(Model()->MemoryBytes());
    const MoveTree& tree = fixture->doc.Tree();
    state.counters["nodes"] = tree.NodeCount();
    state.counters["tree_MB"] = static_cast<double>(tree.MemoryBytes()) / 1e6;
    state.counters["items"] = Model()->ItemCount();
    state.counters["model_kB"] = static_cast<double>(Model()->MemoryBytes()) / 1e3;
    state.counters["board_kB"] =
        static_cast<double>(
            fixture->view.findChild<BoardWidget*>(QStringLiteral("board"))->MemoryBytes()) /
        1e3;
    state.counters["build_s"] = fixture->buildSeconds;
}

void Register()
{
    for (auto* b :
         {benchmark::RegisterBenchmark("ExpandRoot", BM_ExpandRoot),
          benchmark::RegisterBenchmark("ExpandWideItem", BM_ExpandWideItem),
          benchmark::RegisterBenchmark("SelectDeepItem", BM_SelectDeepItem),
          benchmark::RegisterBenchmark("LabelAndTipOfVisibleRows", BM_LabelAndTipOfVisibleRows),
          benchmark::RegisterBenchmark("WeightChange", BM_WeightChange),
          benchmark::RegisterBenchmark("RepaintView", BM_RepaintView),
          benchmark::RegisterBenchmark("RebuildKeepingTheDeepSelection",
                                       BM_RebuildKeepingTheDeepSelection),
          benchmark::RegisterBenchmark("RebuildKeepingALateSelection",
                                       BM_RebuildKeepingALateSelection),
          benchmark::RegisterBenchmark("OptionsThatWeighNothing", BM_OptionsThatWeighNothing),
          benchmark::RegisterBenchmark("RepaintWhileNothingWeighs", BM_RepaintWhileNothingWeighs),
          benchmark::RegisterBenchmark("UndoWeightEdit", BM_UndoWeightEdit),
          benchmark::RegisterBenchmark("PasteLine", BM_PasteLine)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
    // The line to 80000 plies: where the view's own layout of nested levels, which adds each
    // level's rows to every level above it, shows as the square of the depth.
    benchmark::RegisterBenchmark("SelectDeepLine", BM_SelectDeepLine)
        ->Arg(2000)
        ->Arg(8000)
        ->Arg(16000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3);
    benchmark::RegisterBenchmark("OptionsWithADeepLineItemSelected",
                                 BM_OptionsWithADeepLineItemSelected)
        ->RangeMultiplier(2)
        ->Range(2000, 16000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3);
    benchmark::RegisterBenchmark("ImportTakenOverUndoneRedone", BM_ImportTakenOverUndoneRedone)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("Memory", BM_Memory)->Iterations(1);
}

// The offscreen platform notes on every window that it has no window manager.
void DropPlatformNotes(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (!message.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(DropPlatformNotes);
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();
    benchmark::Initialize(&argc, argv);
    Fixture f;
    fixture = &f;
    Prepare(f);
    std::fprintf(stderr,
                 "book: %d nodes built in %.1f s; deep item %d plies, widest item %d children\n",
                 f.doc.Tree().NodeCount(), f.buildSeconds, f.deep[0] - 1, f.wideChildren);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.doc.SetModifiedFlag(false);
    return 0;
}
