#include "app/QuarnBibDoc.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include "app/AppMessages.h"
#include "app/DocSteps.h"
#include "app/ExportPolyglotBook.h"
#include "app/ExportQuarnBook.h"
#include "app/GenFEN.h"
#include "app/ProcessPGN.h"
#include "app/QtText.h"
#include "app/WeightDialog.h"
#include "book/HandMoves.h"
#include "book/Polyglot.h"
#include "book/Presentation.h"
#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/TextFile.h"

namespace {
QStringList BookFilters()
{
    return {QStringLiteral("QuarnBib Files (*.book)"), QStringLiteral("All Files (*)")};
}
const char* const NewFileName = "QuarnBook";

int ItemNode(const SearchPath& item)
{
    return item[static_cast<std::size_t>(item[0])];
}

// The file dialog of a command that reads a file: title, the filters (the first the kind it
// reads) and their default suffix, in folder (none: where the dialog starts). Returns the file
// chosen, or "" when the dialog was cancelled.
QString ChooseFileToRead(QWidget* parent, const QString& title, const QStringList& filters,
                         const QString& folder, const QString& suffix = QString())
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffix);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}
} // namespace

QuarnBibDoc::QuarnBibDoc(QObject* parent) : QObject(parent)
{
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this] { emit TitleChanged(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        // A save of another program may come as several changes (a new file renamed over the
        // old one): they are looked at once, when the event loop is back.
        if (m_changeDue) return;
        m_changeDue = true;
        QTimer::singleShot(0, this, &QuarnBibDoc::OnFileChanged);
    });
}

void QuarnBibDoc::FileIsTheBook()
{
    if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
    m_stamp = m_fileName.isEmpty() ? FileStamp() : FileStamp::Of(m_fileName);
    m_declined = FileStamp();
    // A name Qt's text cannot hold whole is not watched (its text names another file).
    if (!m_fileName.isEmpty() && QFile::encodeName(m_pathName) == m_fileName)
        (void)m_watcher.addPath(m_pathName);
}

void QuarnBibDoc::OnFileChanged()
{
    m_changeDue = false;
    if (m_fileName.isEmpty()) return;
    // A file renamed over the watched one ends the watch: the name is watched again.
    if (!m_watcher.files().contains(m_pathName)) (void)m_watcher.addPath(m_pathName);
    const FileStamp now = FileStamp::Of(m_fileName);
    // The book's own save, a file that has gone (nothing to load), or a change offered
    // already: nothing to ask. A modified book is asked about when it is saved.
    if (now == m_stamp || !now.exists || now == m_declined || IsModified()) return;
    const QString name = Title();
    if (!AskYesNo(m_window,
                  QStringLiteral("%1 was changed by another program. Load it again?").arg(name))) {
        m_declined = now;
        return;
    }
    (void)OnOpenDocumentNamed(m_fileName);
}

bool QuarnBibDoc::MayOverwrite(const QByteArray& name)
{
    if (name != m_fileName || !m_stamp.exists) return true;
    const FileStamp now = FileStamp::Of(name);
    if (!now.exists || now == m_stamp) return true;
    return AskYesNo(m_window, QStringLiteral("%1 was changed by another program since it was "
                                             "opened. Overwrite it?")
                                  .arg(Title()));
}

QuarnBibDoc::~QuarnBibDoc()
{
    DestroyImportDialog();
}

// Edits

bool QuarnBibDoc::SetWeight(const SearchPath& item, std::int32_t shown)
{
    if (item.empty() || item[0] < 1 || !PathFits(m_tree, item)) return false;
    const int node = ItemNode(item);
    const std::int32_t before = m_tree.Node(node).manualWeight;
    const std::int32_t after = ManualWeightFor(m_tree, item, shown);
    if (after == before) return false;
    const QString name = item[0] < 2 ? QStringLiteral("Start")
                                     : StepMoveName(item[0] - 2, m_tree.Node(node).move);
    m_undo.push(new WeightStep(*this, QStringLiteral("Weight of ") + name, item, node, before,
                               after, m_weightStep));
    return true;
}

void QuarnBibDoc::EndWeightStep()
{
    ++m_weightStep;
}

bool QuarnBibDoc::CalculateWeight(const SearchPath& item)
{
    if (item.empty() || item[0] < 1 || !PathFits(m_tree, item)) return false;
    const int node = ItemNode(item);
    const std::int32_t before = m_tree.Node(node).manualWeight;
    if (before == 0) return false;
    const QString name = item[0] < 2 ? QStringLiteral("Start")
                                     : StepMoveName(item[0] - 2, m_tree.Node(node).move);
    m_undo.push(new WeightStep(*this, QStringLiteral("Calculate Weight of ") + name, item, node,
                               before, 0, -1));
    return true;
}

bool QuarnBibDoc::SetManualWeight(int node, std::int32_t manual)
{
    if (node < 0 || node >= m_tree.NodeCount()) return false;
    const std::int32_t before = m_tree.Node(node).manualWeight;
    if (before == manual) return false;
    m_undo.push(new WeightStep(*this,
                               QStringLiteral("Weight of ") + Qs(m_tree.Node(node).MoveText()),
                               {}, node, before, manual, -1));
    return true;
}

void QuarnBibDoc::ApplyManualWeight(int node, std::int32_t manual)
{
    m_tree.Node(node).manualWeight = manual;
    emit NodeChanged(node);
}

int QuarnBibDoc::AddMove(const Position& position, int move, std::int32_t weight, bool* added,
                         const SearchPath& below)
{
    if (added) *added = false;
    const int at = m_tree.FindNode(position);
    if (at == -1) return -1;
    const int found = m_tree.FindChild(at, move);
    if (found != -1) return found; // it keeps its weight
    if (!position.IsLegalMove(move)) return -1;
    auto* step = new AddMoveStep(*this, position, move, weight, below);
    m_undo.push(step);
    if (added) *added = true;
    return step->Child();
}

int QuarnBibDoc::ApplyAddMove(const Position& position, int move, std::int32_t weight,
                              int& parentNode)
{
    bool isNew = false;
    const int child = AddHandMove(m_tree, position, move, weight, isNew);
    parentNode = -1;
    if (child == -1 || !isNew) return child;
    // The position's node is there: AddHandMove found it to add below it.
    parentNode = m_tree.FindNode(position);
    emit ChildAdded(parentNode, child);
    return child;
}

void QuarnBibDoc::ApplyTakeBack(int parentNode, int child)
{
    if (child < 1 || parentNode < 0) return;
    emit ChildAboutToBeRemoved(parentNode, child);
    (void)m_tree.TakeBackChild(child, parentNode); // the newest node: the step made it
    emit ChildRemoved(parentNode, child);
}

bool QuarnBibDoc::DeleteMove(const SearchPath& item)
{
    if (item.size() < 3 || item[0] < 2 || static_cast<std::size_t>(item[0]) + 1 != item.size() ||
        item[1] != 0)
        return false;
    for (std::size_t i = 2; i < item.size(); ++i) {
        if (item[i] <= 0 || item[i] >= m_tree.NodeCount()) return false;
        int n = m_tree.FirstChild(item[i - 1]);
        while (n != -1 && n != item[i]) n = m_tree.NextSibling(n);
        if (n == -1) return false;
    }
    const QString name = StepMoveName(item[0] - 2, m_tree.Node(ItemNode(item)).move);
    m_undo.push(new DeleteMoveStep(*this, QStringLiteral("Delete Move ") + name, item));
    return true;
}

bool QuarnBibDoc::SetOptions(const BookOptions& options)
{
    if (m_tree.options == options) {
        emit OptionsChanged(); // the display is rebuilt as after any setting
        return false;
    }
    m_undo.push(new OptionsStep(*this, m_tree.options, options));
    return true;
}

void QuarnBibDoc::ApplyOptions(const BookOptions& options)
{
    m_tree.options = options;
    emit OptionsChanged();
}

void QuarnBibDoc::ReplaceTree(MoveTree&& tree, const QString& step)
{
    m_undo.push(new TreeStep(*this, step, std::move(tree)));
}

void QuarnBibDoc::BeginTreeChange()
{
    emit TreeAboutToBeReplaced();
}

void QuarnBibDoc::EndTreeChange()
{
    // The window's lookups (transposition marks) read the index while drawing.
    m_tree.PrepareLookups();
    emit TreeReplaced();
}

void QuarnBibDoc::SwapInTree(MoveTree&& tree)
{
    emit TreeAboutToBeReplaced();
    m_tree = std::move(tree);
    tree = MoveTree();
    EndTreeChange();
}

// The modified mark and the title

void QuarnBibDoc::SetModifiedFlag(bool modified)
{
    const bool was = IsModified();
    m_modified = modified;
    if (!modified) m_undo.setClean();
    if (IsModified() != was) emit TitleChanged();
}

QString QuarnBibDoc::Title() const
{
    if (m_pathName.isEmpty()) return QStringLiteral("Untitled");
    return QFileInfo(m_pathName).fileName();
}

// Closing the book

bool QuarnBibDoc::ReadyToCloseBook()
{
    // The games first, so that the save question covers them.
    return KeepImportedGames() && SaveModified();
}

bool QuarnBibDoc::KeepImportedGames()
{
    if (!m_pImportDlg || !m_pImportDlg->HoldsImportedGames()) return true;
    switch (AskToTakeOverImport(m_window)) {
    case QMessageBox::Yes:
        m_pImportDlg->TakeOverImportedGames();
        return true;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool QuarnBibDoc::SaveModified()
{
    if (!IsModified()) return true;
    switch (AskToSave(m_window, Title())) {
    case QMessageBox::Save:
        return OnFileSave();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void QuarnBibDoc::RestartImport()
{
    if (!m_pImportDlg) return;
    m_pImportDlg->Discard();
    if (m_pImportDlg->isVisible()) m_pImportDlg->Restart();
}

// The file commands

bool QuarnBibDoc::OnFileNew()
{
    if (!ReadyToCloseBook()) return false;
    return OnNewDocument();
}

bool QuarnBibDoc::OnNewDocument()
{
    SwapInTree(MoveTree());
    m_fileName.clear();
    m_undo.clear(); // the steps were made on the book that has gone
    m_pathName.clear();
    m_modified = false;
    FileIsTheBook();
    RestartImport();
    emit TitleChanged();
    return true;
}

bool QuarnBibDoc::OnFileOpen()
{
    if (!ReadyToCloseBook()) return false;
    const QString chosen = ChooseFileToRead(m_window, QStringLiteral("Open"), BookFilters(),
                                            BookFolder(), QStringLiteral("book"));
    return !chosen.isEmpty() && OnOpenDocument(chosen);
}

bool QuarnBibDoc::OpenDocumentFile(const QString& fileName)
{
    if (!ReadyToCloseBook()) return false;
    return OnOpenDocument(fileName);
}

bool QuarnBibDoc::OnOpenDocument(const QString& fileName)
{
    return OnOpenDocumentNamed(QFile::encodeName(QFileInfo(fileName).absoluteFilePath()));
}

bool QuarnBibDoc::OnOpenDocumentNamed(const QByteArray& fileName)
{
    QByteArray name = fileName;
    if (!name.startsWith('/')) name = QFile::encodeName(QDir::currentPath()) + '/' + name;
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(name));
    // Why it cannot be opened, in the system's words (and without waiting on a pipe).
    TextFile probe;
    String problem;
    if (!probe.OpenRegular(String(name.constData()), problem)) {
        ShowMessage(m_window,
                    QStringLiteral("Failed to open document.\n%1: %2").arg(shown, Qs(problem)));
        return false;
    }
    probe.Close();
    // Loaded beside the open book, which a failed load leaves as it was.
    MoveTree loaded;
    String error;
    if (!loaded.Load(String(name.constData()), error)) {
        ShowMessage(m_window, QStringLiteral("Unexpected file format.\n%1").arg(Qs(error)));
        return false;
    }
    SwapInTree(std::move(loaded));
    m_undo.clear(); // the steps were made on the book that has gone
    m_fileName = name;
    m_pathName = QFile::decodeName(name);
    m_modified = false;
    FileIsTheBook();
    RestartImport();
    emit TitleChanged();
    // The recent list keeps names as text: one that text cannot hold could not open again.
    if (QFile::encodeName(m_pathName) == m_fileName) emit DocumentFileUsed(m_pathName);
    return true;
}

bool QuarnBibDoc::OnFileSave()
{
    if (m_fileName.isEmpty()) return OnFileSaveAs();
    return SaveNamed(m_fileName);
}

bool QuarnBibDoc::OnFileSaveAs()
{
    QFileDialog dialog(m_window, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(BookFilters());
    dialog.setDefaultSuffix(QStringLiteral("book"));
    if (m_pathName.isEmpty())
        dialog.selectFile(QString::fromLatin1(NewFileName));
    else
        dialog.selectFile(m_pathName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    return OnSaveDocument(dialog.selectedFiles().first());
}

bool QuarnBibDoc::OnSaveDocument(const QString& fileName)
{
    return SaveNamed(QFile::encodeName(QFileInfo(fileName).absoluteFilePath()));
}

bool QuarnBibDoc::SaveNamed(const QByteArray& fileName)
{
    const QString path = QFile::decodeName(fileName);
    const String name(fileName.constData());
    // The command line's lock, held for the write: no quarnbook command changes the book
    // between the look below and the rename of the new file over it.
    FileLock lock;
    std::string lockError;
    bool said = false;
    const auto waiting = [&] {
        if (said) return;
        said = true;
        emit StatusMessage(
            QStringLiteral("Waiting for %1: another program is changing it").arg(path));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    const bool locked = lock.Lock(name.c_str(), waiting, lockError);
    if (said) {
        QApplication::restoreOverrideCursor();
        emit StatusMessage(QString());
    }
    if (!locked) {
        ShowMessage(m_window, QStringLiteral("Failed to save document.\ncannot lock '%1': %2")
                                  .arg(path, Decode(lockError.c_str())));
        return false;
    }
    if (!MayOverwrite(fileName)) return false;
    String error;
    errno = 0;
    ReplaceOptions how{false, true};
    bool saved = m_tree.Save(name, error, how);
    int reason = errno;
    if (!saved && reason != 0 && error == CannotWriteBeside(name, reason)) {
        // No file can be made beside the book, so it cannot be replaced whole. Only the user
        // may choose to write into the book's file itself, which a failed write then damages.
        if (!AskYesNo(m_window, QStringLiteral("%1 cannot be saved safely: no new file can be "
                                               "made in its folder (%2).\nWrite the book into "
                                               "its file instead? If that write fails or is "
                                               "interrupted, the book is left damaged.")
                                    .arg(path, Decode(std::strerror(reason)))))
            return false;
        how.inPlace = true;
        errno = 0;
        saved = m_tree.Save(name, error, how);
        reason = errno;
    }
    if (!saved) {
        // The model's sentence says what became of the old file; the system's reason, which
        // the command line has on its error stream, is added from errno.
        QString text = QStringLiteral("Failed to save document.\n%1").arg(Qs(error));
        const QString why = reason != 0 ? Decode(std::strerror(reason)) : QString();
        if (!why.isEmpty() && !text.contains(why)) text += QStringLiteral("\n(%1)").arg(why);
        ShowMessage(m_window, text);
        return false;
    }
    m_fileName = fileName;
    m_pathName = path;
    m_modified = false;
    m_undo.setClean();
    FileIsTheBook();
    emit TitleChanged();
    if (QFile::encodeName(m_pathName) == m_fileName) emit DocumentFileUsed(m_pathName);
    return true;
}

// The book commands

ProcessPGN* QuarnBibDoc::ImportDialog() const
{
    return m_pImportDlg.data();
}

void QuarnBibDoc::DestroyImportDialog()
{
    // The dialog stops a running import (joining the worker) in its destructor.
    delete m_pImportDlg.data();
    m_pImportDlg = nullptr;
}

void QuarnBibDoc::StopImport()
{
    if (m_pImportDlg) m_pImportDlg->StopImport();
}

void QuarnBibDoc::OnImportPgn()
{
    if (!m_pImportDlg) {
        // What OK takes over goes into this book; the dialog knows nothing else of it.
        m_pImportDlg = new ProcessPGN(
            [this](MoveTree&& games) { AddImportedGames(std::move(games)); }, m_window);
    }
    m_pImportDlg->Restart();
    m_pImportDlg->showNormal();
    m_pImportDlg->raise();
    m_pImportDlg->activateWindow();
}

void QuarnBibDoc::AddImportedGames(MoveTree&& games)
{
    // The games were read into a book of their own while this one could change (a weight
    // typed, a move added or deleted, a step undone): merged into the book as it is now they
    // give what importing them into it gives, node for node. Into a copy, which then replaces
    // the tree as one step.
    MoveTree tree;
    tree.Copy(m_tree);
    (void)tree.Merge(games);
    games = MoveTree();
    ReplaceTree(std::move(tree), QStringLiteral("Import PGN"));
}

bool QuarnBibDoc::OutputIsNotTheBook(const QString& output)
{
    if (m_fileName.isEmpty()) return true;
    // The command line's check and words: writing the output would destroy the book.
    const std::string refusal = SameFileRefusal("the output", FileNameOf(output).c_str(),
                                                "the book", m_fileName.constData());
    if (refusal.empty()) return true;
    ShowMessage(m_window, Decode(refusal.c_str()));
    return false;
}

void QuarnBibDoc::OnCreateBook()
{
    ExportQuarnBook dialog(m_window);
    dialog.m_moveAmount = m_tree.NodeCount();
    dialog.m_fileName.clear();
    dialog.m_depth = 0;
    if (dialog.exec() != QDialog::Accepted || !OutputIsNotTheBook(dialog.m_fileName)) return;
    String error;
    if (!m_tree.Export(FileNameOf(dialog.m_fileName), FromQs(dialog.m_author),
                       FromQs(dialog.m_bookName), FromQs(dialog.m_version), dialog.m_depth, error))
        ShowMessage(m_window, Qs(error));
}

void QuarnBibDoc::OnGenerateFen()
{
    GenFEN dialog(m_window);
    dialog.m_depth = 20;
    dialog.m_minGames = 100;
    dialog.m_fileName.clear();
    if (dialog.exec() != QDialog::Accepted || !OutputIsNotTheBook(dialog.m_fileName)) return;
    String error;
    if (!m_tree.GenerateFEN(dialog.m_depth, dialog.m_minGames, FileNameOf(dialog.m_fileName),
                            error))
        ShowMessage(m_window, Qs(error));
}

void QuarnBibDoc::OnCreatePolyglotBook()
{
    ExportPolyglotBook dialog(m_window);
    if (dialog.exec() != QDialog::Accepted || !OutputIsNotTheBook(dialog.m_fileName)) return;
    String error;
    if (!ExportPolyglot(m_tree, FileNameOf(dialog.m_fileName), dialog.m_options, error))
        ShowMessage(m_window, Qs(error));
}

void QuarnBibDoc::OnImportPolyglotBook()
{
    const QString chosen = ChooseFileToRead(
        m_window, QStringLiteral("Import Polyglot Book"),
        {QStringLiteral("Polyglot Books (*.bin)"), QStringLiteral("All Files (*)")}, QString());
    if (chosen.isEmpty()) return;
    QString report;
    (void)ImportPolyglotBook(chosen, 0, report); // told either way
    ShowMessage(m_window, report);
}

bool QuarnBibDoc::ImportPolyglotBook(const QString& fileName, int depth, QString& report)
{
    std::vector<PolyglotEntry> sorted;
    String damage, error;
    if (!ReadPolyglotToImport(FileNameOf(fileName), sorted, damage, error)) {
        report = Qs(error);
        return false;
    }
    // Into a copy, which then replaces the tree as an import does: the view takes its place
    // before the change and finds it again after it.
    MoveTree tree;
    tree.Copy(m_tree);
    const PolyglotImportCounts counts = ImportPolyglot(tree, sorted, depth);
    report = Qs(PolyglotImportSummary(counts));
    if (!damage.IsEmpty())
        report += QStringLiteral("\n") + fileName + QStringLiteral(": ") + Qs(damage);
    if (counts.added > 0) ReplaceTree(std::move(tree), QStringLiteral("Import Polyglot Book"));
    return true;
}

void QuarnBibDoc::OnMergeBook()
{
    const QString chosen =
        ChooseFileToRead(m_window, QStringLiteral("Merge Book"), BookFilters(), BookFolder());
    if (chosen.isEmpty()) return;
    QString report;
    (void)MergeBook(chosen, report); // told either way
    if (!report.isEmpty()) ShowMessage(m_window, report);
}

bool QuarnBibDoc::MergeBook(const QString& fileName, QString& report)
{
    report.clear();
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) {
        report = QStringLiteral("Failed to open document.\n%1")
                     .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    MoveTree other;
    String error;
    if (!other.Load(FileNameOf(info.absoluteFilePath()), error)) {
        report = QStringLiteral("Unexpected file format.\n%1").arg(Qs(error));
        return false;
    }
    // Into a copy, which then replaces the tree in one change, as an import does: the view
    // takes its place before it and finds it again after it.
    MoveTree tree;
    tree.Copy(m_tree);
    const MoveTree::MergeResult merged = tree.Merge(other);
    QStringList warnings;
    if (merged.otherOptions)
        warnings << QStringLiteral("%1 has other book options; this book keeps its own.")
                        .arg(info.fileName());
    if (merged.leftOut > 0)
        warnings << QStringLiteral("%1 moves of %2 that are not legal where they stand, or lie "
                                   "below such a move, were left out.")
                        .arg(merged.leftOut)
                        .arg(info.fileName());
    report = warnings.join(QStringLiteral("\n"));
    ReplaceTree(std::move(tree), QStringLiteral("Merge Book"));
    return true;
}

void QuarnBibDoc::OnBookOptions()
{
    WeightDialog dialog(m_window);
    dialog.LoadOptions(m_tree.options);
    if (dialog.exec() != QDialog::Accepted) return;
    BookOptions options = m_tree.options;
    dialog.StoreOptions(options);
    SetOptions(options);
}

QString QuarnBibDoc::BookFolder() const
{
    return m_pathName.isEmpty() ? QString() : QFileInfo(m_pathName).absolutePath();
}
