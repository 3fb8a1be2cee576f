#pragma once

// The main window: menu bar, tool bar, status bar and the view in the middle. Its title is
// "<document> - Quarn Book Creator" with Qt's modified mark.

#include <QHash>
#include <QMainWindow>

class QAction;
class QMenu;
class HelpDlg;
class QLabel;
class QuarnBibDoc;
class QuarnBibView;
class RecentFileList;

class MainFrame : public QMainWindow {
    Q_OBJECT

public:
    MainFrame(QuarnBibDoc& doc, RecentFileList& recentFiles, QWidget* parent = nullptr);
    ~MainFrame() override;

    // The action of a command id (app/CommandIds.h); nullptr for an id without one. The recent
    // files are CmdRecentFile + 0..9 while listed.
    QAction* Action(int id) const;
    QuarnBibView* View() const { return m_view; }

    // Opens a file as Open does and records it in the recent-file list; a file of the list that
    // cannot be opened leaves the list.
    bool OpenFile(const QString& fileName);
    // The same for a name in the file system's bytes (the command line's), which need not be
    // UTF-8.
    bool OpenFileNamed(const QByteArray& fileName);

protected:
    // Lets the commands' shortcuts win over the key bindings of the view's text fields.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void UpdateTitle();
    // Undo and Redo enabled and named after the steps they would take.
    void UpdateUndoItems();
    void UpdateRecentFiles();
    QAction* MakeAction(int id, const QString& text, const QString& prompt = {});

    QuarnBibDoc& m_doc;
    RecentFileList& m_recentFiles;
    QuarnBibView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentSeparatorAfter = nullptr; // the separator that ends the recent files
    QHash<int, QAction*> m_actions;
    HelpDlg* m_help = nullptr; // made the first time Help is asked for, then shown again
    QList<QAction*> m_recentActions;
};
