// "Processing PGN": its fields, the file list, the player lists, OK and Cancel. The layout is
// ProcessPGNForm's, the run and the scan are in ProcessPGNRun.cpp.

#include "app/ProcessPGN.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include "app/AppMessages.h"
#include "app/DialogFields.h"
#include "app/QtText.h"
#include "pgn/PGNFilter.h"

namespace {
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

// Reads a date bound of the date filter: empty for none, else as ParseDateBound reads it. A
// refused text is reported as ReadIntField reports a bad number, and the result is false
// (date unchanged).
bool ReadDateField(QLineEdit* edit, PGNDate& date)
{
    const QString text = edit->text().trimmed();
    PGNDate read;
    if (text.isEmpty() || ParseDateBound(FromQs(text).c_str(), read)) {
        date = read;
        return true;
    }
    ShowMessage(edit->window(), QStringLiteral("Please enter a date as YYYY, YYYY.MM or "
                                               "YYYY.MM.DD."));
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}
} // namespace

void ProcessPGN::ConnectControls()
{
    connect(m_form.browse, &QPushButton::clicked, this, &ProcessPGN::OnBrowse);
    connect(m_form.scanButton, &QPushButton::clicked, this, &ProcessPGN::OnScan);
    connect(m_form.add, &QPushButton::clicked, this,
            [this] { MoveSelected(m_form.found, m_form.chosen); });
    connect(m_form.remove, &QPushButton::clicked, this,
            [this] { MoveSelected(m_form.chosen, m_form.found); });
    connect(m_form.addAll, &QPushButton::clicked, this,
            [this] { MoveAll(m_form.found, m_form.chosen); });
    connect(m_form.removeAll, &QPushButton::clicked, this,
            [this] { MoveAll(m_form.chosen, m_form.found); });
    connect(m_form.found, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSelected(m_form.found, m_form.chosen); });
    connect(m_form.chosen, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSelected(m_form.chosen, m_form.found); });
    // The state, not the click: assistive technology checks a radio button without one.
    for (QRadioButton* radio : {m_form.loadAll, m_form.oneSide, m_form.bothSides})
        connect(radio, &QRadioButton::toggled, this, &ProcessPGN::UpdateControls);
    connect(m_form.ok, &QPushButton::clicked, this, &ProcessPGN::accept);
    connect(m_form.cancel, &QPushButton::clicked, this, &ProcessPGN::reject);
    connect(m_form.import, &QPushButton::clicked, this, &ProcessPGN::OnImport);
    connect(m_form.stop, &QPushButton::clicked, this, &ProcessPGN::OnStopImport);
}

// Fields and controls

bool ProcessPGN::ReadFields()
{
    // The counters and the information text are the dialog's own output and cannot be
    // typed into: reading them back would change nothing.
    ImportSettings& s = m_settings;
    m_fileList = m_form.fileEdit->text();
    if (!ReadIntField(m_form.loadDepthEdit, s.loadDepth)) return false;
    if (!ReadIntField(m_form.gameLimitEdit, s.gameLimit)) return false;
    s.engineName = FromQs(m_form.engineEdit->text());
    s.onlyEngineGames = m_form.onlyEnginesBox->isChecked();
    s.sides = m_form.bothSides->isChecked()  ? Sides::Both
              : m_form.oneSide->isChecked() ? Sides::One
                                            : Sides::All;
    if (!ReadIntField(m_form.minDepthEdit, ImportSettings::MinGameDepthLow,
                      ImportSettings::MinGameDepthHigh, s.minGameDepth))
        return false;
    // More filters
    for (const auto& [edit, value] : {std::pair{m_form.minEloEdit, &s.minElo},
                                      std::pair{m_form.maxEloEdit, &s.maxElo},
                                      std::pair{m_form.minAverageEloEdit, &s.minAverageElo}})
        if (!ReadIntField(edit, 0, ImportSettings::EloHigh, *value)) return false;
    s.keepUnrated = m_form.keepUnratedBox->isChecked();
    if (!ReadDateField(m_form.fromEdit, s.from)) return false;
    if (!ReadDateField(m_form.toEdit, s.to)) return false;
    s.timeControls = 0;
    for (int i = 0; i < TimeClassCount; ++i)
        if (m_form.timeClassBoxes[i]->isChecked())
            s.timeControls |= TimeClassBit(static_cast<TimeClass>(i));
    s.keepUnknownTimeControl = m_form.keepUnknownTimeBox->isChecked();
    s.event = FromQs(m_form.eventEdit->text());
    s.site = FromQs(m_form.siteEdit->text());
    s.decisive = m_form.decisiveBox->isChecked();
    s.noDuplicates = m_form.noDuplicatesBox->isChecked();
    return true;
}

void ProcessPGN::ShowFields()
{
    m_form.gamesEdit->setText(QString::number(m_games));
    m_form.successfulEdit->setText(QString::number(m_successful));
    m_form.errorsEdit->setText(QString::number(m_errors));
    const ImportSettings& s = m_settings;
    m_form.fileEdit->setText(m_fileList);
    m_form.loadDepthEdit->setText(QString::number(s.loadDepth));
    m_form.gameLimitEdit->setText(QString::number(s.gameLimit));
    m_form.engineEdit->setText(Qs(s.engineName));
    m_form.onlyEnginesBox->setChecked(s.onlyEngineGames);
    m_form.skippedEdit->setText(QString::number(m_skipped));
    (s.sides == Sides::Both  ? m_form.bothSides
     : s.sides == Sides::One ? m_form.oneSide
                             : m_form.loadAll)
        ->setChecked(true);
    m_form.minDepthEdit->setText(QString::number(s.minGameDepth));
    // More filters
    m_form.filteredEdit->setText(QString::number(m_filtered));
    m_form.minEloEdit->setText(QString::number(s.minElo));
    m_form.maxEloEdit->setText(QString::number(s.maxElo));
    m_form.minAverageEloEdit->setText(QString::number(s.minAverageElo));
    m_form.keepUnratedBox->setChecked(s.keepUnrated);
    m_form.fromEdit->setText(Qs(DateBoundText(s.from)));
    m_form.toEdit->setText(Qs(DateBoundText(s.to)));
    for (int i = 0; i < TimeClassCount; ++i)
        m_form.timeClassBoxes[i]->setChecked(
            (s.timeControls & TimeClassBit(static_cast<TimeClass>(i))) != 0);
    m_form.keepUnknownTimeBox->setChecked(s.keepUnknownTimeControl);
    m_form.eventEdit->setText(Qs(s.event));
    m_form.siteEdit->setText(Qs(s.site));
    m_form.decisiveBox->setChecked(s.decisive);
    m_form.noDuplicatesBox->setChecked(s.noDuplicates);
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
    m_filtered = counts.filtered;
    m_errors = counts.errors;
    m_form.gamesEdit->setText(QString::number(m_games));
    m_form.successfulEdit->setText(QString::number(m_successful));
    m_form.skippedEdit->setText(QString::number(m_skipped));
    m_form.filteredEdit->setText(QString::number(m_filtered));
    m_form.errorsEdit->setText(QString::number(m_errors));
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
    m_form.import->setEnabled(!running && !scanning);
    m_form.stop->setEnabled(running);
    m_form.ok->setEnabled(!running && !stopped && !scanning);

    const bool playerFilter = !m_form.loadAll->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_form.scanButton, m_form.found, m_form.chosen, m_form.add,
                                         m_form.remove, m_form.addAll, m_form.removeAll})
        w->setEnabled(playerFilter && !scanning);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_form.fileEdit, m_form.browse, m_form.loadDepthEdit, m_form.minDepthEdit,
             m_form.gameLimitEdit, m_form.engineEdit, m_form.onlyEnginesBox, m_form.loadAll,
             m_form.oneSide, m_form.bothSides, m_form.minEloEdit, m_form.maxEloEdit,
             m_form.minAverageEloEdit, m_form.keepUnratedBox, m_form.fromEdit, m_form.toEdit,
             m_form.eventEdit, m_form.siteEdit, m_form.keepUnknownTimeBox, m_form.decisiveBox,
             m_form.noDuplicatesBox})
        w->setEnabled(!scanning);
    for (QCheckBox* box : m_form.timeClassBoxes) box->setEnabled(!scanning);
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
    // The file list is one text, its names joined by ";": a name holding one cannot be in it.
    std::vector<String> files;
    for (const QString& name : names) files.push_back(FileNameOf(name));
    if (const String* refused = FileListRefuses(files)) {
        ShowMessage(this, QStringLiteral("The file name \"%1\" contains \";\", which separates "
                                         "the names of the file list; rename the file.")
                              .arg(names[static_cast<int>(refused - files.data())]));
        return;
    }
    QStringList list;
    if (!replace && !m_form.fileEdit->text().isEmpty()) list << m_form.fileEdit->text();
    list << names;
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
        m_form.fileEdit->setText(joined);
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
    const QString first = m_form.fileEdit->text().section(QLatin1Char(';'), 0, 0);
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

std::vector<String> ProcessPGN::ChosenPlayers() const
{
    std::vector<String> names;
    for (int i = 0; i < m_form.chosen->count(); ++i)
        names.emplace_back(NameOf(m_form.chosen->item(i)).constData());
    return names;
}

void ProcessPGN::ShowFoundPlayers(std::vector<QByteArray> names)
{
    std::sort(names.begin(), names.end(), NameBefore);
    m_form.found->setUpdatesEnabled(false);
    for (const QByteArray& name : names) m_form.found->addItem(NewNameItem(name));
    m_form.found->setUpdatesEnabled(true);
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

// OK and Cancel

void ProcessPGN::accept()
{
    if (!m_filter || m_state != State::Ready || m_scan) return;
    TakeOver();
    QDialog::accept();
}

void ProcessPGN::reject()
{
    Discard(); // the book keeps its tree
    QDialog::reject();
}
