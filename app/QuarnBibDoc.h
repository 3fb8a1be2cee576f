#pragma once

// The one document of the application, alive for the whole run: the book tree with its
// options, the file it came from, whether it has changed since, and the commands that work on
// the whole book (New, Open, Save, Save as, Import PGN, Create Book, Generate FEN's, Book
// options). New and Open reuse this object.
//
// The document is the one owner of the tree. Everybody reads it through Tree(); every change
// goes through the document's edits, each of which is one step of the user, marks the book
// modified and is announced by a signal once it is in place. The view, its model, the panel
// and the board follow those signals and never change the tree themselves; the import dialog
// hands the games it imported over through the callback the document gives it, and the
// document adds them to the book as it is then.
//
// Undo and Redo. Each edit is a command on the document's QUndoStack (UndoStack()), which
// makes the change when it is pushed and takes it back when undone, through the same
// announced changes; so an undone step reaches the view as any edit does. Every change of
// the tree goes through the stack, or empties it (New, Open): a command finds the tree as
// its step left it. The modified mark is the stack's distance from its clean state (a save
// sets it there). A change of the whole tree that should be one step (an import taken over,
// a merge of another book into this one) is ReplaceTree(tree, step text): the step keeps
// only what separates the two trees (book/TreeDiff.h), and undoing it brings the old tree
// back node for node.

#include <cstdint>

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include "app/FileStamp.h"
#include "book/MoveTree.h"
#include "chess/Position.h"

class QWidget;
class ProcessPGN;

class QuarnBibDoc : public QObject {
    Q_OBJECT

public:
    explicit QuarnBibDoc(QObject* parent = nullptr);
    ~QuarnBibDoc() override;

    // The book, read only; changed through the edits below.
    const MoveTree& Tree() const { return m_tree; }

    // The window that parents the dialogs and message boxes (none before the frame exists).
    void SetWindow(QWidget* window) { m_window = window; }

    // Edits of the book. Each marks the book modified when it changes something and announces
    // the change once it is made; items are paths from the root (see book/Presentation.h).
    //
    // The weight field: the item is to show weight shown, by the model's rule (SetItemWeight:
    // the difference goes into the node's manualWeight). Returns true when the node changed
    // (NodeChanged); the number the item shows changes nothing. Step "Weight of 1.e2e4":
    // further changes of the same item's weight join it until EndWeightStep.
    bool SetWeight(const SearchPath& item, std::int32_t shown);
    // The weight being typed is done (the field left, another item selected): the next change
    // of a weight is a step of its own.
    void EndWeightStep();
    // Calculate Weight: the item's node drops its correction (manualWeight 0). Returns true
    // when it had one (NodeChanged). Step "Calculate Weight of 1.e2e4".
    bool CalculateWeight(const SearchPath& item);
    // The node's manualWeight becomes manual. Returns true when it changed (NodeChanged).
    // Step "Weight of e2e4".
    bool SetManualWeight(int node, std::int32_t manual);
    // A move made by hand (Add Child Move, a piece dropped on the board): the packed move at
    // position, added below the node of position with manualWeight weight unless it is there
    // already (then it keeps its weight). Returns the move's node, or -1 when the book has no
    // node of position (nothing changes); added tells whether the move is new (ChildAdded).
    // Step "Add Move 1.e2e4", undone by taking the node back (ChildAboutToBeRemoved, then
    // ChildRemoved).
    // below: the item the move goes under, which Undo and Redo show (none: they show nothing).
    int AddMove(const Position& position, int move, std::int32_t weight, bool* added = nullptr,
                const SearchPath& below = {});
    // Delete Move: the item's move goes from its list with everything only it reaches
    // (MoveTree::DeleteMove). The nodes are renumbered, so the tree is announced as replaced
    // (TreeAboutToBeReplaced, TreeReplaced) and then the parent's item (StepItem). Returns
    // false, changing nothing, for no item, the root item and a path that does not lead
    // through the tree's lists. Step "Delete Move 1.e2e4".
    bool DeleteMove(const SearchPath& item);
    // Book options: the ten weight settings. Every weight may read differently afterwards, so
    // OptionsChanged is announced even for the same values (the display is rebuilt as after
    // any change of the options); a step is made only when a value changed, which the result
    // tells. Step "Book Options".
    bool SetOptions(const BookOptions& options);
    // A change of the whole tree as one step named step (an import taken over: "Import PGN";
    // a book merged into this one): tree replaces the book's tree (TreeAboutToBeReplaced,
    // then TreeReplaced) and is left empty. Undo and Redo go between the two trees in place.
    void ReplaceTree(MoveTree&& tree, const QString& step = QStringLiteral("Import PGN"));

    // The moves of the Polyglot book fileName added to the book as import-polyglot adds them
    // (ImportPolyglotFile, depth as there): the whole tree is announced as replaced, one step
    // "Import Polyglot Book", when a move was added. report receives what was done
    // (PolyglotImportSummary, then what was wrong with the file) or why the file could not be
    // read; then (false) nothing changes.
    bool ImportPolyglotBook(const QString& fileName, int depth, QString& report);
    // The book fileName added into this one by position and move (MoveTree::Merge: counters
    // add, a manual weight stays where this book has one, this book's options stay): one
    // change and one step "Merge Book", announced as the whole tree replaced. report
    // receives what the user is told: why the file could not be read (then, false, nothing
    // changes), or the merge's warnings (other options, moves left out), or nothing.
    bool MergeBook(const QString& fileName, QString& report);

    // The steps of the edits above, for Edit > Undo and Redo.
    QUndoStack& UndoStack() { return m_undo; }

    // The modified mark: the undo stack is away from its clean state (New, a successful load
    // and a successful save put it there), or the book was marked by hand.
    bool IsModified() const { return m_modified || !m_undo.isClean(); }
    // false: the book as it is now counts as saved (the stack's clean state); true: the book
    // counts as modified until the next save, whatever is undone.
    void SetModifiedFlag(bool modified = true);

    // The file of the book ("" while untitled) and the name shown for it ("Untitled" or the
    // file's name without its folder).
    const QString& PathName() const { return m_pathName; }
    QString Title() const;

    // Before the book is closed (New, Open, a drop, the end of the application): when the
    // import dialog holds games not taken over, asks whether they go into this book first;
    // then, when the book is modified, whether to save it. Returns true when the caller may
    // go on; false after Cancel or a failed save.
    bool ReadyToCloseBook();
    // Asks whether to save when the book is modified. Returns true when the caller may go on
    // (saved, discarded, or nothing to save); false after Cancel or a failed save.
    bool SaveModified();

    // The file commands. Each asks ReadyToCloseBook first where work could be lost.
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
    // open book and is reported in a message box: "Failed to open document." with the name
    // and the reason ("Is a directory", ...) when it cannot be opened, "Unexpected file
    // format." with the loader's reason when it is no book. Returns true when the book was
    // replaced.
    bool OnOpenDocument(const QString& fileName);
    // The same for a name in the file system's own bytes, which need not be UTF-8 (a name
    // from the command line); Qt's text cannot hold every such name.
    bool OnOpenDocumentNamed(const QByteArray& fileName);
    // Writes the book to fileName (beside it first, then renamed over it), holding the book's
    // lock as the command line does for its writes (waiting, with StatusMessage, while another
    // program holds it). When the book's own file was changed by another program since it
    // was opened or saved here, asks first whether to overwrite it. Where no file can be made
    // beside the book (a folder that takes no new file), asks whether to write the book into
    // its file instead, which a failed write leaves damaged; only Yes does. A failed save is
    // reported and keeps the old file. Returns true when the book was written.
    bool OnSaveDocument(const QString& fileName);

    // The book commands.
    void OnImportPgn();
    void OnCreateBook();
    void OnGenerateFen();
    void OnBookOptions();
    void OnCreatePolyglotBook();
    void OnImportPolyglotBook();
    void OnMergeBook();

    // The modeless import dialog, once it has been opened (nullptr before).
    ProcessPGN* ImportDialog() const;
    // Closes and deletes the import dialog (stopping its run); done before the frame goes.
    void DestroyImportDialog();
    // Stops a running import and waits for it (the application is closing); the dialog stays.
    void StopImport();

signals:
    // The whole tree is about to be replaced (New, Open, an import taken over). The old tree
    // is still in place: what names a place in it (the selected position's FEN) is taken now.
    void TreeAboutToBeReplaced();
    // The new tree is in place. Node indexes and paths of the old one mean nothing in it.
    void TreeReplaced();
    // The node's correction (or counters) changed: its weight, and with it the likeliness of
    // its siblings and the inclusion marks of the items above it, may read differently.
    void NodeChanged(int node);
    // child was appended to the child list of parentNode, which every node of that position
    // shares.
    void ChildAdded(int parentNode, int child);
    // child, the last of the child list of parentNode and the tree's newest node, is about to
    // be taken out of the tree (an added move undone); then it is gone.
    void ChildAboutToBeRemoved(int parentNode, int child);
    void ChildRemoved(int parentNode, int child);
    // An undone or redone step names the item it changed, for the view to select (also a
    // deletion when it is made: the item is then the deleted move's parent).
    void StepItem(const SearchPath& item);
    // The book options were set: every weight, likeliness and inclusion mark may differ.
    void OptionsChanged();
    // The title or the modified mark changed.
    void TitleChanged();
    // A book was opened from or saved to fileName (for the recent-file list).
    void DocumentFileUsed(const QString& fileName);
    // A passing note for the status bar (waiting for the book's lock); empty to clear it.
    void StatusMessage(const QString& text);

private:
    // The steps on the undo stack (app/DocSteps.h); each changes the tree only through the
    // functions below.
    friend class WeightStep;
    friend class AddMoveStep;
    friend class OptionsStep;
    friend class TreeStep;
    friend class DeleteMoveStep;

    // The changes themselves, announced.
    void ApplyManualWeight(int node, std::int32_t manual);
    // Returns the node added (-1: none) and the node of position it went below.
    int ApplyAddMove(const Position& position, int move, std::int32_t weight, int& parentNode);
    void ApplyTakeBack(int parentNode, int child);
    void ApplyOptions(const BookOptions& options);
    // Around a change of the whole tree in place.
    void BeginTreeChange();
    void EndTreeChange();
    MoveTree& EditTree() { return m_tree; }

    // OK of the import dialog: the games it imported, a book of their own, go into the book
    // (MoveTree::Merge) as one step "Import PGN"; games is left empty.
    void AddImportedGames(MoveTree&& games);
    // Puts tree in place of the book's tree, announced; tree is left empty.
    void SwapInTree(MoveTree&& tree);
    // After New or Open: games the import dialog still holds were made for the book that has
    // gone, so they are dropped, and a dialog on screen starts again from the new book.
    void RestartImport();
    // An output (Create Book, Generate FEN's, ...) that is the open book's file would destroy
    // it: refused with the command line's message. Returns true when output may be written.
    bool OutputIsNotTheBook(const QString& output);
    // When the import dialog holds games not taken over, asks whether they go into the book.
    // Returns false after Cancel.
    bool KeepImportedGames();

    // The book's file now has the name m_pathName (or none): watched from here on, and its
    // stamp taken as the file this document holds.
    void FileIsTheBook();
    // The watcher saw the book's file change: when it is another file than the one this
    // document holds and the book is not modified, offers to open it again.
    void OnFileChanged();
    // The folder of the book's file, where Open and Merge Book start ("" while untitled).
    QString BookFolder() const;
    // "NAME was changed by another program since it was opened. Overwrite it?"
    bool MayOverwrite(const QByteArray& name);
    // OnSaveDocument for a name in the file system's bytes.
    bool SaveNamed(const QByteArray& fileName);

    MoveTree m_tree;
    QPointer<ProcessPGN> m_pImportDlg;
    // The book's file as this document knows it (loaded or saved here), and the watcher of
    // its name; a change the user declined to load is not offered again.
    FileStamp m_stamp;
    FileStamp m_declined;
    QFileSystemWatcher m_watcher;
    bool m_changeDue = false;
    QWidget* m_window = nullptr;
    // The book's file: its name in the file system's bytes, and as text for the user (which
    // may differ from the bytes where they are not UTF-8).
    QByteArray m_fileName;
    QString m_pathName;
    bool m_modified = false; // marked by hand, beside the stack
    QUndoStack m_undo;
    int m_weightStep = 0; // changes of a weight with the same number join one step
};
