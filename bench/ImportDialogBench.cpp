// One import through the dialog "Processing PGN", as a user runs it, on the files given; it
// measures and never judges.
//
//   import_dialog_bench [--book BOOK] [--save BOOK] [--stop-after SECONDS] [--depth N] FILE...
//
// With --book the book BOOK is opened first (a large book shows what the import command and
// OK cost beside it). The files are set in the dialog's file list (";"-joined, in order), the
// minimum game depth to N (0 unless given, so that every game counts), Import is clicked and
// the event loop runs until the run's end has been handled. Then OK adds the games to the
// book, and with --save the document is written to BOOK, which is what `quarnbook import BOOK
// FILE...` does in one process. With --stop-after, Stop Import is clicked after that many seconds instead and the
// time until the worker has ended is measured.
//
// While the run goes a timer asks the event loop for a turn every 10 ms; the gaps between
// its turns tell how long the window could not repaint or answer a click. One line of
// figures goes to standard output:
//   games=… command_s=… import_s=… ok_s=… save_s=… total_s=… gap_median_ms=… gap_p99_ms=…
//   gap_max_ms=… rss_book_mb=… rss_import_mb=… rss_ok_mb=… rss_peak_mb=… [stop_ms=…]
// command_s is the import command (the dialog made and shown); the rss figures are the
// resident memory once the book is open, at the end of the run, after OK, and the peak.
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"

namespace {
double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Resident memory now and at its peak, in MB.
double ResidentMb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6; // ru_maxrss is in KiB
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // no recent files of the user's touched
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();

    QString book;
    QString save;
    double stopAfter = -1;
    QString depth = QStringLiteral("0");
    QStringList files;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--book") && i + 1 < args.size())
            book = args[++i];
        else if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            save = args[++i];
        else if (args[i] == QLatin1String("--stop-after") && i + 1 < args.size())
            stopAfter = args[++i].toDouble();
        else if (args[i] == QLatin1String("--depth") && i + 1 < args.size())
            depth = args[++i];
        else
            files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: import_dialog_bench [--book BOOK] [--save BOOK] "
                             "[--stop-after SECONDS] [--depth N] FILE...\n");
        return 2;
    }

    RecentFileList recent;
    QuarnBibDoc doc;
    MainFrame frame(doc, recent);
    frame.show();
    if (!book.isEmpty() && !doc.OnOpenDocument(book)) return 1;
    const double rssBook = ResidentMb();
    QElapsedTimer command;
    command.start();
    frame.Action(CmdImportPgn)->trigger();
    const double commandSeconds = static_cast<double>(command.nsecsElapsed()) / 1e9;
    ProcessPGN& dialog = *doc.ImportDialog();
    dialog.findChild<QLineEdit*>(QStringLiteral("fileList"))->setText(files.join(';'));
    dialog.findChild<QLineEdit*>(QStringLiteral("minGameDepth"))->setText(depth);

    std::vector<double> gaps;
    QElapsedTimer sinceTurn;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        gaps.push_back(static_cast<double>(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.start();
    });

    double stopMs = -1;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        QElapsedTimer clock;
        clock.start();
        dialog.findChild<QPushButton*>(QStringLiteral("stopImport"))->click();
        stopMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });

    QElapsedTimer clock;
    clock.start();
    sinceTurn.start();
    probe.start();
    if (stopAfter >= 0) stopper.start(static_cast<int>(stopAfter * 1000));
    dialog.findChild<QPushButton*>(QStringLiteral("import"))->click();
    while (dialog.ImportState() != ProcessPGN::State::Ready)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double importSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    const double rssImport = ResidentMb();
    const int games = dialog.findChild<QLineEdit*>(QStringLiteral("games"))->text().toInt();

    clock.restart();
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    const double okSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double rssOk = ResidentMb();
    double saveSeconds = 0;
    if (!save.isEmpty()) {
        clock.restart();
        if (!doc.OnSaveDocument(save)) return 1;
        saveSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    // The first gap holds the click on Import itself (the copy of the settings, the start).
    std::printf("games=%d command_s=%.3f import_s=%.3f ok_s=%.3f save_s=%.3f total_s=%.3f "
                "gap_median_ms=%.1f gap_p99_ms=%.1f gap_max_ms=%.1f rss_book_mb=%.0f "
                "rss_import_mb=%.0f rss_ok_mb=%.0f rss_peak_mb=%.0f",
                games, commandSeconds, importSeconds, okSeconds, saveSeconds,
                commandSeconds + importSeconds + okSeconds + saveSeconds, Percentile(gaps, 0.5),
                Percentile(gaps, 0.99),
                gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()), rssBook,
                rssImport, rssOk, PeakResidentMb());
    if (stopMs >= 0) std::printf(" stop_ms=%.2f", stopMs);
    std::printf("\n");
    return 0;
}
