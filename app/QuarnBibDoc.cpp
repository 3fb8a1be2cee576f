#include "app/QuarnBibDoc.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/AppMessages.h"
#include "app/ExportQuarnBook.h"
#include "app/GenFEN.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibView.h"
#include "app/WeightDialog.h"

namespace {
const char* const BookFilter = "QuarnBib Files (*.book);;All Files (*)";
const char* const NewFileName = "QuarnBook";

QString Qs(const String& text)
{
    return QString::fromUtf8(text.c_str());
}
} // namespace

QuarnBibDoc::QuarnBibDoc(QObject* parent) : QObject(parent) {}

QuarnBibDoc::~QuarnBibDoc()
{
    DestroyImportDialog();
}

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

void QuarnBibDoc::SetModifiedFlag(bool modified)
{
    if (m_modified == modified) return;
    m_modified = modified;
    emit TitleChanged();
}

QString QuarnBibDoc::Title() const
{
    if (m_pathName.isEmpty()) return QStringLiteral("Untitled");
    return QFileInfo(m_pathName).fileName();
}

void QuarnBibDoc::ReplaceTree(const MoveTree& tree)
{
    m_tree.Copy(tree);
}

void QuarnBibDoc::RefreshViews(const MoveTree* replacement)
{
    if (m_view) {
        m_view->RebuildTree(replacement);
    } else if (replacement) {
        ReplaceTree(*replacement);
    }
}

bool QuarnBibDoc::SaveModified()
{
    if (!m_modified) return true;
    switch (AskToSave(m_window, Title())) {
    case QMessageBox::Save:
        return OnFileSave();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

bool QuarnBibDoc::OnFileNew()
{
    if (!SaveModified()) return false;
    return OnNewDocument();
}

bool QuarnBibDoc::OnNewDocument()
{
    const MoveTree fresh;
    RefreshViews(&fresh);
    m_pathName.clear();
    m_modified = false;
    emit TitleChanged();
    return true;
}

bool QuarnBibDoc::OnFileOpen()
{
    if (!SaveModified()) return false;
    QFileDialog dialog(m_window, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromLatin1(BookFilter));
    dialog.setDefaultSuffix(QStringLiteral("book"));
    if (!m_pathName.isEmpty()) dialog.setDirectory(QFileInfo(m_pathName).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    return OnOpenDocument(dialog.selectedFiles().first());
}

bool QuarnBibDoc::OpenDocumentFile(const QString& fileName)
{
    if (!SaveModified()) return false;
    return OnOpenDocument(fileName);
}

bool QuarnBibDoc::OnOpenDocument(const QString& fileName)
{
    const QFileInfo info(fileName);
    String error;
    if (!info.isFile() || !info.isReadable()) {
        ShowMessage(
            m_window,
            QStringLiteral("Failed to open document.\n%1").arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    // Loaded beside the open book, which a failed load leaves as it was; the view names its
    // selected position while the old tree is still there, then the new one replaces it.
    MoveTree loaded;
    if (!loaded.Load(info.absoluteFilePath().toUtf8().constData(), error)) {
        ShowMessage(m_window, QStringLiteral("Unexpected file format.\n%1").arg(Qs(error)));
        return false;
    }
    m_pathName = info.absoluteFilePath();
    m_modified = false;
    RefreshViews(&loaded);
    emit TitleChanged();
    emit DocumentFileUsed(m_pathName);
    return true;
}

bool QuarnBibDoc::OnFileSave()
{
    if (m_pathName.isEmpty()) return OnFileSaveAs();
    return OnSaveDocument(m_pathName);
}

bool QuarnBibDoc::OnFileSaveAs()
{
    QFileDialog dialog(m_window, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromLatin1(BookFilter));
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
    const QString path = QFileInfo(fileName).absoluteFilePath();
    String error;
    if (!m_tree.Save(path.toUtf8().constData(), error)) {
        ShowMessage(m_window, QStringLiteral("Failed to save document.\n%1").arg(Qs(error)));
        return false;
    }
    m_pathName = path;
    m_modified = false;
    emit TitleChanged();
    emit DocumentFileUsed(m_pathName);
    return true;
}

void QuarnBibDoc::OnImportPgn()
{
    if (!m_pImportDlg) {
        m_pImportDlg = new ProcessPGN(*this, m_window);
        m_pImportDlg->SetReportView(m_view);
    }
    m_pImportDlg->SetTree(&m_tree);
    m_pImportDlg->showNormal();
    m_pImportDlg->raise();
    m_pImportDlg->activateWindow();
}

void QuarnBibDoc::OnCreateBook()
{
    ExportQuarnBook dialog(m_window);
    dialog.m_moveAmount = m_tree.NodeCount();
    dialog.m_fileName.clear();
    dialog.m_depth = 0;
    if (dialog.exec() != QDialog::Accepted) return;
    String error;
    const auto text = [](const QString& s) { return String(s.toUtf8().constData()); };
    if (!m_tree.Export(text(dialog.m_fileName), text(dialog.m_author), text(dialog.m_bookName),
                       text(dialog.m_version), dialog.m_depth, error))
        ShowMessage(m_window, Qs(error));
}

void QuarnBibDoc::OnGenerateFen()
{
    GenFEN dialog(m_window);
    dialog.m_depth = 20;
    dialog.m_minGames = 100;
    dialog.m_fileName.clear();
    if (dialog.exec() != QDialog::Accepted) return;
    String error;
    if (!m_tree.GenerateFEN(dialog.m_depth, dialog.m_minGames,
                            String(dialog.m_fileName.toUtf8().constData()), error))
        ShowMessage(m_window, Qs(error));
}

void QuarnBibDoc::OnBookOptions()
{
    WeightDialog dialog(m_window);
    dialog.LoadOptions(m_tree.options);
    if (dialog.exec() != QDialog::Accepted) return;
    const BookOptions before = m_tree.options;
    dialog.StoreOptions(m_tree.options);
    if (!(m_tree.options == before)) SetModifiedFlag();
    RefreshViews(nullptr);
}
