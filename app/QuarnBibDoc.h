#pragma once

// The one document of the application, alive for the whole run: the book tree with its
// options, the file it came from, whether it has changed since, and the commands that work on
// the whole book (New, Open, Save, Save as, Import PGN, Create Book, Generate FEN's, Book
// options). New and Open reuse this object.

#include <QObject>
#include <QPointer>
#include <QString>

#include "book/MoveTree.h"

class QWidget;
class QuarnBibView;
class ProcessPGN;

class QuarnBibDoc : public QObject {
    Q_OBJECT

public:
    explicit QuarnBibDoc(QObject* parent = nullptr);
    ~QuarnBibDoc() override;

    // The book. The view and the import dialog read and change it directly; whoever changes
    // it calls SetModifiedFlag.
    MoveTree m_tree;

    // Wiring: the view that shows the tree and the window that parents the dialogs.
    void SetView(QuarnBibView* view) { m_view = view; }
    QuarnBibView* View() const { return m_view; }
    void SetWindow(QWidget* window) { m_window = window; }

    // The modified mark: set by every change of the tree or its options, cleared by New, a
    // successful load and a successful save.
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true);

    // The file of the book ("" while untitled) and the name shown for it ("Untitled" or the
    // file's name without its folder).
    const QString& PathName() const { return m_pathName; }
    QString Title() const;

    // Tree replacement and redisplay. RefreshViews has the view rebuild its display; with a
    // replacement the view first makes the document copy it (ReplaceTree).
    void ReplaceTree(const MoveTree& tree);
    void RefreshViews(const MoveTree* replacement);

    // Asks whether to save when the book is modified. Returns true when the caller may go on
    // (saved, discarded, or nothing to save); false after Cancel or a failed save.
    bool SaveModified();

    // The file commands. Each asks SaveModified first where work could be lost.
    bool OnFileNew();
    bool OnFileOpen();
    // Opens fileName as Open does (the command line, a recent file, a dropped file). Returns
    // false, keeping the open book, when the user cancelled or the file could not be read.
    bool OpenDocumentFile(const QString& fileName);
    bool OnFileSave();
    bool OnFileSaveAs();

    // New without the question: a fresh tree (root only, default options), no file.
    bool OnNewDocument();
    // Loads fileName through the tree's checked loader. A file that cannot be read keeps the
    // open book and is reported in a message box ("Failed to open document." or "Unexpected
    // file format." with the loader's reason). Returns true when the book was replaced.
    bool OnOpenDocument(const QString& fileName);
    // Writes the book to fileName (beside it first, then renamed over it). A failed save is
    // reported and keeps the old file. Returns true when the book was written.
    bool OnSaveDocument(const QString& fileName);

    // The book commands.
    void OnImportPgn();
    void OnCreateBook();
    void OnGenerateFen();
    void OnBookOptions();

    // The modeless import dialog, once it has been opened (nullptr before).
    ProcessPGN* ImportDialog() const;
    // Closes and deletes the import dialog (stopping its run); done before the frame goes.
    void DestroyImportDialog();
    // Stops a running import and waits for it (the application is closing); the dialog stays.
    void StopImport();
    // Before the application closes: when the import dialog holds games that were not taken
    // over, asks whether to take them over into the book. Returns false after Cancel.
    bool KeepImportedGames();

signals:
    // The title or the modified mark changed.
    void TitleChanged();
    // A book was opened from or saved to fileName (for the recent-file list).
    void DocumentFileUsed(const QString& fileName);

private:
    QPointer<ProcessPGN> m_pImportDlg;
    QuarnBibView* m_view = nullptr;
    QWidget* m_window = nullptr;
    QString m_pathName;
    bool m_modified = false;
};
