// Start-up of the application on a big book: the load alone (MoveTree::Load, the model's
// speed) and the whole start from QuarnBibApp::InitInstance to a shown and painted window
// (load included). Their difference is what the application adds to the load.
//
// The book is the PGN Mentor and JVR parts of the corpus imported 32 half-moves deep (over a
// million nodes), built once and saved to a temporary file. Runs on the offscreen platform
// unless QT_QPA_PLATFORM names another. Without the corpus the benchmarks are skipped.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QStandardPaths>
#include <QWindow>

#include "app/MainFrame.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "book/MoveTree.h"
#include "pgn/PGNFilter.h"

namespace {
std::string BookFile()
{
    static const std::string file = [] {
        std::string files;
        for (const char* part : {"pgnmentor", "jvr"}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(
                     std::filesystem::path(QB_CORPUS_DIR) / part, error)) {
                if (!files.empty()) files += ";";
                files += entry.path().string();
            }
        }
        if (files.empty()) return std::string();
        PGNFilter filter;
        filter.settings.minGameDepth = 0;
        filter.settings.loadDepth = 32;
        filter.SetEngineName("Quarn");
        filter.Prepare(files.c_str(), false);
        filter.Run(); // on this thread: nothing else runs meanwhile
        const std::string name =
            (std::filesystem::temp_directory_path() / "quarnbib_start_bench.book").string();
        String error;
        if (!filter.tree.Save(name.c_str(), error)) return std::string();
        return name;
    }();
    return file;
}

void BM_LoadBook(benchmark::State& state)
{
    const std::string file = BookFile();
    if (file.empty()) {
        state.SkipWithError("no corpus at " QB_CORPUS_DIR);
        return;
    }
    int nodes = 0;
    for (auto _ : state) {
        MoveTree tree;
        String error;
        if (!tree.Load(file.c_str(), error)) state.SkipWithError(error.c_str());
        nodes = tree.NodeCount();
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LoadBook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToShownWindow(benchmark::State& state)
{
    const std::string file = BookFile();
    if (file.empty()) {
        state.SkipWithError("no corpus at " QB_CORPUS_DIR);
        return;
    }
    for (auto _ : state) {
        QuarnBibApp app;
        if (!app.InitInstance({QString::fromStdString(file)}, false)) {
            state.SkipWithError("start-up failed");
            return;
        }
        // Shown means exposed and painted once.
        while (!app.Frame()->windowHandle() || !app.Frame()->windowHandle()->isExposed())
            QApplication::processEvents();
        QApplication::processEvents();
        state.PauseTiming();
        // Leaving the app (the destructor) is not start-up.
        app.Document()->SetModifiedFlag(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    // The recent-file list of the runs stays out of the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(DropPlatformNotes);
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(BookFile().c_str());
    return 0;
}
