// The import dialog "Processing PGN": the counters, reports and states of real runs of the
// filter on its worker thread, the player scan and lists, the file list from the file dialog
// and from drops, the hand-over to the document with OK and the throwing away with Cancel.
//
// Notifications of the worker are queued to the dialog's thread, so right after a click on
// Import or Stop Import the dialog is in the state that click made, whatever the worker has
// done meanwhile; a run's end is handled only when the event loop runs (QTRY_*).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QtText.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "app/QtText.h"
#include "book/HandMoves.h"
#include "book/MoveNode.h"
#include "pgn/ImportQueue.h"
#include "pgn/ImportSettings.h"
#include "pgn/PGNFilter.h"
#include "book/Presentation.h"
#include "chess/SanText.h"
#include "tests/app/AppShell.h"
#include "tests/app/BookSamples.h"
#include "tests/book/RandomLines.h"

namespace {
struct Shell : AppShell {
    Shell() { frame.show(); }
    // The import command of the menu; returns the dialog it shows.
    ProcessPGN& Import()
    {
        frame.Action(CmdImportPgn)->trigger();
        return *doc.ImportDialog();
    }
};

// The Evergreen game (Anderssen - Dufresne, Berlin 1852): 47 half-moves.
const char* const Evergreen =
    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4 Bxb4 5. c3 Ba5 6. d4 exd4 7. O-O d3 8. Qb3 Qf6 "
    "9. e5 Qg6 10. Re1 Nge7 11. Ba3 b5 12. Qxb5 Rb8 13. Qa4 Bb6 14. Nbd2 Bb7 15. Ne4 Qf5 "
    "16. Bxd3 Qh5 17. Nf6+ gxf6 18. exf6 Rg8 19. Rad1 Qxf3 20. Rxe7+ Nxe7 21. Qxd7+ Kxd7 "
    "22. Bf5+ Ke8 23. Bd7+ Kf8 24. Bxe7# 1-0";

// count games, numbered in their Event tags from 1; those listed in broken fail at their
// second move (an illegal king move). White and Black are the players' tag values.
QByteArray Games(int count, const QList<int>& broken = {}, const char* white = "Anderssen",
                 const char* black = "Dufresne")
{
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += "[Event \"" + QByteArray::number(i) + "\"]\n[White \"" + white + "\"]\n[Black \"" +
                black + "\"]\n[Result \"1-0\"]\n\n";
        text += broken.contains(i) ? QByteArray("1. e4 e5 2. Ke3 Nc6 1-0") : QByteArray(Evergreen);
        text += "\n\n";
    }
    return text;
}

QString Write(const Scratch& scratch, const QString& name, const QByteArray& bytes)
{
    const QString path = QFileInfo(scratch.File(name)).absoluteFilePath();
    WriteAll(path, bytes);
    return path;
}

// Games that keep coming: a named pipe that a thread of its own fills with the Evergreen, game
// after game, until the pipe is ended (or its reader has gone). A run that reads it cannot
// end before the test has done what it wants to do while the run is going, however fast the
// import is and however busy the machine. A pipe made held sends the first half of a game and
// then nothing until released, so a run reading it has counted no game until then (the
// opening of the input reads a few bytes to tell what kind of file it is).
class EndlessGames {
public:
    explicit EndlessGames(const Scratch& scratch, bool held = false)
        : m_path(QFileInfo(scratch.File(QStringLiteral("endless.pgn"))).absoluteFilePath()),
          m_held(held)
    {
        if (mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
            qWarning("cannot make the pipe %s", qPrintable(m_path));
        m_writer = std::thread([this] {
            Write();
            m_done.store(true);
        });
    }
    ~EndlessGames()
    {
        End();
        // A writer still waiting for its reader in open is let through; it sees the end. This
        // reader also takes what is in the pipe until the writer has gone: a writer waiting
        // for room in a full pipe when the run closed its end may get to run only after this
        // open, and then it waits for room again instead of failing, for ever if nobody reads.
        const int reader = open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        char discard[4096];
        while (reader >= 0 && !m_done.load()) {
            // Waits for text or for the writer's end; a writer that goes without having opened
            // the pipe is seen by the timeout.
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) (void)read(reader, discard, sizeof discard);
        }
        m_writer.join();
        if (reader >= 0) close(reader);
        unlink(QFile::encodeName(m_path).constData());
    }
    QString Path() const { return m_path; }
    // The game the pipe sends again and again.
    static QByteArray Game()
    {
        return QByteArray("[Event \"e\"]\n[White \"Anderssen\"]\n[Black \"Dufresne\"]\n"
                          "[Result \"1-0\"]\n\n") +
               Evergreen + "\n\n";
    }
    void End()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_end = true;
        }
        m_changed.notify_all();
    }
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }

private:
    bool Ended()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_end;
    }
    void Write()
    {
        // The reader's going away makes a write fail (EPIPE) instead of ending the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = open(QFile::encodeName(m_path).constData(), O_WRONLY);
        if (fd < 0) return;
        const QByteArray game = Game();
        bool failed = false;
        if (Held()) {
            const qsizetype half = game.size() / 2;
            failed = write(fd, game.constData(), static_cast<size_t>(half)) != half;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_held || m_end; });
            lock.unlock();
            const qsizetype rest = game.size() - half;
            failed =
                failed || write(fd, game.constData() + half, static_cast<size_t>(rest)) != rest;
        }
        // A full pipe holds the writer until the run reads on; a run that has gone makes the
        // write fail.
        while (!failed && !Ended())
            failed = write(fd, game.constData(), static_cast<size_t>(game.size())) != game.size();
        close(fd);
    }
    bool Held()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed; // m_held or m_end changed
    bool m_held;
    bool m_end = false;
    std::atomic<bool> m_done{false}; // the writer has closed its end
    std::thread m_writer;
};

// A gzip member holding data in one stored block, cut after its first keep bytes: the
// decoder gives out those bytes and then finds the stream ends too early.
QByteArray CutGzip(const QByteArray& data, qsizetype keep)
{
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const auto length = static_cast<quint16>(data.size());
    out += '\x01'; // the last block, stored
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    return out + data.left(keep);
}

template <typename T> T* Control(ProcessPGN& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!control) qWarning("no control %s", name);
    return control;
}

QPushButton* Button(ProcessPGN& dialog, const char* name)
{
    return Control<QPushButton>(dialog, name);
}

QLineEdit* Edit(ProcessPGN& dialog, const char* name)
{
    return Control<QLineEdit>(dialog, name);
}

// Import, Stop Import and OK as "+" (enabled) or "-" and the state, e.g. "Ready +-+".
QString Buttons(ProcessPGN& dialog)
{
    static const char* const names[] = {"Hidden", "Ready", "Importing", "Stopped"};
    QString marks;
    for (const char* b : {"import", "stopImport", "ok"})
        marks += Button(dialog, b)->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
    return QString::fromLatin1(names[static_cast<int>(dialog.ImportState())]) + QLatin1Char(' ') +
           marks;
}

// The four counters as shown: games, successful, skipped, errors.
QList<int> Counters(ProcessPGN& dialog)
{
    QList<int> values;
    for (const char* name : {"games", "successful", "skipped", "errors"})
        values << Edit(dialog, name)->text().toInt();
    return values;
}

// Five short games with what the more filters read: 4 is 1 again; 3 has no date and Black
// no rating; 5 no time control.
const char* const FilterGames =
    "[Event \"Open A\"]\n[Site \"Berlin\"]\n[Date \"2019.05.01\"]\n[Result \"1-0\"]\n"
    "[WhiteElo \"2500\"]\n[BlackElo \"2450\"]\n[TimeControl \"5400+30\"]\n\n1. e4 e5 1-0\n\n"
    "[Event \"Blitz B\"]\n[Site \"Lichess\"]\n[Date \"2021.??.??\"]\n[Result \"0-1\"]\n"
    "[WhiteElo \"2300\"]\n[BlackElo \"2600\"]\n[TimeControl \"180+2\"]\n\n1. d4 d5 0-1\n\n"
    "[Event \"Open A\"]\n[Site \"Lichess\"]\n[Result \"1/2-1/2\"]\n"
    "[WhiteElo \"2550\"]\n[BlackElo \"-\"]\n[TimeControl \"-\"]\n\n1. c4 c5 1/2-1/2\n\n"
    "[Event \"Open A\"]\n[Site \"Berlin\"]\n[Date \"2019.05.01\"]\n[Result \"1-0\"]\n"
    "[WhiteElo \"2500\"]\n[BlackElo \"2450\"]\n[TimeControl \"5400+30\"]\n\n1. e4 e5 1-0\n\n"
    "[Event \"Rapid C\"]\n[Site \"Paris\"]\n[Date \"2018.01.01\"]\n[Result \"0-1\"]\n"
    "[WhiteElo \"2400\"]\n[BlackElo \"2400\"]\n\n1. Nf3 Nf6 0-1\n\n";

QString InfoText(ProcessPGN& dialog)
{
    return Control<QPlainTextEdit>(dialog, "information")->toPlainText();
}

// How long a wait for a run's end may take, in milliseconds: far more than a run takes on a
// busy machine under the sanitizers; a wait returns as soon as the run has ended.
constexpr int RunEnds = 60000;

// Sets the file list and the minimum game depth, clicks Import and waits for the run's end.
void ImportAndWait(ProcessPGN& dialog, const QString& fileList, const char* minDepth = "40")
{
    Edit(dialog, "fileList")->setText(fileList);
    Edit(dialog, "minGameDepth")->setText(QString::fromLatin1(minDepth));
    Button(dialog, "import")->click();
    QCOMPARE(dialog.ImportState(), ProcessPGN::State::Importing);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
}

QStringList Names(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

// Press, release and double click, as a user's double click arrives.
void DoubleClick(QListWidget* list, int row)
{
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

int RootWhiteWins(const MoveTree* tree)
{
    return tree ? tree->Node(0).whiteWins : -1;
}

// The book that importing the games of file into book gives, as the command line imports
// them: the dialog's initial settings, but the minimum game depth.
MoveTree ImportedInto(const MoveTree& book, const QString& file, std::int32_t minGameDepth)
{
    PGNFilter filter;
    filter.tree.Copy(book);
    ImportSettings settings;
    settings.files = {FileNameOf(file)};
    settings.minGameDepth = minGameDepth;
    ApplyImportSettings(filter, settings);
    filter.Run(); // on this thread
    return std::move(filter.tree);
}

// A book whose imported lines transpose (1. d4 Nf6 2. c4 e6 and 1. c4 e6 2. d4 Nf6), with a
// line added by hand (manual weight 10) and a manual weight on an imported move.
MoveTree MixedBook()
{
    MoveTree book;
    Import(book, "[Result \"1-0\"] 1. d4 Nf6 2. c4 e6 3. Nc3 1-0\n\n"
                 "[Result \"0-1\"] 1. c4 e6 2. d4 Nf6 3. Nf3 0-1\n\n"
                 "[White \"Quarn\"][Result \"1/2-1/2\"] 1. e4 e5 2. Nf3 Nc6 1/2-1/2\n\n");
    String error;
    if (!AddSanLine(book, {"e4", "c5", "Nf3"}, 10, error)) qWarning("%s", error.c_str());
    const Position start;
    book.Node(book.FindChild(0, start.ReadSAN("d4"))).manualWeight = -5;
    return book;
}

// Games into MixedBook: through its transpositions and its hand line, through a move that is
// deleted below, by the engine, one beyond the load depth.
const char* const GamesIntoTheMixedBook =
    "[Result \"1-0\"] 1. c4 e6 2. d4 Nf6 3. Nc3 Bb4 4. Qc2 1-0\n\n"
    "[Result \"0-1\"] 1. e4 c5 2. Nf3 d6 3. d4 cxd4 0-1\n\n"
    "[Result \"1/2-1/2\"] 1. Nf3 Nf6 2. c4 e6 3. d4 d5 1/2-1/2\n\n"
    "[Result \"1-0\"] 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
    "[White \"Quarn\"][Result \"1-0\"] 1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 1-0\n\n";

// A game of moves from the start as PGN writes it, the engine as White where it played.
QByteArray PgnOf(const std::vector<int>& moves, const char* result, bool engine)
{
    std::string text = std::string(engine ? "[White \"Quarn\"]" : "") + "[Result \"" + result +
                       "\"]\n\n";
    Position position;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += SanText(position, moves[i]) + " ";
        position.DoMove(moves[i]);
    }
    return QByteArray::fromStdString(text + result + "\n\n");
}

// count seeded random games of up to 60 half-moves (beyond the load depth), with every kind of
// result, some by the engine.
QByteArray RandomGames(RandomLines& lines, int count)
{
    static const char* const results[] = {"1-0", "0-1", "1/2-1/2", "1-0"};
    QByteArray pgn;
    for (int i = 0; i < count; ++i)
        pgn += PgnOf(lines.Line(2 + (i * 7) % 59), results[i % 4], i % 5 == 0);
    return pgn;
}

// The item of a line of the book ("1. e4 c5"), as the view names it.
SearchPath ItemOf(const MoveTree& tree, const char* line)
{
    SearchPath item;
    String error;
    if (!FindSanLine(tree, line, item, error)) qWarning("%s: %s", line, error.c_str());
    return item;
}
} // namespace

class ImportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void CleanGamesAreCountedWithTenProgressNotifications()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("clean.pgn"), Games(100));
        ProcessPGN& dialog = shell.Import();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Processing PGN"));
        QCOMPARE(Buttons(dialog), QStringLiteral("Ready +-+"));
        // The initial values.
        QCOMPARE(Edit(dialog, "loadDepth")->text(), QStringLiteral("40"));
        QCOMPARE(Edit(dialog, "minGameDepth")->text(), QStringLiteral("40"));
        QCOMPARE(Edit(dialog, "gameLimit")->text(), QStringLiteral("0"));
        QCOMPARE(Edit(dialog, "engineName")->text(), QStringLiteral("Quarn"));
        QVERIFY(!Control<QCheckBox>(dialog, "onlyEngines")->isChecked());
        QVERIFY(Control<QRadioButton>(dialog, "loadAll")->isChecked());
        QCOMPARE(Counters(dialog), (QList<int>{0, 0, 0, 0}));

        QList<int> messages;
        connect(&dialog, &ProcessPGN::ImportNotified, this, [&](int m) { messages << m; });
        ImportAndWait(dialog, file);
        QList<int> expected(10, ImportProgress);
        expected << ImportFinished;
        QCOMPARE(messages, expected);
        QCOMPARE(Counters(dialog), (QList<int>{100, 100, 0, 0}));
        QCOMPARE(InfoText(dialog), QString());
        QCOMPARE(Control<QProgressBar>(dialog, "progress")->value(),
                 Control<QProgressBar>(dialog, "progress")->maximum());
        QVERIFY(Control<QLabel>(dialog, "pace")->text().contains(QStringLiteral(" games/s ")));
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 100);
        QVERIFY(!shell.doc.IsModified());

        Button(dialog, "ok")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.ImportState(), ProcessPGN::State::Hidden);
        QCOMPARE(shell.doc.Tree().Node(0).whiteWins, 100);
        // The Evergreen's first 41 half-moves, one node each, below the root.
        QCOMPARE(shell.doc.Tree().NodeCount(), 42);
        QVERIFY(shell.doc.IsModified());
    }

    void BrokenGamesAreReportedEachEndingWithAnEmptyLine()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("broken.pgn"), Games(10, {2, 5, 9}));
        ProcessPGN& dialog = shell.Import();
        Edit(dialog, "fileList")->setText(file);
        Button(dialog, "import")->click();
        // What the user types while the reports come in stays as typed.
        Edit(dialog, "engineName")->setText(QStringLiteral("typed meanwhile"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(Edit(dialog, "engineName")->text(), QStringLiteral("typed meanwhile"));
        QCOMPARE(Counters(dialog), (QList<int>{10, 7, 0, 3}));
        const QString text = InfoText(dialog);
        QVERIFY2(text.endsWith(QStringLiteral("\n\n")), qPrintable(text));
        const QStringList reports = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
        QCOMPARE(reports.size(), 3);
        const char* const events[] = {"Event: \"2\"", "Event: \"5\"", "Event: \"9\""};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(reports[i].contains(QString::fromLatin1(events[i])), qPrintable(reports[i]));
            QVERIFY2(reports[i].contains(QStringLiteral("Filename: \"%1\"").arg(file)),
                     qPrintable(reports[i]));
            QVERIFY(!reports[i].contains(QLatin1Char('\r')));
        }
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 7);
        // A new run starts with an empty information box.
        ImportAndWait(dialog, Write(scratch, QStringLiteral("clean.pgn"), Games(10)));
        QCOMPARE(InfoText(dialog), QString());
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 17);
    }

    void PlayerFilterWithNobodyChosenSkipsEveryGame()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("games.pgn"), Games(20));
        ProcessPGN& dialog = shell.Import();
        const QList<QWidget*> playerControls{Button(dialog, "scan"),
                                             Control<QListWidget>(dialog, "found"),
                                             Button(dialog, "add"),
                                             Button(dialog, "remove"),
                                             Button(dialog, "addAll"),
                                             Button(dialog, "removeAll"),
                                             Control<QListWidget>(dialog, "chosen")};
        for (QWidget* w : playerControls) QVERIFY(!w->isEnabled());
        Control<QRadioButton>(dialog, "oneSide")->click();
        for (QWidget* w : playerControls) QVERIFY(w->isEnabled());
        ImportAndWait(dialog, file);
        // Refused games still count as successful.
        QCOMPARE(Counters(dialog), (QList<int>{20, 20, 20, 0}));
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 0);
        Control<QRadioButton>(dialog, "loadAll")->click();
        for (QWidget* w : playerControls) QVERIFY(!w->isEnabled());
    }

    void ScanFillsTheFoundPlayersAfterEmptyingBothLists()
    {
        Scratch scratch;
        Shell shell;
        QByteArray first = Games(1, {}, "bob", "Anna");
        first += Games(1, {}, "Carl", "anna");     // "anna" is listed once, as first seen
        first += Games(1, {}, "Gy\xf6rgy", "Bob"); // Latin-1 bytes, and bob again
        const QString a = Write(scratch, QStringLiteral("a.pgn"), first);
        const QString b = Write(scratch, QStringLiteral("b.pgn"), Games(1, {}, "Dora", "Eve"));
        ProcessPGN& dialog = shell.Import();
        Control<QRadioButton>(dialog, "bothSides")->click();
        auto* found = Control<QListWidget>(dialog, "found");
        auto* chosen = Control<QListWidget>(dialog, "chosen");

        Edit(dialog, "fileList")->setText(a); // typed, not yet read: scanned all the same
        Button(dialog, "scan")->click();
        // Until the scan has ended the window shows it is busy and takes no commands.
        QVERIFY(dialog.IsScanning());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QCOMPARE(Buttons(dialog), QStringLiteral("Ready ---"));
        QVERIFY(!Button(dialog, "scan")->isEnabled());
        QVERIFY(!Edit(dialog, "fileList")->isEnabled());
        QVERIFY(Button(dialog, "cancel")->isEnabled());
        QTRY_VERIFY(!dialog.IsScanning());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Buttons(dialog), QStringLiteral("Ready +-+"));
        QCOMPARE(Names(found), (QStringList{"Anna", "bob", "Carl", "Gy\u00f6rgy"}));

        // > and < move the selected name, in sorted place; with no selection nothing moves.
        found->clearSelection();
        Button(dialog, "add")->click();
        QCOMPARE(chosen->count(), 0);
        found->setCurrentRow(1);
        Button(dialog, "add")->click();
        found->setCurrentRow(2);
        Button(dialog, "add")->click();
        QCOMPARE(Names(found), (QStringList{"Anna", "Carl"}));
        QCOMPARE(Names(chosen), (QStringList{"bob", "Gy\u00f6rgy"}));
        chosen->setCurrentRow(0);
        Button(dialog, "remove")->click();
        QCOMPARE(Names(found), (QStringList{"Anna", "bob", "Carl"}));
        Button(dialog, "addAll")->click();
        QCOMPARE(Names(found), QStringList());
        QCOMPARE(Names(chosen), (QStringList{"Anna", "bob", "Carl", "Gy\u00f6rgy"}));
        Button(dialog, "removeAll")->click();
        QCOMPARE(Names(found), (QStringList{"Anna", "bob", "Carl", "Gy\u00f6rgy"}));
        // A double click moves the name clicked.
        DoubleClick(found, 2);
        QCOMPARE(Names(chosen), (QStringList{"Carl"}));
        DoubleClick(chosen, 0);
        QCOMPARE(Names(chosen), QStringList());

        // The players chosen decide the import; the Latin-1 name is matched by its bytes.
        found->setCurrentRow(3);
        Button(dialog, "add")->click();
        Control<QRadioButton>(dialog, "oneSide")->click();
        ImportAndWait(dialog, a, "0");
        QCOMPARE(Counters(dialog), (QList<int>{3, 3, 2, 0}));
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 1);

        // A second scan empties both lists first.
        Edit(dialog, "fileList")->setText(b);
        Button(dialog, "scan")->click();
        QCOMPARE(Names(found), QStringList());
        QCOMPARE(Names(chosen), QStringList());
        QTRY_VERIFY(!dialog.IsScanning());
        QCOMPARE(Names(found), (QStringList{"Dora", "Eve"}));
        QCOMPARE(Names(chosen), QStringList());

        // Cancel ends a scan at once; what it found is not listed.
        Edit(dialog, "fileList")->setText(Write(scratch, QStringLiteral("big.pgn"), Games(5000)));
        Button(dialog, "scan")->click();
        Button(dialog, "cancel")->click();
        QVERIFY(!dialog.IsScanning());
        QVERIFY(!QApplication::overrideCursor());
        QCoreApplication::processEvents();
        QCOMPARE(Names(found), QStringList());
        QVERIFY(Button(dialog, "scan")->isEnabled());
    }

    // The book the import is taken into is a new tree: the item selected deep in the book
    // before is found again in it by its position (the Evergreen's 30th ply, now counted by
    // the imported games), and New, whose tree lacks it, leaves nothing selected.
    void ReplacedTreesFindTheDeepSelectionByItsPosition()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("games.pgn"), Games(3));
        ProcessPGN& dialog = shell.Import();
        ImportAndWait(dialog, file);
        Button(dialog, "ok")->click();
        QuarnBibView* view = shell.frame.View();
        SearchPath deep{1, 0};
        for (int ply = 0; ply < 30; ++ply) {
            deep.push_back(shell.doc.Tree().FirstChild(deep.back()));
            ++deep[0];
        }
        QVERIFY(view->SelectPath(deep));
        const QString fen = Child<QLineEdit>(view, "fen")->text();

        // Imported again: more games in a tree that is not the one the item was in.
        QCOMPARE(&shell.Import(), &dialog);
        ImportAndWait(dialog, file);
        Button(dialog, "ok")->click();
        QCOMPARE(shell.doc.Tree().Node(0).whiteWins, 6);
        QCOMPARE(view->SelectedPath(), deep);
        QCOMPARE(Child<QLineEdit>(view, "fen")->text(), fen);
        QCOMPARE(Child<QLineEdit>(view, "statistic")->text(),
                 QStringLiteral("White:6  Draws:0  Black:0"));

        auto discarded =
            WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Discard")); });
        shell.frame.Action(CmdFileNew)->trigger();
        QVERIFY(*discarded);
        QVERIFY(view->SelectedPath().empty());
        QCOMPARE(Child<QLineEdit>(view, "fen")->text(), QString::fromLatin1(Position::StartFEN));
    }

    // Regression: a named pipe in the file list froze the window: its thread waited in
    // open() for a writer when the import (or the player scan) started, or in Stop Import's
    // wait for a reader that waited there. The files are opened by the run, and a stop ends a
    // wait on a pipe: the window answers, and Stop Import and Cancel return at once.
    void APipeNobodyWritesToFreezesNothing()
    {
        Scratch scratch;
        const QString pipe =
            QFileInfo(scratch.File(QStringLiteral("silent.pgn"))).absoluteFilePath();
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        Shell shell;
        ProcessPGN& dialog = shell.Import();
        Edit(dialog, "fileList")->setText(pipe);
        Button(dialog, "import")->click();
        QCOMPARE(Buttons(dialog), QStringLiteral("Importing -+-"));
        Button(dialog, "stopImport")->click();
        QCOMPARE(Buttons(dialog), QStringLiteral("Stopped +--"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(Counters(dialog), (QList<int>{0, 0, 0, 0}));

        // The scan: Cancel ends it, and the dialog.
        Child<QRadioButton>(&dialog, "oneSide")->click();
        Button(dialog, "scan")->click();
        QVERIFY(dialog.IsScanning());
        Button(dialog, "cancel")->click();
        QVERIFY(!dialog.IsScanning());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
    }

    // Regression: with book A open and games imported (or being imported), opening book B
    // (Open, a recent file, a drop) or New and then OK put A's tree and the games in place of
    // B, whose own lines were lost at the next save. The games belong to A: the window asks
    // whether they go into A first, as at the end of the application, and the dialog starts
    // again from the book that is open then.
    void ImportedGamesStayWithTheBookTheyWereImportedFor()
    {
        enum Way { Open, Recent, Drop, New };
        struct Case {
            const char* name;
            Way way;
            bool running;       // the run still goes when the other book is opened
            const char* answer; // to "Take them over?"
            const char* save;   // to the save question of A that Yes brings; "" for none
        };
        // clang-format off
        const Case cases[] = {
            {"Open, games left behind",          Open,   false, "No",     ""},
            {"a drop, games taken into A",        Drop,   false, "Yes",    "Save"},
            {"a recent file, cancelled",          Recent, false, "Cancel", ""},
            {"New while the run goes, left",      New,    true,  "No",     ""},
            {"Open while the run goes, taken",    Open,   true,  "Yes",    "Discard"},
        };
        // clang-format on
        for (const Case& c : cases) {
            Scratch scratch;
            const QString a = QFileInfo(scratch.File(QStringLiteral("a.book"))).absoluteFilePath();
            const QString b = QFileInfo(scratch.File(QStringLiteral("b.book"))).absoluteFilePath();
            String error;
            for (const auto& [file, line] : {std::pair{a, std::vector<std::string>{"c4"}},
                                             std::pair{b, std::vector<std::string>{"h4", "h5"}}}) {
                MoveTree book;
                QVERIFY(AddSanLine(book, line, 10, error));
                QVERIFY(book.Save(FromQs(file), error));
            }
            const QString games = Write(scratch, QStringLiteral("games.pgn"), Games(3));
            Shell shell;
            QVERIFY(shell.frame.OpenFile(a));
            ProcessPGN& dialog = shell.Import();
            std::unique_ptr<EndlessGames> endless;
            if (c.running) {
                endless = std::make_unique<EndlessGames>(scratch);
                Edit(dialog, "fileList")->setText(endless->Path());
                QSignalSpy notified(&dialog, &ProcessPGN::ImportNotified);
                Button(dialog, "import")->click();
                while (!dialog.HoldsImportedGames()) QVERIFY(notified.wait(RunEnds));
            } else {
                ImportAndWait(dialog, games);
            }
            QString asked, second;
            auto answered = WhenModal([&](QWidget* box) {
                asked = MessageText(box);
                if (*c.save)
                    WhenModal([&](QWidget* next) {
                        second = MessageText(next);
                        PressButton(next, QString::fromLatin1(c.save));
                    });
                PressButton(box, QString::fromLatin1(c.answer));
            });
            switch (c.way) {
            case Open:
                (void)shell.doc.OpenDocumentFile(b);
                break;
            case Recent:
                shell.recent.Add(b);
                (void)shell.frame.OpenFile(b);
                break;
            case Drop:
                (void)DropFiles(&shell.frame, {QUrl::fromLocalFile(b)});
                break;
            case New:
                shell.frame.Action(CmdFileNew)->trigger();
                break;
            }
            QVERIFY2(*answered, c.name);
            QCOMPARE(asked, QStringLiteral("The imported games have not been taken over into the "
                                           "book. Take them over?"));
            if (*c.save) QCOMPARE(second, QStringLiteral("Save changes to a.book?"));
            const bool cancelled = QString::fromLatin1(c.answer) == QLatin1String("Cancel");
            const QString expected = cancelled ? a : c.way == New ? QString() : b;
            QVERIFY2(shell.doc.PathName() == expected, c.name);
            if (cancelled) {
                QVERIFY2(dialog.HoldsImportedGames(), c.name);
                continue;
            }
            // The games are no longer in the dialog; what OK can take over is the new book.
            QVERIFY2(!dialog.HoldsImportedGames(), c.name);
            const int nodes = shell.doc.Tree().NodeCount();
            if (dialog.ImportState() == ProcessPGN::State::Ready) Button(dialog, "ok")->click();
            QVERIFY2(shell.doc.Tree().NodeCount() == nodes, c.name);
            QVERIFY2(shell.doc.Tree().Node(0).whiteWins == 0, c.name);
            // A kept the games only where it was saved with them.
            MoveTree kept;
            QVERIFY(kept.Load(FromQs(a), error));
            QVERIFY2((kept.Node(0).whiteWins > 0) ==
                         (QLatin1String(c.save) == QLatin1String("Save")),
                     c.name);
        }
    }

    void RunsAddUpAndCancelLeavesTheDocumentAsItWas()
    {
        Scratch scratch;
        Shell shell;
        String error;
        MoveTree book;
        QVERIFY(AddSanLine(book, {"d4", "d5"}, 10, error));
        shell.doc.ReplaceTree(std::move(book));
        shell.doc.SetModifiedFlag(false);
        const int nodes = shell.doc.Tree().NodeCount();
        const QString file = Write(scratch, QStringLiteral("games.pgn"), Games(10));
        ProcessPGN& dialog = shell.Import();
        // The working tree holds the games alone, not the book they go into.
        QCOMPARE(dialog.WorkingTree()->NodeCount(), 1);
        ImportAndWait(dialog, file);
        ImportAndWait(dialog, file);
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 20);
        QCOMPARE(dialog.WorkingTree()->NodeCount(), 42); // the Evergreen to the load depth
        QCOMPARE(Counters(dialog), (QList<int>{10, 10, 0, 0})); // the counters of the last run
        Button(dialog, "cancel")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Buttons(dialog), QStringLiteral("Hidden +-+"));
        QCOMPARE(dialog.WorkingTree(), nullptr);
        QCOMPARE(shell.doc.Tree().NodeCount(), nodes);
        QCOMPARE(shell.doc.Tree().Node(0).whiteWins, 0);
        QVERIFY(!shell.doc.IsModified());
        // Shown again: the same dialog with its values, and a fresh working tree.
        QCOMPARE(&shell.Import(), &dialog);
        QCOMPARE(Edit(dialog, "fileList")->text(), file);
        QCOMPARE(Buttons(dialog), QStringLiteral("Ready +-+"));
        QCOMPARE(dialog.WorkingTree()->NodeCount(), 1);
    }

    // Regression: OK put the copy of the book that the import command had made, with the
    // games, in place of the book, so that what was changed in the window meanwhile (a weight
    // typed, a move added or deleted, the options, a step undone), while the run went or
    // after it, was gone. OK adds the games to the book as it is then: the book saves the
    // bytes that importing the same games into it gives, and Undo takes back the games alone.
    void EditsMadeWhileTheDialogHoldsGamesStayInTheBook()
    {
        struct Case {
            const char* name;
            bool whileRunning; // the edit is made while the run goes (else after its end)
            std::function<void(QuarnBibDoc&)> edit;
        };
        const Position start;
        const auto weightTyped = [](QuarnBibDoc& doc) {
            QVERIFY(doc.SetWeight(ItemOf(doc.Tree(), "1. c4 e6"), 150));
        };
        const auto moveAdded = [](QuarnBibDoc& doc) {
            const Position at = After("e4 c5 Nf3");
            QVERIFY(doc.AddMove(at, at.ReadSAN("Nc6"), 10) != -1);
        };
        const auto optionsChanged = [](QuarnBibDoc& doc) {
            BookOptions options = doc.Tree().options;
            options.pgnWin = 7;
            options.engineMinGames = 1;
            QVERIFY(doc.SetOptions(options));
        };
        const auto moveDeleted = [](QuarnBibDoc& doc) {
            QVERIFY(doc.DeleteMove(ItemOf(doc.Tree(), "1. e4 e5 2. Nf3 Nc6")));
        };
        const auto stepUndone = [](QuarnBibDoc& doc) { doc.UndoStack().undo(); };
        // clang-format off
        const Case cases[] = {
            {"nothing changed",                       false, [](QuarnBibDoc&) {}},
            {"a weight typed after the run",          false, weightTyped},
            {"a move added after the run",            false, moveAdded},
            {"the options changed after the run",     false, optionsChanged},
            {"a move deleted after the run",          false, moveDeleted},
            {"an earlier step undone after the run",  false, stepUndone},
            {"a weight typed while the run goes",     true,  weightTyped},
            {"a move deleted while the run goes",     true,  moveDeleted},
            {"all of them while the run goes",        true,  [&](QuarnBibDoc& doc) {
                 stepUndone(doc);
                 moveAdded(doc);
                 optionsChanged(doc);
                 weightTyped(doc);
                 moveDeleted(doc);
             }},
        };
        // clang-format on
        for (const Case& c : cases) {
            Scratch scratch;
            const QString bookFile = scratch.File(QStringLiteral("mixed.book"));
            (void)SavedBytes(MixedBook(), bookFile);
            Shell shell;
            QVERIFY(shell.frame.OpenFile(bookFile));
            // A step made before the import command, which some cases undo.
            QVERIFY(shell.doc.SetManualWeight(shell.doc.Tree().FindChild(0, start.ReadSAN("e4")),
                                              20));
            ProcessPGN& dialog = shell.Import();
            QString games;
            std::int32_t minGameDepth = 0;
            if (c.whileRunning) {
                EndlessGames endless(scratch, true);
                Edit(dialog, "fileList")->setText(endless.Path());
                Button(dialog, "import")->click();
                c.edit(shell.doc); // the run has read no game yet
                QVERIFY2(dialog.ImportState() == ProcessPGN::State::Importing, c.name);
                QSignalSpy notified(&dialog, &ProcessPGN::ImportNotified);
                endless.Release();
                while (!dialog.HoldsImportedGames()) QVERIFY(notified.wait(RunEnds));
                Button(dialog, "stopImport")->click();
                QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
                // The games the run took, each the pipe's game, written out for the import
                // into the book.
                const int taken = RootWhiteWins(dialog.WorkingTree());
                QVERIFY2(taken > 0, c.name);
                games = Write(scratch, QStringLiteral("taken.pgn"),
                              EndlessGames::Game().repeated(taken));
                minGameDepth = 40;
            } else {
                games = Write(scratch, QStringLiteral("games.pgn"),
                              QByteArray(GamesIntoTheMixedBook) + EndlessGames::Game());
                ImportAndWait(dialog, games, "0");
                c.edit(shell.doc);
            }
            MoveTree edited;
            edited.Copy(shell.doc.Tree());
            const QByteArray before = SavedBytes(edited, scratch.File(QStringLiteral("b.book")));
            const QByteArray expected = SavedBytes(ImportedInto(edited, games, minGameDepth),
                                                   scratch.File(QStringLiteral("e.book")));
            QVERIFY2(expected != before, c.name);

            Button(dialog, "ok")->click();
            const QString saved = scratch.File(QStringLiteral("saved.book"));
            QVERIFY(shell.doc.OnSaveDocument(saved));
            QVERIFY2(ReadAll(saved) == expected, c.name);
            QCOMPARE(shell.doc.UndoStack().undoText(), QStringLiteral("Import PGN"));
            shell.doc.UndoStack().undo();
            QVERIFY2(SavedBytes(shell.doc.Tree(), scratch.File(QStringLiteral("u.book"))) ==
                         before,
                     c.name);
            shell.doc.UndoStack().redo();
            QVERIFY2(SavedBytes(shell.doc.Tree(), scratch.File(QStringLiteral("r.book"))) ==
                         expected,
                     c.name);
        }
    }

    // What OK adds is what importing the games into the book gives, byte for byte, for books
    // of every make: imported lines that transpose and repeat positions, lines added by hand,
    // manual weights, a move deleted (nodes renumbered); games that run through all of that,
    // leave it and go beyond the load depth.
    void OkAddsTheGamesAsImportingThemIntoTheBookWould()
    {
        struct Case {
            const char* name;
            std::uint32_t seed;
            int narrow; // few choices a move: transpositions and repetitions
        };
        const Case cases[] = {
            {"two choices a move, many transpositions", 3, 2},
            {"three choices a move", 5, 3},
            {"any move, few shared positions", 9, 0},
        };
        for (const Case& c : cases) {
            Scratch scratch;
            RandomLines lines(c.seed, c.narrow);
            MoveTree book;
            Import(book, RandomGames(lines, 40).toStdString());
            String error;
            for (int i = 0; i < 8; ++i) {
                std::vector<std::string> sans;
                Position position;
                for (int move : lines.Line(3 + (i * 5) % 24)) {
                    sans.push_back(SanText(position, move));
                    position.DoMove(move);
                }
                QVERIFY2(AddSanLine(book, sans, 10 + i, error), error.c_str());
            }
            for (int n = 1; n < book.NodeCount(); n += 9)
                book.Node(n).manualWeight = n % 13 - 6;
            const SearchPath deleted{3, 0, book.FirstChild(0), book.FirstChild(book.FirstChild(0))};
            QVERIFY2(book.DeleteMove(deleted) > 0, c.name);
            const QString bookFile = scratch.File(QStringLiteral("random.book"));
            (void)SavedBytes(book, bookFile);
            const QString games =
                Write(scratch, QStringLiteral("games.pgn"), RandomGames(lines, 60));
            const QByteArray expected = SavedBytes(ImportedInto(book, games, 0),
                                                   scratch.File(QStringLiteral("e.book")));

            Shell shell;
            QVERIFY(shell.frame.OpenFile(bookFile));
            ProcessPGN& dialog = shell.Import();
            ImportAndWait(dialog, games, "0");
            QVERIFY2(Counters(dialog) == (QList<int>{60, 60, 0, 0}), c.name);
            Button(dialog, "ok")->click();
            QVERIFY2(SavedBytes(shell.doc.Tree(), scratch.File(QStringLiteral("s.book"))) ==
                         expected,
                     c.name);
        }
    }

    void ImportCommandWhileIdleDiscardsGamesNotTakenOver()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("games.pgn"), Games(10));
        ProcessPGN& dialog = shell.Import();
        ImportAndWait(dialog, file);
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 10);
        QCOMPARE(&shell.Import(), &dialog);
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), 0);
        QCOMPARE(dialog.WorkingTree()->NodeCount(), 1);
        Button(dialog, "ok")->click();
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
    }

    void StopInTheMiddleThenOkTakesExactlyTheGamesCounted()
    {
        Scratch scratch;
        Shell shell;
        EndlessGames games(scratch);
        ProcessPGN& dialog = shell.Import();
        QStringList states;
        // Stop Import as soon as the first progress arrives, from inside its handling.
        connect(&dialog, &ProcessPGN::ImportNotified, this, [&](int message) {
            if (message != ImportProgress || dialog.ImportState() != ProcessPGN::State::Importing)
                return;
            Button(dialog, "stopImport")->click();
            states << Buttons(dialog);
        });
        Edit(dialog, "fileList")->setText(games.Path());
        Button(dialog, "import")->click();
        states << Buttons(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        states << Buttons(dialog);
        QCOMPARE(states, (QStringList{"Importing -+-", "Stopped +--", "Ready +-+"}));
        const QList<int> counters = Counters(dialog);
        QVERIFY2(counters[0] >= 10, qPrintable(QString::number(counters[0])));
        QCOMPARE(counters[1], counters[0]);
        QCOMPARE(RootWhiteWins(dialog.WorkingTree()), counters[0]);
        QVERIFY(Control<QProgressBar>(dialog, "progress")->value() <
                Control<QProgressBar>(dialog, "progress")->maximum());
        Button(dialog, "ok")->click();
        QCOMPARE(shell.doc.Tree().Node(0).whiteWins, counters[0]);
    }

    void NotificationsOfAnEndedOrCancelledRunAreDropped()
    {
        Scratch scratch;
        Shell shell;
        const QString big = Write(scratch, QStringLiteral("big.pgn"), Games(5000));
        const QString small = Write(scratch, QStringLiteral("small.pgn"), Games(30, {7}));
        ProcessPGN& dialog = shell.Import();
        QList<int> messages;
        connect(&dialog, &ProcessPGN::ImportNotified, this, [&](int m) { messages << m; });

        // Cancel with the run's notifications still queued, and the import command at once:
        // none of them is handled, though there is a working tree again.
        Edit(dialog, "fileList")->setText(big);
        Button(dialog, "import")->click();
        Button(dialog, "cancel")->click();
        QCOMPARE(Buttons(dialog), QStringLiteral("Hidden +-+"));
        shell.Import();
        QCoreApplication::processEvents();
        QCOMPARE(messages, QList<int>());
        QCOMPARE(Buttons(dialog), QStringLiteral("Ready +-+"));

        // Stop, then Import again at once: the first run's end must not end the second.
        Button(dialog, "import")->click();
        Button(dialog, "stopImport")->click();
        Edit(dialog, "fileList")->setText(small);
        Edit(dialog, "minGameDepth")->setText(QStringLiteral("0"));
        Button(dialog, "import")->click();
        QCOMPARE(Buttons(dialog), QStringLiteral("Importing -+-"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(messages.count(ImportFinished), 1);
        QCOMPARE(messages.count(ImportError), 1);
        QCOMPARE(Counters(dialog), (QList<int>{30, 29, 0, 1}));
        QVERIFY(InfoText(dialog).contains(QStringLiteral("Event: \"7\"")));
    }

    void DamagedOrUnreadableInputIsReportedAndTheGamesBeforeStay()
    {
        Scratch scratch;
        const QString good = Write(scratch, QStringLiteral("good.pgn"), Games(4));
        const QByteArray five = Games(5);
        const QString cut =
            Write(scratch, QStringLiteral("cut.pgn.gz"), CutGzip(five, Games(3).size()));
        const QString missing =
            QFileInfo(scratch.File(QStringLiteral("none.pgn"))).absoluteFilePath();
        const QString folder = QFileInfo(scratch.File(QString())).absoluteFilePath();
        struct Case {
            const char* name;
            QString list;
            int games;
            QString reason; // the first line of the one report
        };
        // clang-format off
        const Case cases[] = {
            {"a compressed file that ends too early", good + ";" + cut,     7, "Damaged compressed file: "},
            {"a file that cannot be read",            good + ";" + folder,  4, "Failed to read file: Is a directory"},
            {"a file that cannot be opened",          good + ";" + missing, 4, "Failed to open file: No such file or directory"},
        };
        // clang-format on
        for (const Case& c : cases) {
            Shell shell;
            ProcessPGN& dialog = shell.Import();
            // Regression: such a run ended with only a line among the reports. At its end a
            // box names the file and the reason, and the line below the counters says so.
            QString told;
            auto reported = WhenModal([&](QWidget* box) {
                told = MessageText(box);
                PressButton(box);
            });
            ImportAndWait(dialog, c.list);
            QVERIFY2(*reported, c.name);
            const QString problem =
                QStringLiteral("\"%1\": %2").arg(c.list.section(QLatin1Char(';'), 1), c.reason);
            QVERIFY2(
                told.startsWith(QStringLiteral("Not all of the input could be read:\n") + problem),
                qPrintable(told));
            QVERIFY2(told.endsWith(
                         QStringLiteral("The games read before are kept; OK takes them over.")),
                     qPrintable(told));
            QVERIFY2(Control<QLabel>(dialog, "pace")
                         ->text()
                         .contains(QStringLiteral("Input read in part: ") + problem),
                     qPrintable(Control<QLabel>(dialog, "pace")->text()));
            QVERIFY2(Counters(dialog) == (QList<int>{c.games, c.games, 0, 0}), c.name);
            const QString text = InfoText(dialog);
            QVERIFY2(text.startsWith(c.reason), qPrintable(QLatin1String(c.name) + ": " + text));
            QCOMPARE(text.count(QStringLiteral("Filename: ")), 1);
            QVERIFY2(RootWhiteWins(dialog.WorkingTree()) == c.games, c.name);
            Button(dialog, "ok")->click(); // the user takes what was read
            QVERIFY2(shell.doc.Tree().Node(0).whiteWins == c.games, c.name);
        }
    }

    void RefusedNumbersAreReportedAndTheRunTakesTheValuesReadBefore()
    {
        Scratch scratch;
        Shell shell;
        const QString file =
            Write(scratch, QStringLiteral("games.pgn"), Games(10, {}, "Other player"));
        struct Case {
            const char* name;
            const char* loadDepth;
            const char* minDepth;
            const char* message;
            int engineGames; // the games counted as the engine's: the engine name was read
            int lineNodes;   // nodes of the line below the root
        };
        // Reading stops at the refused field: the load depth comes before the engine name,
        // the minimum depth after both.
        // clang-format off
        const Case cases[] = {
            {"load depth not a number",    "4x", "40",   "Please enter an integer.",                    0,  41},
            {"minimum depth out of range", "2",  "1001", "Please enter an integer between 0 and 1000.", 10, 3},
        };
        // clang-format on
        for (const Case& c : cases) {
            ProcessPGN& dialog = shell.Import();
            Edit(dialog, "fileList")->setText(file);
            Edit(dialog, "loadDepth")->setText(QString::fromLatin1(c.loadDepth));
            Edit(dialog, "minGameDepth")->setText(QString::fromLatin1(c.minDepth));
            Edit(dialog, "engineName")->setText(QStringLiteral("Other"));
            QString seen;
            auto reported = WhenModal([&](QWidget* box) {
                seen = MessageText(box);
                PressButton(box);
            });
            Button(dialog, "import")->click();
            QVERIFY2(*reported, c.name);
            QCOMPARE(seen, QString::fromLatin1(c.message));
            QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
            const MoveTree* tree = dialog.WorkingTree();
            QVERIFY2(tree->Node(0).engineWinsAsWhite == c.engineGames, c.name);
            QVERIFY2(tree->NodeCount() - 1 == c.lineNodes, c.name);
            // The fields show the values the run took.
            QCOMPARE(Edit(dialog, "minGameDepth")->text(), QStringLiteral("40"));
            Button(dialog, "cancel")->click();
            Edit(dialog, "loadDepth")->setText(QStringLiteral("40"));
            Edit(dialog, "engineName")->setText(QStringLiteral("Quarn"));
        }
    }

    // The more filters' fields reach the run as the same settings given to the model: the
    // counters are the hand-counted ones, and the tree is the one the model makes.
    void MoreFiltersReachTheRun()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("filters.pgn"), FilterGames);
        using Texts = QList<QPair<const char*, const char*>>;
        struct Case {
            const char* name;
            Texts texts;               // edits and their texts
            QList<const char*> checks; // check boxes to check
            void (*same)(ImportSettings&);
            int filtered;
            int undated;
        };
        const Case cases[] = {
            {"none", {}, {}, [](ImportSettings&) {}, 0, 0},
            {"minimum Elo", {{"minElo", "2450"}}, {}, [](ImportSettings& s) { s.minElo = 2450; },
             3, 0},
            {"minimum Elo, unrated kept", {{"minElo", "2450"}}, {"keepUnrated"},
             [](ImportSettings& s) {
                 s.minElo = 2450;
                 s.keepUnrated = true;
             },
             2, 0},
            {"maximum and average Elo", {{"maxElo", "2550"}, {"minAverageElo", "2400"}}, {},
             [](ImportSettings& s) {
                 s.maxElo = 2550;
                 s.minAverageElo = 2400;
             },
             2, 0},
            {"dates", {{"fromDate", "2019"}, {"toDate", "2020.12"}}, {},
             [](ImportSettings& s) {
                 s.from = {2019, 0, 0};
                 s.to = {2020, 12, 0};
             },
             2, 1},
            {"time controls", {}, {"blitz", "correspondence"},
             [](ImportSettings& s) {
                 s.timeControls =
                     TimeClassBit(TimeClass::Blitz) | TimeClassBit(TimeClass::Correspondence);
             },
             3, 0},
            {"time controls, unknown kept", {}, {"classical", "keepUnknownTimeControl"},
             [](ImportSettings& s) {
                 s.timeControls = TimeClassBit(TimeClass::Classical);
                 s.keepUnknownTimeControl = true;
             },
             2, 0},
            {"event and site", {{"event", "open"}, {"site", "LICHESS"}}, {},
             [](ImportSettings& s) {
                 s.event = "open";
                 s.site = "LICHESS";
             },
             4, 0},
            {"decisive games, no duplicates", {}, {"decisive", "noDuplicates"},
             [](ImportSettings& s) {
                 s.decisive = true;
                 s.noDuplicates = true;
             },
             2, 0},
        };
        for (const Case& c : cases) {
            ProcessPGN& dialog = shell.Import();
            for (const auto& [name, text] : c.texts)
                Edit(dialog, name)->setText(QString::fromLatin1(text));
            for (const char* name : c.checks) Control<QCheckBox>(dialog, name)->setChecked(true);
            ImportAndWait(dialog, file, "0");
            QVERIFY2(Counters(dialog) == (QList<int>{5, 5, 0, 0}), c.name);
            QVERIFY2(Edit(dialog, "filtered")->text().toInt() == c.filtered, c.name);

            ImportSettings settings;
            settings.files = {FileNameOf(file)};
            settings.minGameDepth = 0;
            c.same(settings);
            PGNFilter model;
            ApplyImportSettings(model, settings);
            model.Run();
            QVERIFY2(CountsOf(model).filtered == c.filtered, c.name);
            QVERIFY2(CountsOf(model).undated == c.undated, c.name);
            const MoveTree* tree = dialog.WorkingTree();
            QVERIFY2(tree->NodeCount() == model.tree.NodeCount(), c.name);
            const MoveNode& root = tree->Node(0);
            const MoveNode& modelRoot = model.tree.Node(0);
            QVERIFY2(root.whiteWins == modelRoot.whiteWins && root.draws == modelRoot.draws &&
                         root.blackWins == modelRoot.blackWins,
                     c.name);

            Button(dialog, "cancel")->click();
            // Back to the filters off: the rating fields hold numbers.
            for (const auto& [name, text] : c.texts)
                Edit(dialog, name)->setText(QString::fromLatin1(
                    std::strstr(name, "Elo") ? "0" : ""));
            for (const char* name : c.checks) Control<QCheckBox>(dialog, name)->setChecked(false);
        }
    }

    // A date the filter cannot read is refused as a bad number is, and the reading stops there;
    // a date it reads is shown again as it reads it.
    void DatesAreReadAsTheCommandLineReadsThem()
    {
        Scratch scratch;
        Shell shell;
        const QString file = Write(scratch, QStringLiteral("filters.pgn"), FilterGames);
        ProcessPGN& dialog = shell.Import();
        Edit(dialog, "fromDate")->setText(QStringLiteral("2019.13"));
        Edit(dialog, "toDate")->setText(QStringLiteral("2020.6"));
        Edit(dialog, "event")->setText(QStringLiteral("Open"));
        QString seen;
        auto reported = WhenModal([&](QWidget* box) {
            seen = MessageText(box);
            PressButton(box);
        });
        ImportAndWait(dialog, file, "0");
        QVERIFY(*reported);
        QCOMPARE(seen, QStringLiteral("Please enter a date as YYYY, YYYY.MM or YYYY.MM.DD."));
        // Nothing after the refused date was read: no filter at all.
        QCOMPARE(Edit(dialog, "filtered")->text(), QStringLiteral("0"));
        QCOMPARE(Edit(dialog, "fromDate")->text(), QString());
        QCOMPARE(Edit(dialog, "event")->text(), QString());
        Button(dialog, "cancel")->click();

        ProcessPGN& again = shell.Import();
        Edit(again, "fromDate")->setText(QStringLiteral("2019"));
        Edit(again, "toDate")->setText(QStringLiteral("2020.6"));
        ImportAndWait(again, file, "0");
        QCOMPARE(Edit(again, "toDate")->text(), QStringLiteral("2020.06"));
        QCOMPARE(Edit(again, "filtered")->text(), QStringLiteral("2"));
    }

    void FileDialogAndDropsFillTheFileList()
    {
        Scratch scratch;
        Shell shell;
        const QString a = Write(scratch, QStringLiteral("a.pgn"), Games(1));
        const QString b = Write(scratch, QStringLiteral("b.PGN.xz"), Games(1));
        const QString text = Write(scratch, QStringLiteral("notes.txt"), "x");
        ProcessPGN& dialog = shell.Import();

        QStringList filters;
        auto chosen = ChooseInFileDialog(a, [&](QFileDialog* files) {
            filters = files->nameFilters();
            QCOMPARE(files->fileMode(), QFileDialog::ExistingFiles);
            QCOMPARE(files->defaultSuffix(), QStringLiteral("pgn"));
        });
        Button(dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(filters,
                 (QStringList{"PGN Files (*.pgn)",
                              "Compressed PGN Files (*.pgn.gz *.pgn.bz2 *.pgn.xz *.pgn.zst)",
                              "All Files (*)"}));
        QCOMPARE(Edit(dialog, "fileList")->text(), a);

        // Several files are joined by ";" in the order chosen; more than 32767 characters of
        // names are refused, and the list stays as it was.
        // Chooses names in the file dialog; with message, the text of the box that follows
        // goes there.
        auto answered = std::make_shared<bool>(false);
        const auto choose = [&](const QStringList& names, QString* message = nullptr) {
            return WhenModal([=](QWidget* w) {
                auto* files = qobject_cast<QFileDialog*>(w);
                QVERIFY(files);
                files->setDirectory(QFileInfo(names.first()).absolutePath());
                QStringList quoted;
                for (const QString& n : names)
                    quoted << QLatin1Char('"') + QFileInfo(n).fileName() + QLatin1Char('"');
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(quoted.join(QLatin1Char(' ')));
                if (message) {
                    (void)WhenModal([=](QWidget* messageBox) {
                        *message = MessageText(messageBox);
                        *answered = true;
                        PressButton(messageBox);
                    });
                }
                QMetaObject::invokeMethod(files, "accept");
            });
        };
        chosen = choose({b, a});
        Button(dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(Edit(dialog, "fileList")->text(), b + ";" + a);
        QStringList many;
        for (int i = 0; many.join(QLatin1Char(';')).size() <= ProcessPGN::MaxFileListLength; ++i)
            many << Write(scratch, QString(200, QLatin1Char('m')) + QString::number(i) + ".pgn",
                          "");
        QString seen;
        chosen = choose(many, &seen);
        Button(dialog, "browse")->click();
        QVERIFY(*chosen);
        QVERIFY(*answered);
        QCOMPARE(seen, QStringLiteral("Too many files selected"));
        QCOMPARE(Edit(dialog, "fileList")->text(), b + ";" + a);
        many.removeLast(); // one file fewer fits
        chosen = choose(many);
        Button(dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(Edit(dialog, "fileList")->text(), many.join(QLatin1Char(';')));
        Edit(dialog, "fileList")->setText(a);

        // Dropped PGN files are added to the list; other files are not taken.
        const auto drop = [&](const QList<QUrl>& urls) { return DropFiles(&dialog, urls); };
        QVERIFY(!drop({QUrl::fromLocalFile(text)}));
        QCOMPARE(Edit(dialog, "fileList")->text(), a);
        QVERIFY(drop({QUrl::fromLocalFile(text), QUrl::fromLocalFile(b)}));
        QCOMPARE(Edit(dialog, "fileList")->text(), a + ";" + b);

        // A list longer than 32767 characters is refused, and the list stays as it was.
        QList<QUrl> longList;
        const QString longName = QString(200, QLatin1Char('n')) + QStringLiteral(".pgn");
        while (longList.size() * (scratch.File(longName).size() + 1) <=
               ProcessPGN::MaxFileListLength)
            longList << QUrl::fromLocalFile(QFileInfo(scratch.File(longName)).absoluteFilePath());
        auto refused = WhenModal([&](QWidget* box) {
            seen = MessageText(box);
            PressButton(box);
        });
        QVERIFY(drop(longList));
        QVERIFY(*refused);
        QCOMPARE(seen, QStringLiteral("Too many files selected"));
        QCOMPARE(Edit(dialog, "fileList")->text(), a + ";" + b);

        // Both files go in, the compressed one read by its content.
        // Both files go in; b is plain text, whatever its name says, and read as such.
        Edit(dialog, "minGameDepth")->setText(QStringLiteral("0"));
        Button(dialog, "import")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(Counters(dialog), (QList<int>{2, 2, 0, 0}));
    }

    void ClosingTheApplicationStopsTheImportFirst()
    {
        Scratch scratch;
        EndlessGames games(scratch);
        Shell shell;
        ProcessPGN& dialog = shell.Import();
        Edit(dialog, "fileList")->setText(games.Path());
        Button(dialog, "import")->click();
        // Until the run has read a game there is nothing to ask about; the games keep coming,
        // and with them the run's notifications.
        QSignalSpy notified(&dialog, &ProcessPGN::ImportNotified);
        while (!dialog.HoldsImportedGames()) QVERIFY(notified.wait(RunEnds));
        QCOMPARE(dialog.ImportState(), ProcessPGN::State::Importing);
        QString asked;
        auto answered = WhenModal([&](QWidget* box) {
            asked = MessageText(box);
            PressButton(box, QStringLiteral("No"));
        });
        QVERIFY(shell.frame.close());
        QVERIFY(*answered);
        QCOMPARE(asked, QStringLiteral("The imported games have not been taken over into the "
                                       "book. Take them over?"));
        QCOMPARE(dialog.ImportState(), ProcessPGN::State::Stopped);
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
        // The document goes with the dialog and its working tree.
        shell.doc.DestroyImportDialog();
        QCOMPARE(shell.doc.ImportDialog(), nullptr);
    }

    // Games imported and not taken over with OK are not lost by closing the application
    // unasked; a dialog holding none lets it close at once.
    void ClosingTheApplicationOffersTheImportedGames()
    {
        Scratch scratch;
        const QString file = Write(scratch, QStringLiteral("three.pgn"), Games(3));
        Shell shell;
        ProcessPGN& dialog = shell.Import();
        Edit(dialog, "fileList")->setText(file);

        // Every game skipped as too short: the working tree holds no game, nothing to ask.
        Edit(dialog, "minGameDepth")->setText(QStringLiteral("100"));
        Button(dialog, "import")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(Counters(dialog), (QList<int>{3, 3, 3, 0}));
        QVERIFY(!dialog.HoldsImportedGames());

        Edit(dialog, "minGameDepth")->setText(QStringLiteral("0"));
        Button(dialog, "import")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QVERIFY(dialog.HoldsImportedGames());

        // Cancel keeps the application open and the games where they are.
        auto cancelled =
            WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Cancel")); });
        QVERIFY(!shell.frame.close());
        QVERIFY(*cancelled);
        QCOMPARE(dialog.ImportState(), ProcessPGN::State::Ready);
        QVERIFY(shell.frame.isVisible());
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);

        // A further run does not hide them while it goes, before it has read a game and when
        // it adds none (every game skipped), nor once it has been stopped.
        {
            EndlessGames endless(scratch, true);
            Edit(dialog, "fileList")->setText(endless.Path());
            Edit(dialog, "minGameDepth")->setText(QStringLiteral("1000"));
            Button(dialog, "import")->click();
            QVERIFY(dialog.HoldsImportedGames());
            endless.Release(); // the stop waits for the run's reader, which waits for text
            QVERIFY(dialog.HoldsImportedGames());
            Button(dialog, "stopImport")->click();
            QVERIFY(dialog.HoldsImportedGames());
            QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        }

        // Yes takes them over as OK does; then the book is modified and the save question
        // follows.
        QString second;
        auto taken = WhenModal([&](QWidget* box) {
            PressButton(box, QStringLiteral("Yes"));
            WhenModal([&](QWidget* next) {
                second = MessageText(next);
                PressButton(next, QStringLiteral("Cancel"));
            });
        });
        QVERIFY(!shell.frame.close());
        QVERIFY(*taken);
        QCOMPARE(second, QStringLiteral("Save changes to Untitled?"));
        QCOMPARE(shell.doc.Tree().Node(0).whiteWins, 3);
        QVERIFY(shell.doc.IsModified());
        QCOMPARE(dialog.ImportState(), ProcessPGN::State::Hidden);
        QVERIFY(!dialog.HoldsImportedGames());
        QVERIFY(!dialog.isVisible());

        // Games counted by earlier runs of the dialog are no longer in its working tree once
        // the import command has started a new one: a run into it that has read no game yet
        // holds nothing to ask about.
        QCOMPARE(&shell.Import(), &dialog);
        Edit(dialog, "fileList")->setText(file);
        Button(dialog, "import")->click(); // three games skipped, counted all the same
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QCOMPARE(&shell.Import(), &dialog);
        EndlessGames endless(scratch, true);
        Edit(dialog, "fileList")->setText(endless.Path());
        Button(dialog, "import")->click();
        QVERIFY(!dialog.HoldsImportedGames());
        endless.Release();
        Button(dialog, "stopImport")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, RunEnds);
        QVERIFY(!dialog.HoldsImportedGames());
    }
};
QB_APP_TEST(ImportDialogTest);

#include "ImportDialogTest.moc"
