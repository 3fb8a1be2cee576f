// "Processing PGN": the run of the import and the player scan on their threads, what the
// worker reports and how far the run has come; and the working tree, from empty to its
// hand-over.

#include "app/ProcessPGN.h"

#include <cmath>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "app/AppMessages.h"
#include "app/QtText.h"
#include "core/CThread.h"
#include "pgn/ImportQueue.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNReader.h"

// How often the progress line and the bar move, and the counters and reports at the most:
// often enough to watch, rarely enough that a run of millions of games spends its time in
// the games and not in the display.
constexpr int TickMilliseconds = 200;
constexpr int ShowAtMostEveryMilliseconds = 100;

// The dialog's end of the worker's notifications: each is queued to the dialog's thread with
// the number of the run that sent it. Post never waits.
class ProcessPGN::RunQueue final : public IImportQueue {
public:
    RunQueue(ProcessPGN* dialog, int run) : m_dialog(dialog), m_run(run) {}

    bool Post(ImportNotification&& n) override
    {
        ProcessPGN* dialog = m_dialog;
        const int run = m_run;
        // A queued call to a live object is always accepted; the dialog outlives every run
        // (it waits for the worker before it goes). Should the dialog be gone after all, Qt
        // drops the call and the report is freed with it.
        return QMetaObject::invokeMethod(
            dialog,
            [dialog, run, note = std::move(n)]() mutable { dialog->Deliver(run, std::move(note)); },
            Qt::QueuedConnection);
    }

private:
    ProcessPGN* m_dialog;
    int m_run;
};

// The player scan on a thread of its own, so that the window repaints and tells how far the
// scan has come; the dialog takes no input meanwhile.
class ProcessPGN::PlayerScan final : public CThread {
public:
    PlayerScan(ProcessPGN* dialog, int number) : m_dialog(dialog), m_number(number)
    {
        // Stop ends a wait on a pipe too.
        reader.scanner.cancel = &reader.stop;
    }
    // The owner's thread: asks the scan to end after its current game and waits for it.
    ~PlayerScan() override { Stop(); }
    void Stop() override
    {
        reader.stop.store(true, std::memory_order_release);
        CThread::Stop();
    }
    void Run() override
    {
        // Opened here, on the scan's thread: the window's thread never waits on a file.
        reader.OpenFiles(fileList);
        reader.Parse(); // error reports of a scan are discarded
        ProcessPGN* dialog = m_dialog;
        const int number = m_number;
        QMetaObject::invokeMethod(
            dialog, [dialog, number] { dialog->EndScan(number); }, Qt::QueuedConnection);
    }

    PGNReader reader;
    std::vector<String> fileList; // what the scan reads, opened by Run
    std::int64_t totalBytes = 0;
    QElapsedTimer clock;

private:
    ProcessPGN* m_dialog;
    int m_number;
};

namespace {
// The games the filter has added to a tree so far: read, not refused, skipped or filtered.
std::int32_t GamesAdded(const PGNFilter& filter)
{
    const ImportCounts counts = CountsOf(filter);
    return counts.successful - counts.skipped - counts.filtered;
}

// Every result counted at the root: a game that reaches the tree adds to one of them.
std::int64_t RootResults(const MoveTree& tree)
{
    const MoveNode& root = tree.Node(0);
    return std::int64_t{root.whiteWins} + root.draws + root.blackWins + root.engineWinsAsWhite +
           root.engineWinsAsBlack + root.engineDrawsAsWhite + root.engineDrawsAsBlack +
           root.engineLossesAsWhite + root.engineLossesAsBlack;
}
} // namespace

ProcessPGN::ProcessPGN(TakeOverTree takeOver, QWidget* parent)
    : QDialog(parent), m_takeOver(std::move(takeOver))
{
    setWindowTitle(QStringLiteral("Processing PGN"));
    setModal(false);
    setAcceptDrops(true);
    m_form.Build(this);
    ConnectControls();
    m_lastShown.start();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(TickMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, &ProcessPGN::OnTick);
}

ProcessPGN::~ProcessPGN()
{
    // Neither worker may outlive what it reports to: the scan and the run are ended and
    // waited for before any member goes.
    CancelScan();
    if (m_filter) m_filter->Stop();
}

// The scan

void ProcessPGN::OnScan()
{
    if (m_scan) return;
    // The names typed into the file list are scanned too, not only those of the last read.
    m_fileList = m_form.fileEdit->text();
    m_form.found->clear();
    m_form.chosen->clear();
    const std::vector<String> list = SplitFileList(FileNameOf(m_fileList));
    m_scan = std::make_unique<PlayerScan>(this, ++m_scanNumber);
    m_scan->fileList = list;
    m_scan->totalBytes = FileListBytes(list);
    m_scan->clock.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_form.scanLine->setText(QStringLiteral("Scanning for players"));
    m_form.scanLine->show();
    UpdateControls();
    m_ticker->start();
    if (!m_scan->Start(0)) {
        // No thread to be had: the scan runs here, and the window waits for it.
        m_scan->reader.OpenFiles(list);
        m_scan->reader.Parse();
        EndScan(m_scanNumber);
    }
}

void ProcessPGN::EndScan(int scan)
{
    if (!m_scan || scan != m_scanNumber) return; // a scan that was cancelled
    m_scan->Stop();                              // the scan has ended; its thread is waited for
    std::vector<QByteArray> names;
    names.reserve(m_scan->reader.list.size());
    for (const String& name : m_scan->reader.list) names.emplace_back(name.c_str());
    ShowFoundPlayers(std::move(names));
    CancelScan();
    emit ScanFinished();
}

void ProcessPGN::CancelScan()
{
    if (!m_scan) return;
    m_scan.reset(); // stops the scan and waits for its thread
    ++m_scanNumber;
    QApplication::restoreOverrideCursor();
    m_form.scanLine->hide();
    if (m_state != State::Importing) m_ticker->stop();
    UpdateControls();
}

// The run

const MoveTree* ProcessPGN::WorkingTree() const
{
    return m_filter ? &m_filter->tree : nullptr;
}

void ProcessPGN::Restart()
{
    if (m_state == State::Importing) return; // a run is going: only shown
    if (!m_filter) m_filter = std::make_unique<PGNFilter>();
    m_filter->Stop(); // the worker of a stopped run has ended; nothing to wait for
    // What the last run still has on its way belongs to a tree that is being replaced.
    ++m_run;
    m_filter->tree = MoveTree();
    SetState(State::Ready);
}

bool ProcessPGN::HoldsImportedGames() const
{
    if (!m_filter || m_state == State::Hidden) return false;
    // While a run is going its tree is the worker's: what the runs before it left was
    // looked at when it started, and the counters (which go on from run to run) tell
    // whether it has added a game since.
    if (m_state == State::Importing)
        return m_heldBeforeRun || GamesAdded(*m_filter) > m_addedBeforeRun;
    // Every game that reaches the tree counts at its root.
    return RootResults(m_filter->tree) != 0;
}

void ProcessPGN::TakeOverImportedGames()
{
    CancelScan();
    OnStopImport(); // waits for the worker; its end, still on its way, is dropped below
    if (!m_filter || m_state == State::Hidden) return;
    TakeOver();
    hide();
}

void ProcessPGN::Discard()
{
    CancelScan();
    if (m_filter) {
        m_form.stop->setEnabled(false);
        DropRun(); // stops the run and waits for it
    }
    SetState(State::Hidden);
}

void ProcessPGN::OnImport()
{
    if (m_state == State::Importing || m_scan) return;
    // From here on, whatever a stopped run still has on its way is dropped.
    ++m_run;
    m_form.import->setEnabled(false);
    (void)ReadFields(); // a refused number has been reported; the run takes the values read
    m_form.information->clear();
    m_pendingReports.clear();
    ShowFields();
    if (!m_filter) m_filter = std::make_unique<PGNFilter>();
    m_form.ok->setEnabled(false);
    m_heldBeforeRun = HoldsImportedGames();
    m_addedBeforeRun = GamesAdded(*m_filter);

    // The fields as read, with the files of the file list and the chosen players.
    ImportSettings settings = m_settings;
    settings.files = SplitFileList(FileNameOf(m_fileList));
    settings.players = ChosenPlayers();
    // This thread never waits on a file: the run opens its files itself.
    settings.openInRun = true;

    // The last run's worker has ended (its end was delivered, or Stop waited for it), so
    // nothing posts to the old queue any more.
    m_queue = std::make_unique<RunQueue>(this, m_run);
    m_filter->window = m_queue.get();
    ApplyImportSettings(*m_filter, settings);
    m_totalBytes = FileListBytes(settings.files);
    m_form.progress->setValue(0);
    m_form.paceLine->clear();
    m_runClock.start();
    m_runSeconds = 0;
    if (!m_filter->Start(0)) {
        SetState(State::Ready);
        ShowMessage(this, QStringLiteral("The import could not be started."));
        return;
    }
    SetState(State::Importing);
    ShowCounters();
    m_ticker->start();
}

void ProcessPGN::OnStopImport()
{
    if (!m_filter || m_state != State::Importing) return;
    SetState(State::Stopped);
    m_filter->Stop(); // returns once the worker has finished its game and ended
    m_runSeconds = static_cast<double>(m_runClock.elapsed()) / 1000;
    FlushReports();
    ShowCounters();
    ShowPace();
    if (!m_scan) m_ticker->stop();
    // The run's end is still on its way and moves the dialog on to Ready.
}

void ProcessPGN::StopImport()
{
    OnStopImport();
}

void ProcessPGN::DropRun()
{
    ++m_run;
    if (m_filter) m_filter->Stop();
    m_filter.reset();
    m_queue.reset();
    if (!m_scan) m_ticker->stop();
    SetState(State::Hidden);
}

void ProcessPGN::Deliver(int run, ImportNotification note)
{
    // Only the current run speaks; the report of any other is freed with note.
    if (run != m_run || !m_filter) return;
    switch (note.message) {
    case ImportProgress:
        // The counters are read from the filter; the message only says they moved.
        m_countersDue = true;
        break;
    case ImportError:
        if (note.report) {
            m_pendingReports +=
                Qs(*note.report).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        }
        m_countersDue = true;
        break;
    case ImportFinished:
        m_filter->Stop(); // the worker has posted its last word; its thread is waited for
        if (m_state == State::Importing)
            m_runSeconds = static_cast<double>(m_runClock.elapsed()) / 1000;
        FlushReports();
        ShowCounters();
        ShowPace();
        SetState(State::Ready);
        if (!m_scan) m_ticker->stop();
        TellIncompleteInput();
        break;
    default:
        break;
    }
    if (m_countersDue && m_lastShown.elapsed() >= ShowAtMostEveryMilliseconds) {
        FlushReports();
        ShowCounters();
    }
    emit ImportNotified(note.message);
}

void ProcessPGN::FlushReports()
{
    if (m_pendingReports.isEmpty()) return;
    QScrollBar* bar = m_form.information->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(m_form.information->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_pendingReports);
    m_pendingReports.clear();
    // Who reads the newest reports keeps seeing them; who scrolled back stays where he is.
    if (atEnd) bar->setValue(bar->maximum());
}

void ProcessPGN::TellIncompleteInput()
{
    if (!m_filter || m_filter->InputProblems().empty()) return;
    // A run that fell short of its input is no whole import: said where the counters stand,
    // and once in a box, naming each file and what kept it from being read. The games read
    // until then stay in the working tree, which OK still takes over.
    QStringList problems;
    for (const InputProblem& problem : m_filter->InputProblems())
        problems << Qs(InputProblemText(problem));
    m_form.paceLine->setText(m_form.paceLine->text() +
                             QStringLiteral("\nInput read in part: ") + problems.first());
    ShowMessage(this, QStringLiteral("Not all of the input could be read:\n%1\nThe games read "
                                     "before are kept; OK takes them over.")
                          .arg(problems.join(QLatin1Char('\n'))));
}

void ProcessPGN::ShowPace()
{
    if (!m_filter) return;
    const double seconds = m_state == State::Importing
                               ? static_cast<double>(m_runClock.elapsed()) / 1000
                               : m_runSeconds;
    const ImportPace pace =
        EstimatePace(m_filter->BytesRead(), m_totalBytes, CountsOf(*m_filter).games, seconds);
    m_form.progress->setValue(
        static_cast<int>(std::lround(pace.fraction * ProcessPGNForm::ProgressSteps)));
    m_form.paceLine->setText(Qs(PaceText(pace)));
}

void ProcessPGN::OnTick()
{
    if (m_state == State::Importing) {
        ShowPace();
        if (m_countersDue || !m_pendingReports.isEmpty()) {
            FlushReports();
            ShowCounters();
        }
    }
    if (m_scan) {
        const double seconds = static_cast<double>(m_scan->clock.elapsed()) / 1000;
        const PGNReader& reader = m_scan->reader;
        const ImportPace pace =
            EstimatePace(reader.BytesRead(), m_scan->totalBytes, CountsOf(reader).games, seconds);
        m_form.scanLine->setText(QStringLiteral("Scanning for players: %1 games\n%2")
                                     .arg(CountsOf(reader).games)
                                     .arg(Qs(PaceText(pace))));
    }
}

void ProcessPGN::TakeOver()
{
    m_filter->Stop(); // the last run has ended; its thread is waited for
    ++m_run;
    // The book takes the tree; the dialog keeps nothing of it. A tree no game reached
    // changes nothing and makes no step.
    const bool games = HoldsImportedGames();
    MoveTree tree = std::move(m_filter->tree);
    DropRun();
    if (games) m_takeOver(std::move(tree));
}
