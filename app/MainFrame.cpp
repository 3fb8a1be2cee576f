#include "app/MainFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUndoStack>

#include "app/AboutDlg.h"
#include "app/AppIcons.h"
#include "app/CommandIds.h"
#include "app/HelpDlg.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"

namespace {
const char* const FrameTitle = "Quarn Book Creator";
const char* const IdleText = "Ready";

// The status-bar prompt (first line) and tool tip (second line) of a command.
struct CommandPrompt {
    int id;
    const char* prompt;
};
const CommandPrompt Prompts[] = {
    {CmdImportPgn, "Imports a PGN File.\nImport PGN"},
    {CmdCreateBook, "Creates a quarn book file.\nCreate book"},
    {CmdCreatePolyglotBook, "Creates a Polyglot book for other engines.\nCreate Polyglot book"},
    {CmdImportPolyglotBook, "Adds the moves of a Polyglot book.\nImport Polyglot book"},
    {CmdMergeBook, "Adds the games of another book.\nMerge book"},
    {CmdOrderByGames, "Orders the tree by amount of games played.\nOrder by games"},
    {CmdOrderByLikeliness, "Orders the tree by likelyness to play the move.\nOrder by Likelyness"},
    {CmdAddChildMove, "Adds a move at the selected board position.\nAdd child move"},
    {CmdCalculateWeight, "Recalculates the weight and overwrites user modifikation for the "
                         "selected move.\nCalculate weight"},
    {CmdDeleteMove, "Deletes the selected move with all moves that only it leads to.\nDelete move"},
    {CmdShowResultBars, "Shows the results of each move's games as bars beside it.\nShow "
                        "result bars"},
    {CmdFindNextLost, "Finds the next lost position in the move tree with where the the analysed "
                      "chess program was thrown out of book.\n Find next unknown lost position."},
    {CmdFindNextManual, "Finds next position in the move tree, where the weight has been changed "
                        "manually.\nFind next manual changed weight"},
    {CmdBoardOptions, "Opens an option dialog - NOT YET IMPLEMENTED\nNOT YET IMPLEMENTED"},
    {CmdFileNew, "Creates a new book.\nNew"},
    {CmdFileOpen, "Opens a book.\nOpen"},
    {CmdFileSave, "Saves the current book.\nSave"},
    {CmdFileSaveAs, "Saves the active book with a new name.\nSave as"},
    {CmdAppExit, "Beendet die Anwendung und fordert zum Speichern der Dokumente auf.\nBeenden"},
    // The platform's standard prompts.
    {CmdRecentFile, "Open this document\nOpen"},
    {CmdEditUndo, "Undo the last action\nUndo"},
    {CmdEditRedo, "Redo the previously undone action\nRedo"},
    {CmdEditCut, "Cut the selection and put it on the Clipboard\nCut"},
    {CmdEditCopy, "Copies the position of the selected move (FEN) to the clipboard.\nCopy"},
    {CmdEditCopyLine, "Copies the moves that lead to the selected move (SAN) to the "
                      "clipboard.\nCopy line"},
    {CmdEditPaste, "Selects the position (FEN) or the line of moves (SAN) on the "
                   "clipboard.\nPaste"},
    {CmdViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
    {CmdViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    {CmdHelpContents, "Explains the labels, the book options, the import, the files and the "
                      "keys.\nHelp"},
    {CmdAppAbout, "Display program information, version number and copyright\nAbout"},
    {CmdFilePrint, "Print the active document\nPrint"},
};

// Commands whose keys a text field keeps for itself while it has the focus (Del, Ctrl+C,
// Ctrl+V work on its text there).
const char* const YieldsToFields = "yieldsToTextFields";
void YieldToTextFields(QAction* action)
{
    action->setProperty(YieldsToFields, true);
}

QString PromptOf(int id)
{
    for (const CommandPrompt& p : Prompts)
        if (p.id == id) return QString::fromUtf8(p.prompt);
    return {};
}

QString RecentText(int index, const QString& fileName)
{
    QString shown = QDir::toNativeSeparators(fileName);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}
} // namespace

MainFrame::MainFrame(QuarnBibDoc& doc, RecentFileList& recentFiles, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_recentFiles(recentFiles)
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(AppIcon());
    m_view = new QuarnBibView(doc, this);
    setCentralWidget(m_view);
    m_doc.SetWindow(this);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    UpdateRecentFiles();
    UpdateTitle();
    setAcceptDrops(true);
    resize(900, 640);
    // A text field with the focus takes keys such as Ctrl+A (select all) or Ctrl+U (delete
    // the line) before the window's shortcuts; the menu promises them as commands, so the
    // view's fields give way to every shortcut of an enabled command.
    for (QLineEdit* edit : m_view->findChildren<QLineEdit*>()) edit->installEventFilter(this);

    connect(&m_doc, &QuarnBibDoc::TitleChanged, this, &MainFrame::UpdateTitle);
    connect(&m_doc, &QuarnBibDoc::StatusMessage, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
        statusBar()->repaint(); // the window waits meanwhile
    });
    connect(&m_doc, &QuarnBibDoc::DocumentFileUsed, this, [this](const QString& fileName) {
        m_recentFiles.Add(fileName);
        UpdateRecentFiles();
    });
    connect(m_view, &QuarnBibView::OrderChanged, this, [this](bool byGames) {
        Action(byGames ? CmdOrderByGames : CmdOrderByLikeliness)->setChecked(true);
    });
}

MainFrame::~MainFrame()
{
    m_doc.SetWindow(nullptr);
}

QAction* MainFrame::Action(int id) const
{
    return m_actions.value(id, nullptr);
}

QAction* MainFrame::MakeAction(int id, const QString& text, const QString& prompt)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("action%1").arg(id));
    const QString lines = prompt.isEmpty() ? PromptOf(id) : prompt;
    if (!lines.isEmpty()) {
        const qsizetype cut = lines.indexOf(QLatin1Char('\n'));
        action->setStatusTip(lines.left(cut));
        if (cut >= 0) action->setToolTip(lines.mid(cut + 1));
    }
    m_actions.insert(id, action);
    return action;
}

void MainFrame::CreateActions()
{
    QStyle* style = QApplication::style();
    auto icon = [style](const char* name, QStyle::StandardPixmap standard) {
        return ThemeIcon(QString::fromLatin1(name), style->standardIcon(standard));
    };
    auto iconOnly = [](const char* name) { return ThemeIcon(QString::fromLatin1(name), QIcon()); };

    QAction* a = MakeAction(CmdFileNew, QStringLiteral("&New"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    a->setIcon(icon("document-new", QStyle::SP_FileIcon));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnFileNew(); });

    a = MakeAction(CmdFileOpen, QStringLiteral("&Open..."));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    a->setIcon(icon("document-open", QStyle::SP_DialogOpenButton));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnFileOpen(); });

    a = MakeAction(CmdFileSave, QStringLiteral("&Save"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    a->setIcon(icon("document-save", QStyle::SP_DialogSaveButton));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnFileSave(); });

    a = MakeAction(CmdFileSaveAs, QStringLiteral("Save &as..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnFileSaveAs(); });

    a = MakeAction(CmdImportPgn, QStringLiteral("Import &PGN..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnImportPgn(); });
    a = MakeAction(CmdCreateBook, QStringLiteral("Create &Book ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnCreateBook(); });
    a = MakeAction(CmdCreatePolyglotBook, QStringLiteral("Create Pol&yglot Book ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnCreatePolyglotBook(); });
    a = MakeAction(CmdImportPolyglotBook, QStringLiteral("&Import Polyglot Book ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnImportPolyglotBook(); });
    a = MakeAction(CmdMergeBook, QStringLiteral("&Merge Book ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnMergeBook(); });
    a = MakeAction(CmdGenerateFen, QStringLiteral("Generate &FEN\u00B4s ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnGenerateFen(); });

    a = MakeAction(CmdRecentFile, QStringLiteral("Last File"));
    a->setEnabled(false);

    a = MakeAction(CmdAppExit, QStringLiteral("E&xit"));
    connect(a, &QAction::triggered, this, &QWidget::close);

    // Undo and Redo follow the document's steps: enabled while there is one, named after it.
    QUndoStack& steps = m_doc.UndoStack();
    a = MakeAction(CmdEditUndo, QStringLiteral("&Undo"));
    a->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    a->setIcon(iconOnly("edit-undo"));
    connect(a, &QAction::triggered, &steps, &QUndoStack::undo);
    a = MakeAction(CmdEditRedo, QStringLiteral("&Redo"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    a->setIcon(iconOnly("edit-redo"));
    connect(a, &QAction::triggered, &steps, &QUndoStack::redo);
    connect(&steps, &QUndoStack::indexChanged, this, &MainFrame::UpdateUndoItems);
    connect(&steps, &QUndoStack::cleanChanged, this, &MainFrame::UpdateUndoItems);
    UpdateUndoItems();

    // Cut has no handler: shown, never enabled.
    a = MakeAction(CmdEditCut, QStringLiteral("Cu&t"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    a->setIcon(iconOnly("edit-cut"));
    a->setEnabled(false);
    a = MakeAction(CmdEditCopy, QStringLiteral("&Copy"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    a->setIcon(ThemeIcon(QStringLiteral("edit-copy"), CopyIcon()));
    YieldToTextFields(a); // the text selected in a field is copied there
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnCopy);
    a = MakeAction(CmdEditCopyLine, QStringLiteral("Copy &Line"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnCopyLine);
    a = MakeAction(CmdEditPaste, QStringLiteral("&Paste"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    a->setIcon(ThemeIcon(QStringLiteral("edit-paste"), PasteIcon()));
    YieldToTextFields(a); // the weight field takes a pasted number
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnPaste);
    // Enabled while the clipboard holds text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto pasteable = [a, clipboard] { a->setEnabled(!clipboard->text().isEmpty()); };
    connect(clipboard, &QClipboard::dataChanged, a, pasteable);
    pasteable();

    a = MakeAction(CmdAddChildMove, QStringLiteral("&Add Child Move ..."));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnAddChildMove);
    a = MakeAction(CmdCalculateWeight, QStringLiteral("Calculate &Weight"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnCalculateWeight);
    a = MakeAction(CmdDeleteMove, QStringLiteral("&Delete Move"));
    a->setShortcut(QKeySequence(Qt::Key_Delete));
    YieldToTextFields(a); // Del in the weight field deletes a digit
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnDeleteMove);

    a = MakeAction(CmdViewToolbar, QStringLiteral("&Toolbar"));
    a->setCheckable(true);
    a->setChecked(true);
    a = MakeAction(CmdViewStatusBar, QStringLiteral("&Statusbar"));
    a->setCheckable(true);
    a->setChecked(true);

    auto* order = new QActionGroup(this);
    a = MakeAction(CmdOrderByGames, QStringLiteral("Ordered by &Games"));
    a->setCheckable(true);
    a->setChecked(m_view->OrderByGames());
    order->addAction(a);
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnOrderByGames);
    a = MakeAction(CmdOrderByLikeliness, QStringLiteral("Ordered by Likelyness"));
    a->setCheckable(true);
    a->setChecked(!m_view->OrderByGames());
    order->addAction(a);
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnOrderByLikeliness);

    a = MakeAction(CmdShowResultBars, QStringLiteral("Show &Result Bars"));
    a->setCheckable(true);
    a->setChecked(QSettings().value(QStringLiteral("View/Show Result Bars"), true).toBool());
    m_view->SetResultBarsShown(a->isChecked());
    connect(a, &QAction::toggled, m_view, [this](bool shown) {
        m_view->SetResultBarsShown(shown);
        QSettings().setValue(QStringLiteral("View/Show Result Bars"), shown);
    });

    a = MakeAction(CmdFindNextLost, QStringLiteral("Find &next unknown lost position"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnFindNextLost);
    a = MakeAction(CmdFindNextManual, QStringLiteral("Find next &manual weight"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnFindNextManual);
    a = MakeAction(CmdFindFen, QStringLiteral("Find FEN ..."));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnFindFen);
    a = MakeAction(CmdBoardOptions, QStringLiteral("Book Builder &Options ..."));
    connect(a, &QAction::triggered, m_view, &QuarnBibView::OnBoardOptions);
    a = MakeAction(CmdBookOptions, QStringLiteral("&Book Options ..."));
    connect(a, &QAction::triggered, &m_doc, [this] { m_doc.OnBookOptions(); });

    a = MakeAction(CmdHelpContents, QStringLiteral("Quarn Book Builder &Help"));
    a->setShortcut(QKeySequence(Qt::Key_F1));
    a->setIcon(ThemeIcon(QStringLiteral("help-contents"), QIcon()));
    connect(a, &QAction::triggered, this, [this] {
        if (!m_help) m_help = new HelpDlg(this);
        m_help->show();
        m_help->raise();
        m_help->activateWindow();
    });

    a = MakeAction(CmdAppAbout, QStringLiteral("&About Quarn Book Builder..."));
    a->setIcon(icon("help-about", QStyle::SP_MessageBoxInformation));
    connect(a, &QAction::triggered, this, [this] {
        AboutDlg about(this);
        about.exec();
    });

    // Print has a tool-bar button and no handler.
    a = MakeAction(CmdFilePrint, QStringLiteral("&Print..."));
    a->setIcon(iconOnly("document-print"));
    a->setEnabled(false);
}

void MainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    for (int id : {CmdFileNew, CmdFileOpen, CmdFileSave, CmdFileSaveAs})
        m_fileMenu->addAction(Action(id));
    m_fileMenu->addSeparator();
    // The form's three, then the books of other engines and other books.
    for (int id : {CmdImportPgn, CmdCreateBook, CmdGenerateFen, CmdCreatePolyglotBook,
                   CmdImportPolyglotBook, CmdMergeBook})
        m_fileMenu->addAction(Action(id));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(Action(CmdRecentFile));
    m_recentSeparatorAfter = m_fileMenu->addSeparator();
    m_fileMenu->addAction(Action(CmdAppExit));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    for (int id : {CmdEditUndo, CmdEditRedo}) edit->addAction(Action(id));
    edit->addSeparator();
    for (int id : {CmdEditCut, CmdEditCopy, CmdEditCopyLine, CmdEditPaste})
        edit->addAction(Action(id));
    edit->addSeparator();
    for (int id : {CmdAddChildMove, CmdCalculateWeight, CmdDeleteMove}) edit->addAction(Action(id));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    for (int id : {CmdViewToolbar, CmdViewStatusBar}) view->addAction(Action(id));
    view->addSeparator();
    for (int id : {CmdOrderByGames, CmdOrderByLikeliness}) view->addAction(Action(id));
    view->addSeparator();
    view->addAction(Action(CmdShowResultBars));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    for (int id : {CmdFindNextLost, CmdFindNextManual, CmdFindFen}) tools->addAction(Action(id));
    tools->addSeparator();
    for (int id : {CmdBoardOptions, CmdBookOptions}) tools->addAction(Action(id));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    for (int id : {CmdHelpContents, CmdAppAbout}) help->addAction(Action(id));
}

void MainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setMovable(true);
    for (int id : {CmdFileNew, CmdFileOpen, CmdFileSave}) m_toolBar->addAction(Action(id));
    m_toolBar->addSeparator();
    for (int id : {CmdEditCut, CmdEditCopy, CmdEditPaste}) m_toolBar->addAction(Action(id));
    m_toolBar->addSeparator();
    for (int id : {CmdFilePrint, CmdAppAbout}) m_toolBar->addAction(Action(id));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    QAction* toggle = Action(CmdViewToolbar);
    connect(toggle, &QAction::toggled, m_toolBar, &QWidget::setVisible);
    connect(m_toolBar, &QToolBar::visibilityChanged, toggle, [this, toggle](bool) {
        // Only a hide the user asked for unticks the item; a minimised window keeps it.
        if (!isMinimized()) toggle->setChecked(!m_toolBar->isHidden());
    });
}

void MainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The lock indicators: Qt can read no lock state portably, so they stand greyed.
    for (const char* text : {"UF", "NUM", "RF"}) {
        auto* pane = new QLabel(QString::fromLatin1(text), bar);
        pane->setEnabled(false);
        pane->setAccessibleName(QString::fromLatin1(text));
        bar->addPermanentWidget(pane);
    }
    bar->showMessage(QString::fromLatin1(IdleText));
    connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
        if (message.isEmpty()) bar->showMessage(QString::fromLatin1(IdleText));
    });
    QAction* toggle = Action(CmdViewStatusBar);
    connect(toggle, &QAction::toggled, bar, &QWidget::setVisible);
}

void MainFrame::UpdateUndoItems()
{
    const QUndoStack& steps = m_doc.UndoStack();
    auto update = [](QAction* action, bool can, const char* word, QString step) {
        action->setEnabled(can);
        step.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QString text = QStringLiteral("&") + QLatin1String(word);
        if (!step.isEmpty()) text += QLatin1Char(' ') + step;
        action->setText(text);
    };
    update(Action(CmdEditUndo), steps.canUndo(), "Undo", steps.undoText());
    update(Action(CmdEditRedo), steps.canRedo(), "Redo", steps.redoText());
}

void MainFrame::UpdateTitle()
{
    setWindowTitle(m_doc.Title() + QStringLiteral("[*] - ") + QString::fromLatin1(FrameTitle));
    setWindowModified(m_doc.IsModified());
}

void MainFrame::UpdateRecentFiles()
{
    for (QAction* action : m_recentActions) {
        m_fileMenu->removeAction(action);
        m_actions.remove(action->data().toInt());
        delete action;
    }
    m_recentActions.clear();
    const QStringList& files = m_recentFiles.Files();
    QAction* placeholder = m_actions.value(CmdRecentFile);
    if (files.isEmpty()) {
        if (!placeholder) {
            placeholder = MakeAction(CmdRecentFile, QStringLiteral("Last File"));
            placeholder->setEnabled(false);
            m_fileMenu->insertAction(m_recentSeparatorAfter, placeholder);
        }
        return;
    }
    if (placeholder) {
        m_fileMenu->removeAction(placeholder);
        m_actions.remove(CmdRecentFile);
        delete placeholder;
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString fileName = files[i];
        QAction* action =
            MakeAction(CmdRecentFile + i, RecentText(i, fileName), PromptOf(CmdRecentFile));
        action->setData(CmdRecentFile + i);
        connect(action, &QAction::triggered, this, [this, fileName] { OpenFile(fileName); });
        m_fileMenu->insertAction(m_recentSeparatorAfter, action);
        m_recentActions.append(action);
    }
}

bool MainFrame::OpenFileNamed(const QByteArray& fileName)
{
    if (!m_doc.ReadyToCloseBook()) return false;
    return m_doc.OnOpenDocumentNamed(fileName);
}

bool MainFrame::OpenFile(const QString& fileName)
{
    if (!m_doc.ReadyToCloseBook()) return false;
    if (m_doc.OnOpenDocument(fileName)) return true;
    if (m_recentFiles.Files().contains(QFileInfo(fileName).absoluteFilePath())) {
        m_recentFiles.Remove(fileName);
        UpdateRecentFiles();
    }
    return false;
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    if (m_doc.ReadyToCloseBook()) {
        // The application is going: a running import ends now, not behind a closed window.
        m_doc.StopImport();
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : std::as_const(m_actions)) {
        if (!action->isEnabled() || action->property(YieldsToFields).toBool()) continue;
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                // Not taken by the field: the shortcut map delivers it to the command.
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MainFrame::dropEvent(QDropEvent* event)
{
    // One document at a time: of several dropped books the last one is opened. Dropped PGN
    // files are games to import, not books: they go to the import dialog's file list, after
    // the book (if any) is open, so that the import starts from it.
    QString last;
    QList<QUrl> games;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        if (ProcessPGN::IsPgnFileName(url.toLocalFile()))
            games << url;
        else
            last = url.toLocalFile();
    }
    if (last.isEmpty() && games.isEmpty()) return;
    event->acceptProposedAction();
    if (!last.isEmpty() && !OpenFile(last)) return;
    if (games.isEmpty()) return;
    m_doc.OnImportPgn();
    (void)m_doc.ImportDialog()->AddDroppedFiles(games); // only PGN names were collected
}
