#include "app/ProcessPGN.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppMessages.h"
#include "app/DialogFields.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "core/CThread.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNReader.h"

namespace {

// The games the filter has added to a tree so far: read, not refused and not skipped.
std::int32_t GamesAdded(const PGNFilter& filter)
{
    const ImportCounts counts = CountsOf(filter);
    return counts.successful - counts.skipped;
}

// Every result counted at the root: a game that reaches the tree adds to one of them.
std::int64_t RootResults(const MoveTree& tree)
{
    const MoveNode& root = tree.Node(0);
    return std::int64_t{root.whiteWins} + root.draws + root.blackWins + root.engineWinsAsWhite +
           root.engineWinsAsBlack + root.engineDrawsAsWhite + root.engineDrawsAsBlack +
           root.engineLossesAsWhite + root.engineLossesAsBlack;
}

// How often the progress line and the bar move, and the counters and reports at the most:
// often enough to watch, rarely enough that a run of millions of games spends its time in
// the games and not in the display.
constexpr int TickMilliseconds = 200;
constexpr int ShowAtMostEveryMilliseconds = 100;
// The progress bar counts thousandths of the input.
constexpr int ProgressSteps = 1000;

// PGN files hold bytes: UTF-8 mostly, Latin-1 in many older databases. Text that is not
// UTF-8 is shown as Latin-1, so that every byte shows as some letter.
QString Decode(const char* bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes));
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

QString FromModel(const String& text)
{
    return Decode(text.c_str());
}

// The names of the file dialog's filters, also what a dropped file must be called.
const char* const PgnPatterns[] = {"*.pgn", "*.pgn.gz", "*.pgn.bz2", "*.pgn.xz", "*.pgn.zst"};


// The raw bytes of a player name, as the filter compares them; the list shows them decoded.
constexpr int NameRole = Qt::UserRole;

QByteArray NameOf(const QListWidgetItem* item)
{
    return item->data(NameRole).toByteArray();
}

QListWidgetItem* NewNameItem(const QByteArray& name)
{
    auto* item = new QListWidgetItem(Decode(name.constData()));
    item->setData(NameRole, name);
    return item;
}

bool NameBefore(const QByteArray& a, const QByteArray& b)
{
    return PlayerNameBefore(a.constData(), b.constData());
}

} // namespace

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
    PlayerScan(ProcessPGN* dialog, int number) : m_dialog(dialog), m_number(number) {}
    // The owner's thread: asks the scan to end after its current game and waits for it.
    ~PlayerScan() override { Stop(); }
    void Stop() override
    {
        reader.stop.store(true, std::memory_order_release);
        CThread::Stop();
    }
    void Run() override
    {
        reader.Parse(); // error reports of a scan are discarded
        ProcessPGN* dialog = m_dialog;
        const int number = m_number;
        QMetaObject::invokeMethod(
            dialog, [dialog, number] { dialog->EndScan(number); }, Qt::QueuedConnection);
    }

    PGNReader reader;
    std::int64_t totalBytes = 0;
    QElapsedTimer clock;

private:
    ProcessPGN* m_dialog;
    int m_number;
};

ProcessPGN::ProcessPGN(QuarnBibDoc& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    const ImportSettings defaults;
    m_loadDepth = defaults.loadDepth;
    m_gameLimit = defaults.gameLimit;
    m_engineName = FromModel(defaults.engineName);
    m_onlyEngines = defaults.onlyEngineGames;
    m_minGameDepth = defaults.minGameDepth;

    setWindowTitle(QStringLiteral("Processing PGN"));
    setModal(false);
    setAcceptDrops(true);
    BuildControls();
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

void ProcessPGN::BuildControls()
{
    // Controls are made in the order of the dialog's layout, which is also the order in which
    // the keyboard and assistive technology reach them.
    auto* files =
        new QGroupBox(QStringLiteral("Select PGN Files (multi selection is allowed)"), this);
    auto* fileGrid = new QGridLayout(files);
    m_fileEdit = new QLineEdit(files);
    m_fileEdit->setObjectName(QStringLiteral("fileList"));
    m_browse = new QPushButton(QStringLiteral("..."), files);
    m_browse->setObjectName(QStringLiteral("browse"));
    NameControl(m_browse, QStringLiteral("Choose PGN files"));
    m_browse->setAutoDefault(false);
    m_loadDepthEdit = new QLineEdit(files);
    m_loadDepthEdit->setObjectName(QStringLiteral("loadDepth"));
    m_minDepthEdit = new QLineEdit(files);
    m_minDepthEdit->setObjectName(QStringLiteral("minGameDepth"));
    m_gameLimitEdit = new QLineEdit(files);
    m_gameLimitEdit->setObjectName(QStringLiteral("gameLimit"));
    m_engineEdit = new QLineEdit(files);
    m_engineEdit->setObjectName(QStringLiteral("engineName"));
    m_onlyEnginesBox = new QCheckBox(QStringLiteral("Use only engines games"), files);
    m_onlyEnginesBox->setObjectName(QStringLiteral("onlyEngines"));
    fileGrid->addWidget(LabelFor(m_fileEdit, QStringLiteral("Filename"), files), 0, 0);
    fileGrid->addWidget(m_fileEdit, 0, 1, 1, 3);
    fileGrid->addWidget(m_browse, 0, 4);
    fileGrid->addWidget(LabelFor(m_loadDepthEdit, QStringLiteral("Load to depth (HM)"), files), 1,
                        0);
    fileGrid->addWidget(m_loadDepthEdit, 1, 1);
    fileGrid->addWidget(LabelFor(m_minDepthEdit, QStringLiteral("Min game depth (HM):"), files), 1,
                        2);
    fileGrid->addWidget(m_minDepthEdit, 1, 3);
    fileGrid->addWidget(LabelFor(m_gameLimitEdit, QStringLiteral("Load games"), files), 2, 0);
    fileGrid->addWidget(m_gameLimitEdit, 2, 1);
    fileGrid->addWidget(LabelFor(m_engineEdit, QStringLiteral("Engine name"), files), 3, 0);
    fileGrid->addWidget(m_engineEdit, 3, 1);
    fileGrid->addWidget(m_onlyEnginesBox, 3, 2, 1, 2);
    fileGrid->setColumnStretch(1, 1);
    fileGrid->setColumnStretch(3, 1);

    auto* players = new QGroupBox(
        QStringLiteral("Filter Players to load games from (select \"One Side\" or \"Both Sides\" "
                       "to activate the player filter)"),
        this);
    auto* playerRow = new QHBoxLayout(players);
    auto* left = new QVBoxLayout;
    m_scanButton = new QPushButton(QStringLiteral("Scan"), players);
    m_scanButton->setObjectName(QStringLiteral("scan"));
    m_scanButton->setAutoDefault(false);
    auto* foundColumn = new QVBoxLayout;
    m_found = new QListWidget(players);
    m_found->setObjectName(QStringLiteral("found"));
    foundColumn->addWidget(LabelFor(m_found, QStringLiteral("Found players:"), players));
    foundColumn->addWidget(m_found);
    auto* arrows = new QVBoxLayout;
    const auto arrow = [&](const char* text, const char* name, const char* accessible) {
        auto* button = new QPushButton(QString::fromLatin1(text), players);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(QString::fromLatin1(accessible));
        button->setAutoDefault(false);
        button->setMaximumWidth(60);
        return button;
    };
    m_add = arrow(">", "add", "Use the selected player");
    m_remove = arrow("<", "remove", "Drop the selected player");
    m_addAll = arrow(">>", "addAll", "Use all found players");
    m_removeAll = arrow("<<", "removeAll", "Drop all players");
    arrows->addStretch();
    arrows->addWidget(m_add);
    arrows->addWidget(m_remove);
    arrows->addSpacing(12);
    arrows->addWidget(m_addAll);
    arrows->addWidget(m_removeAll);
    arrows->addStretch();
    auto* chosenColumn = new QVBoxLayout;
    m_chosen = new QListWidget(players);
    m_chosen->setObjectName(QStringLiteral("chosen"));
    chosenColumn->addWidget(LabelFor(m_chosen, QStringLiteral("Use games from players:"), players));
    chosenColumn->addWidget(m_chosen);
    for (QListWidget* list : {m_found, m_chosen}) {
        // Scans of large databases find hundreds of thousands of names.
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    auto* filter = new QGroupBox(QStringLiteral("Filter"), players);
    auto* filterColumn = new QVBoxLayout(filter);
    m_loadAll = new QRadioButton(QStringLiteral("Load all"), filter);
    m_loadAll->setObjectName(QStringLiteral("loadAll"));
    m_oneSide = new QRadioButton(QStringLiteral("One Side"), filter);
    m_oneSide->setObjectName(QStringLiteral("oneSide"));
    m_bothSides = new QRadioButton(QStringLiteral("Both Sides"), filter);
    m_bothSides->setObjectName(QStringLiteral("bothSides"));
    filterColumn->addWidget(m_loadAll);
    filterColumn->addWidget(m_oneSide);
    filterColumn->addWidget(m_bothSides);
    m_scanLine = new QLabel(players);
    m_scanLine->setObjectName(QStringLiteral("scanProgress"));
    m_scanLine->setWordWrap(true);
    m_scanLine->hide();
    left->addWidget(m_scanButton);
    left->addWidget(m_scanLine);
    left->addStretch();
    left->addWidget(filter);
    playerRow->addLayout(left);
    playerRow->addLayout(foundColumn, 1);
    playerRow->addLayout(arrows);
    playerRow->addLayout(chosenColumn, 1);

    const QString infoTitle =
        QStringLiteral("Information about loaded games (you cannot edit anything in here)");
    auto* info = new QGroupBox(infoTitle, this);
    auto* infoColumn = new QVBoxLayout(info);
    m_info = new QPlainTextEdit(info);
    m_info->setObjectName(QStringLiteral("information"));
    m_info->setReadOnly(true);
    m_info->setLineWrapMode(QPlainTextEdit::NoWrap);
    NameControl(m_info, infoTitle);
    infoColumn->addWidget(m_info);
    auto* counters = new QHBoxLayout;
    const auto counter = [&](const char* labelText, const char* name) {
        auto* edit = new QLineEdit(info);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::TabFocus);
        counters->addWidget(LabelFor(edit, QString::fromLatin1(labelText), info));
        counters->addWidget(edit, 1);
        return edit;
    };
    m_gamesEdit = counter("Games", "games");
    m_successfulEdit = counter("Successful", "successful");
    m_skippedEdit = counter("Skipped", "skipped");
    m_errorsEdit = counter("Errors", "errors");
    infoColumn->addLayout(counters);
    m_progress = new QProgressBar(info);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(QStringLiteral("Part of the input read"));
    m_progress->setRange(0, ProgressSteps);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_paceLine = new QLabel(info);
    m_paceLine->setObjectName(QStringLiteral("pace"));
    infoColumn->addWidget(m_progress);
    infoColumn->addWidget(m_paceLine);

    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_import = new QPushButton(QStringLiteral("Import"), this);
    m_import->setObjectName(QStringLiteral("import"));
    m_stop = new QPushButton(QStringLiteral("Stop Import"), this);
    m_stop->setObjectName(QStringLiteral("stopImport"));
    for (QPushButton* b : {m_cancel, m_import, m_stop}) b->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_import);
    buttons->addWidget(m_stop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(files);
    layout->addWidget(players);
    layout->addWidget(info, 1);
    layout->addLayout(buttons);
    resize(640, 680);

    connect(m_browse, &QPushButton::clicked, this, &ProcessPGN::OnBrowse);
    connect(m_scanButton, &QPushButton::clicked, this, &ProcessPGN::OnScan);
    connect(m_add, &QPushButton::clicked, this, [this] { MoveSelected(m_found, m_chosen); });
    connect(m_remove, &QPushButton::clicked, this, [this] { MoveSelected(m_chosen, m_found); });
    connect(m_addAll, &QPushButton::clicked, this, [this] { MoveAll(m_found, m_chosen); });
    connect(m_removeAll, &QPushButton::clicked, this, [this] { MoveAll(m_chosen, m_found); });
    connect(m_found, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSelected(m_found, m_chosen); });
    connect(m_chosen, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSelected(m_chosen, m_found); });
    for (QRadioButton* radio : {m_loadAll, m_oneSide, m_bothSides})
        connect(radio, &QRadioButton::clicked, this, &ProcessPGN::UpdateControls);
    connect(m_ok, &QPushButton::clicked, this, &ProcessPGN::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ProcessPGN::reject);
    connect(m_import, &QPushButton::clicked, this, &ProcessPGN::OnImport);
    connect(m_stop, &QPushButton::clicked, this, &ProcessPGN::OnStopImport);
}

// Fields and controls

bool ProcessPGN::ReadFields()
{
    // The counters and the information text are the dialog's own output and cannot be
    // typed into: reading them back would change nothing.
    m_fileList = m_fileEdit->text();
    if (!ReadIntField(m_loadDepthEdit, m_loadDepth)) return false;
    if (!ReadIntField(m_gameLimitEdit, m_gameLimit)) return false;
    m_engineName = m_engineEdit->text();
    m_onlyEngines = m_onlyEnginesBox->isChecked();
    m_playerFilter = m_bothSides->isChecked() ? 2 : m_oneSide->isChecked() ? 1 : 0;
    return ReadIntField(m_minDepthEdit, ImportSettings::MinGameDepthLow,
                        ImportSettings::MinGameDepthHigh, m_minGameDepth);
}

void ProcessPGN::ShowFields()
{
    m_gamesEdit->setText(QString::number(m_games));
    m_successfulEdit->setText(QString::number(m_successful));
    m_errorsEdit->setText(QString::number(m_errors));
    m_fileEdit->setText(m_fileList);
    m_loadDepthEdit->setText(QString::number(m_loadDepth));
    m_gameLimitEdit->setText(QString::number(m_gameLimit));
    m_engineEdit->setText(m_engineName);
    m_onlyEnginesBox->setChecked(m_onlyEngines);
    m_skippedEdit->setText(QString::number(m_skipped));
    (m_playerFilter == 2   ? m_bothSides
     : m_playerFilter == 1 ? m_oneSide
                           : m_loadAll)
        ->setChecked(true);
    m_minDepthEdit->setText(QString::number(m_minGameDepth));
    UpdateControls();
}

void ProcessPGN::ShowCounters()
{
    m_countersDue = false;
    m_lastShown.start();
    if (!m_filter) return;
    const ImportCounts counts = CountsOf(*m_filter);
    m_games = counts.games;
    m_successful = counts.successful;
    m_skipped = counts.skipped;
    m_errors = counts.errors;
    m_gamesEdit->setText(QString::number(m_games));
    m_successfulEdit->setText(QString::number(m_successful));
    m_skippedEdit->setText(QString::number(m_skipped));
    m_errorsEdit->setText(QString::number(m_errors));
}

void ProcessPGN::SetState(State state)
{
    m_state = state;
    UpdateControls();
}

void ProcessPGN::UpdateControls()
{
    // The enable table of the import's states; a scan holds everything but Cancel and Stop
    // Import until it is done.
    const bool scanning = m_scan != nullptr;
    const bool running = m_state == State::Importing;
    const bool stopped = m_state == State::Stopped;
    m_import->setEnabled(!running && !scanning);
    m_stop->setEnabled(running);
    m_ok->setEnabled(!running && !stopped && !scanning);

    const bool playerFilter = !m_loadAll->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_scanButton, m_found, m_chosen, m_add,
                                                      m_remove, m_addAll, m_removeAll})
        w->setEnabled(playerFilter && !scanning);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_fileEdit, m_browse, m_loadDepthEdit, m_minDepthEdit, m_gameLimitEdit, m_engineEdit,
             m_onlyEnginesBox, m_loadAll, m_oneSide, m_bothSides})
        w->setEnabled(!scanning);
}

void ProcessPGN::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        // The first display: the initial values, and the buttons of the state table.
        m_shown = true;
        ShowFields();
    }
    QDialog::showEvent(event);
}

// Files

void ProcessPGN::AddFiles(const QStringList& names, bool replace)
{
    QStringList list;
    if (!replace && !m_fileEdit->text().isEmpty()) list << m_fileEdit->text();
    for (const QString& name : names) {
        if (name.contains(QLatin1Char(';'))) {
            ShowMessage(this, QStringLiteral("The file name \"%1\" contains \";\", which separates "
                                             "the names of the file list; rename the file.")
                                  .arg(name));
            return;
        }
        list << name;
    }
    const QString joined = list.join(QLatin1Char(';'));
    if (joined.size() > MaxFileListLength) {
        ShowMessage(this, QStringLiteral("Too many files selected"));
        return;
    }
    if (replace) {
        // The numbers typed so far are read (and refused if they must be) before the list
        // changes, as Import reads them; then every field is shown again.
        (void)ReadFields(); // a refused number has been reported; the list is set all the same
        m_fileList = joined;
        ShowFields();
    } else {
        m_fileList = joined;
        m_fileEdit->setText(joined);
    }
}

void ProcessPGN::OnBrowse()
{
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(QStringLiteral("pgn"));
    QStringList compressed;
    for (const char* pattern : PgnPatterns)
        if (std::strcmp(pattern, "*.pgn") != 0) compressed << QString::fromLatin1(pattern);
    dialog.setNameFilters({QStringLiteral("PGN Files (*.pgn)"),
                           QStringLiteral("Compressed PGN Files (%1)").arg(compressed.join(' ')),
                           QStringLiteral("All Files (*)")});
    const QString first = m_fileEdit->text().section(QLatin1Char(';'), 0, 0);
    if (!first.isEmpty()) dialog.setDirectory(QFileInfo(first).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QStringList names;
    for (const QString& name : dialog.selectedFiles()) names << QFileInfo(name).absoluteFilePath();
    AddFiles(names, true);
}

bool ProcessPGN::IsPgnFileName(const QString& name)
{
    for (const char* pattern : PgnPatterns)
        if (name.endsWith(QLatin1String(pattern + 1), Qt::CaseInsensitive)) return true;
    return false;
}

bool ProcessPGN::AddDroppedFiles(const QList<QUrl>& urls)
{
    QStringList names;
    for (const QUrl& url : urls) {
        const QString name = url.toLocalFile();
        if (url.isLocalFile() && IsPgnFileName(name) && !QFileInfo(name).isDir())
            names << QFileInfo(name).absoluteFilePath();
    }
    if (names.isEmpty()) return false;
    if (m_scan) return true; // the file list waits for the scan, as the rest of the dialog does
    AddFiles(names, false);
    return true;
}

void ProcessPGN::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && IsPgnFileName(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
}

void ProcessPGN::dropEvent(QDropEvent* event)
{
    if (AddDroppedFiles(event->mimeData()->urls())) event->acceptProposedAction();
}

// Players

void ProcessPGN::InsertName(QListWidget* list, const QByteArray& name)
{
    // The lists are sorted as the players command sorts: without regard to case.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (NameBefore(NameOf(list->item(mid)), name))
            low = mid + 1;
        else
            high = mid;
    }
    list->insertItem(low, NewNameItem(name));
}

void ProcessPGN::MoveSelected(QListWidget* from, QListWidget* to)
{
    const QList<QListWidgetItem*> selected = from->selectedItems();
    if (selected.isEmpty()) return;
    const QByteArray name = NameOf(selected.first());
    delete from->takeItem(from->row(selected.first()));
    InsertName(to, name);
}

void ProcessPGN::MoveAll(QListWidget* from, QListWidget* to)
{
    std::vector<QByteArray> names;
    names.reserve(static_cast<std::size_t>(from->count() + to->count()));
    for (QListWidget* list : {from, to})
        for (int i = 0; i < list->count(); ++i) names.push_back(NameOf(list->item(i)));
    std::sort(names.begin(), names.end(), NameBefore);
    from->clear();
    to->clear();
    for (const QByteArray& name : names) to->addItem(NewNameItem(name));
}

void ProcessPGN::OnScan()
{
    if (m_scan) return;
    // The names typed into the file list are scanned too, not only those of the last read.
    m_fileList = m_fileEdit->text();
    m_found->clear();
    m_chosen->clear();
    const QByteArray list = QFile::encodeName(m_fileList);
    m_scan = std::make_unique<PlayerScan>(this, ++m_scanNumber);
    m_scan->reader.OpenFiles(list.constData());
    m_scan->totalBytes = FileListBytes(list.constData());
    m_scan->clock.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_scanLine->setText(QStringLiteral("Scanning for players"));
    m_scanLine->show();
    UpdateControls();
    m_ticker->start();
    if (!m_scan->Start(0)) {
        // No thread to be had: the scan runs here, and the window waits for it.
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
    std::sort(names.begin(), names.end(), NameBefore);
    m_found->setUpdatesEnabled(false);
    for (const QByteArray& name : names) m_found->addItem(NewNameItem(name));
    m_found->setUpdatesEnabled(true);
    CancelScan();
    emit ScanFinished();
}

void ProcessPGN::CancelScan()
{
    if (!m_scan) return;
    m_scan.reset(); // stops the scan and waits for its thread
    ++m_scanNumber;
    QApplication::restoreOverrideCursor();
    m_scanLine->hide();
    if (m_state != State::Importing) m_ticker->stop();
    UpdateControls();
}

// The run

const MoveTree* ProcessPGN::WorkingTree() const
{
    return m_filter ? &m_filter->tree : nullptr;
}

void ProcessPGN::SetTree(const MoveTree* tree)
{
    m_tree = tree;
    if (m_state == State::Importing) return; // a run is going: only shown
    if (!m_filter) m_filter = std::make_unique<PGNFilter>();
    m_filter->Stop(); // the worker of a stopped run has ended; nothing to wait for
    // What the last run still has on its way belongs to a tree that is being replaced.
    ++m_run;
    m_filter->tree.Copy(tree ? *tree : MoveTree());
    m_baseNodes = m_filter->tree.NodeCount();
    m_baseResults = RootResults(m_filter->tree);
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
    return m_filter->tree.NodeCount() != m_baseNodes ||
           RootResults(m_filter->tree) != m_baseResults;
}

void ProcessPGN::TakeOverImportedGames()
{
    CancelScan();
    OnStopImport(); // waits for the worker; its end, still on its way, is dropped below
    if (!m_filter || m_state == State::Hidden) return;
    TakeOver();
    hide();
}

void ProcessPGN::OnImport()
{
    if (m_state == State::Importing || m_scan) return;
    // From here on, whatever a stopped run still has on its way is dropped.
    ++m_run;
    m_import->setEnabled(false);
    (void)ReadFields(); // a refused number has been reported; the run takes the values read
    m_info->clear();
    m_pendingReports.clear();
    ShowFields();
    if (!m_filter) m_filter = std::make_unique<PGNFilter>();
    m_ok->setEnabled(false);
    m_heldBeforeRun = HoldsImportedGames();
    m_addedBeforeRun = GamesAdded(*m_filter);

    ImportSettings settings;
    settings.fileList = QFile::encodeName(m_fileList).constData();
    settings.loadDepth = m_loadDepth;
    settings.gameLimit = m_gameLimit;
    settings.minGameDepth = m_minGameDepth;
    settings.engineName = m_engineName.toUtf8().constData();
    settings.onlyEngineGames = m_onlyEngines;
    for (int i = 0; i < m_chosen->count(); ++i)
        settings.players.emplace_back(NameOf(m_chosen->item(i)).constData());
    settings.sidesRequired = m_playerFilter;

    // The last run's worker has ended (its end was delivered, or Stop waited for it), so
    // nothing posts to the old queue any more.
    m_queue = std::make_unique<RunQueue>(this, m_run);
    m_filter->window = m_queue.get();
    ApplyImportSettings(*m_filter, settings);
    m_totalBytes = FileListBytes(settings.fileList);
    m_progress->setValue(0);
    m_paceLine->clear();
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
                FromModel(*note.report).replace(QLatin1String("\r\n"), QLatin1String("\n"));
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
    QScrollBar* bar = m_info->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(m_info->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_pendingReports);
    m_pendingReports.clear();
    // Who reads the newest reports keeps seeing them; who scrolled back stays where he is.
    if (atEnd) bar->setValue(bar->maximum());
}

void ProcessPGN::ShowPace()
{
    if (!m_filter) return;
    const double seconds = m_state == State::Importing
                               ? static_cast<double>(m_runClock.elapsed()) / 1000
                               : m_runSeconds;
    const ImportPace pace =
        EstimatePace(m_filter->BytesRead(), m_totalBytes, CountsOf(*m_filter).games, seconds);
    m_progress->setValue(static_cast<int>(std::lround(pace.fraction * ProgressSteps)));
    m_paceLine->setText(FromModel(PaceText(pace)));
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
        m_scanLine->setText(QStringLiteral("Scanning for players: %1 games\n%2")
                                .arg(CountsOf(reader).games)
                                .arg(FromModel(PaceText(pace))));
    }
}

// OK and Cancel

void ProcessPGN::accept()
{
    if (!m_filter || m_state != State::Ready || m_scan) return;
    TakeOver();
    QDialog::accept();
}

void ProcessPGN::TakeOver()
{
    m_filter->Stop(); // the last run has ended; its thread is waited for
    ++m_run;
    // The view has the document copy the tree and shows it, the old position selected again.
    if (m_view)
        m_view->RebuildTree(&m_filter->tree);
    else
        m_doc.ReplaceTree(m_filter->tree);
    m_doc.SetModifiedFlag();
    DropRun();
}

void ProcessPGN::reject()
{
    CancelScan();
    if (m_filter) {
        m_stop->setEnabled(false);
        DropRun(); // stops the run and waits for it; the document keeps its tree
    }
    SetState(State::Hidden);
    QDialog::reject();
}
