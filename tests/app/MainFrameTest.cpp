// The frame's command table: menus, their items in order with separators, shortcuts, enabled
// and checked states, status prompts and tool tips, the tool bar and the status bar.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QFile>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/HelpDlg.h"
#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "tests/app/AppShell.h"

namespace {
// Builds a live main frame in each test and checks it from outside: one test walks the menus
// against a hand-written table, the others trigger actions, press keys or read the bars and
// compare what follows. The table is constant and positional, so a menu item added, moved or
// reworded in the frame needs the same change here at the same place. Actions outside the menu
// walk are looked up by command id through the frame. Each test makes its own Shell, which leaves
// the clipboard empty, and the expected enabled states hold only for that fresh state.
struct Item {
    const char* text; // "-" for a separator
    // Compared as one joined string, so the order of several keys counts: "Ctrl+Z, Alt+Backspace"
    // fails if the action lists Alt+Backspace first.
    const char* keys; // portable key names, ", " between several
    bool enabled;
    // Holds two expectations in one number: -1 demands an action that is not checkable, while 0
    // and 1 demand a checkable one in that state. "&Toolbar" with 1 must therefore be both
    // checkable and checked.
    int checked; // -1 not checkable, 0 unchecked, 1 checked
    const char* statusTip;
};

struct Menu {
    const char* title;
    std::vector<Item> items;
};

// Only the "-" is read for a separator; the comparison moves on before it reaches the other
// fields, so their values here don't matter.
const Item Separator{"-", "", true, -1, ""};

// From the book builder's menu resource and string table; "Strg" became real Ctrl shortcuts.
const std::vector<Menu> Menus = {
    {"&File",
     {
         {"&New", "Ctrl+N", true, -1, "Creates a new book."},
         {"&Open...", "Ctrl+O", true, -1, "Opens a book."},
         {"&Save", "Ctrl+S", true, -1, "Saves the current book."},
         {"Save &as...", "", true, -1, "Saves the active book with a new name."},
         Separator,
         {"Import &PGN...", "", true, -1, "Imports a PGN File."},
         {"Create &Book ...", "", true, -1, "Creates a quarn book file."},
         {"Generate &FEN\u00B4s ...", "", true, -1, ""},
         // "Pol&yglot": the P is Import PGN's.
         {"Create Pol&yglot Book ...", "", true, -1, "Creates a Polyglot book for other engines."},
         {"&Import Polyglot Book ...", "", true, -1, "Adds the moves of a Polyglot book."},
         {"&Merge Book ...", "", true, -1, "Adds the games of another book."},
         Separator,
         {"Last File", "", false, -1, "Open this document"},
         Separator,
         {"E&xit", "", true, -1,
          "Beendet die Anwendung und fordert zum Speichern der Dokumente auf."},
     }},
    {"&Edit",
     {
         {"&Undo", "Ctrl+Z, Alt+Backspace", false, -1, "Undo the last action"},
         {"&Redo", "Ctrl+Y, Ctrl+Shift+Z", false, -1, "Redo the previously undone action"},
         Separator,
         {"Cu&t", "Ctrl+X, Shift+Del", false, -1, "Cut the selection and put it on the Clipboard"},
         {"&Copy", "Ctrl+C, Ctrl+Ins", true, -1,
          "Copies the position of the selected move (FEN) to the clipboard."},
         {"Copy &Line", "Ctrl+Shift+C", true, -1,
          "Copies the moves that lead to the selected move (SAN) to the clipboard."},
         // Enabled while the clipboard holds text (emptied for the test).
         {"&Paste", "Ctrl+V, Shift+Ins", false, -1,
          "Selects the position (FEN) or the line of moves (SAN) on the clipboard."},
         Separator,
         {"&Add Child Move ...", "Ctrl+A", true, -1, "Adds a move at the selected board position."},
         {"Calculate &Weight", "Ctrl+W", true, -1,
          "Recalculates the weight and overwrites user modifikation for the selected move."},
         {"&Delete Move", "Del", true, -1,
          "Deletes the selected move with all moves that only it leads to."},
     }},
    {"&View",
     {
         {"&Toolbar", "", true, 1, "Show or hide the toolbar"},
         {"&Statusbar", "", true, 1, "Show or hide the status bar"},
         Separator,
         {"Ordered by &Games", "", true, 1, "Orders the tree by amount of games played."},
         {"Ordered by Likelyness", "", true, 0, "Orders the tree by likelyness to play the move."},
         Separator,
         {"Show &Result Bars", "", true, 1,
          "Shows the results of each move's games as bars beside it."},
     }},
    {"&Tools",
     {
         {"Find &next unknown lost position", "Ctrl+U", true, -1,
          "Finds the next lost position in the move tree with where the the analysed chess "
          "program was thrown out of book."},
         {"Find next &manual weight", "Ctrl+M", true, -1,
          "Finds next position in the move tree, where the weight has been changed manually."},
         {"Find FEN ...", "", true, -1, ""},
         Separator,
         {"Book Builder &Options ...", "", true, -1,
          "Opens an option dialog - NOT YET IMPLEMENTED"},
         {"&Book Options ...", "", true, -1, ""},
     }},
    {"&Help",
     {
         {"Quarn Book Builder &Help", "F1", true, -1,
          "Explains the labels, the book options, the import, the files and the keys."},
         {"&About Quarn Book Builder...", "", true, -1,
          "Display program information, version number and copyright"},
     }},
};

// Turns an action's shortcuts into the form used in the table's keys column.
QString Keys(const QAction* action)
{
    QStringList keys;
    // The portable form keeps key names independent of the platform and the user's language, so
    // that the table's "Ctrl+N" matches everywhere.
    for (const QKeySequence& k : action->shortcuts())
        keys << k.toString(QKeySequence::PortableText);
    // An action without shortcuts gives an empty string, which is what the rows with "" expect.
    return keys.join(QLatin1String(", "));
}

// The clipboard is emptied for the state of Paste.
struct Shell : AppShell {
    // The base AppShell is built before this body runs, so the frame already exists when the
    // clipboard is emptied, and Paste has to follow that change to show as disabled.
    Shell() { QApplication::clipboard()->clear(); }
};
} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    // Qt Test calls this after each test function, also after a failed one. The test's local frame
    // is destroyed by then, so warnings raised while it is torn down count against the same test.
    void cleanup() { CheckNoWarnings(); }

    // Walks menus and items by index, comparing the counts first and then each property of an item
    // with its row.
    void MenusHoldTheCommandTable()
    {
        Shell shell;
        const QList<QAction*> bar = shell.frame.menuBar()->actions();
        // Has to come before the loop: a mismatch returns from the test here, so the indexing
        // below can't run past the end of the shorter list.
        QCOMPARE(bar.size(), static_cast<qsizetype>(Menus.size()));
        for (std::size_t m = 0; m < Menus.size(); ++m) {
            // An action in the menu bar need not own a menu, so the pointer is checked before its
            // title is read.
            QMenu* menu = bar[static_cast<qsizetype>(m)]->menu();
            QVERIFY(menu);
            QCOMPARE(menu->title(), QString::fromUtf8(Menus[m].title));
            const QList<QAction*> items = menu->actions();
            QCOMPARE(items.size(), static_cast<qsizetype>(Menus[m].items.size()));
            for (std::size_t i = 0; i < Menus[m].items.size(); ++i) {
                const Item& want = Menus[m].items[i];
                const QAction* got = items[static_cast<qsizetype>(i)];
                // The index starts at 0 and counts separators, so "&File item 4" is the line after
                // "Save &as...".
                const QString where = QStringLiteral("%1 item %2").arg(menu->title()).arg(i);
                if (QString::fromUtf8(want.text) == QLatin1String("-")) {
                    QVERIFY2(got->isSeparator(), qPrintable(where));
                    continue;
                }
                QCOMPARE(got->text(), QString::fromUtf8(want.text));
                QCOMPARE(Keys(got), QString::fromUtf8(want.keys));
                QCOMPARE(got->isEnabled(), want.enabled);
                QCOMPARE(got->isCheckable(), want.checked != -1);
                // The checked state is compared only for checkable rows; for -1 there is no state
                // to expect.
                if (want.checked != -1) QCOMPARE(got->isChecked(), want.checked == 1);
                QCOMPARE(got->statusTip(), QString::fromUtf8(want.statusTip));
                // The tab form of the resource ("\tStrg+N") would show literally in Qt.
                QVERIFY2(!got->text().contains(QLatin1Char('\t')), qPrintable(where));
            }
        }
    }

    // View > Show Result Bars turns the bars of the view off and on, and the next start keeps
    // the choice.
    void ResultBarsFollowTheViewItemAndAreKept()
    {
        {
            // The inner block ends the life of both frames before the settings are cleared, so
            // nothing they might store on their way out is left for later tests.
            Shell shell;
            QVERIFY(shell.frame.View()->ResultBarsShown());
            // Triggering a checkable action flips it, so the bars go from their default of shown
            // to hidden.
            shell.frame.Action(CmdShowResultBars)->trigger();
            QVERIFY(!shell.frame.View()->ResultBarsShown());
            RecentFileList recent;
            QuarnBibDoc doc;
            // The second frame stands in for the next start. The first one is still alive, so the
            // choice must have been stored when the item was triggered, not when the frame closes.
            MainFrame next(doc, recent);
            QVERIFY(!next.Action(CmdShowResultBars)->isChecked());
            QVERIFY(!next.View()->ResultBarsShown());
            next.Action(CmdShowResultBars)->trigger();
            QVERIFY(next.View()->ResultBarsShown());
        }
        // Other tests expect the item checked as it is by default, so no stored choice may remain.
        ClearSettings();
    }

    // F1 shows the help in the application (one window, shown again), with the text the
    // README's help section holds word for word.
    void HelpShowsTheTextOfTheReadme()
    {
        Shell shell;
        shell.frame.show();
        shell.frame.Action(CmdHelpContents)->trigger();
        // The lookup works only while the help window is a child of the frame.
        auto* help = shell.frame.findChild<HelpDlg*>();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->windowTitle(), QStringLiteral("Quarn Book Builder Help"));
        const QString shown = Child<QTextBrowser>(help, "helpText")->toPlainText();
        for (const char* words : {"The labels of the tree", "Min. rel. weight (%)", "Load to depth",
                                  "Polyglot", "Ctrl+Shift+C"})
            QVERIFY2(shown.contains(QLatin1String(words)), words);
        help->close();
        // The second trigger must show the same window again. The help pointer is used after it,
        // so closing must not delete the dialog.
        shell.frame.Action(CmdHelpContents)->trigger();
        QCOMPARE(shell.frame.findChildren<HelpDlg*>().size(), 1);
        QVERIFY(help->isVisible());

        // The path is joined from string literals at compile time, so the test needs the source
        // tree in place when it runs.
        QFile readme(QStringLiteral(QB_SOURCE_DIR "/README.md"));
        // Opened without text translation, so the line ends arrive as stored; the search for "-->"
        // with a newline needs plain line feeds.
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // The inner search finds the opening marker and the outer one the end of that same
        // comment. Without the marker the inner search gives -1, the outer one then starts at the
        // last character and finds nothing, and the check below fails.
        const qsizetype from = text.indexOf(QStringLiteral("-->\n"), text.indexOf(QStringLiteral("<!-- help:")));
        const qsizetype to = text.indexOf(QStringLiteral("<!-- end of help -->"));
        QVERIFY(from > 0 && to > from);
        // The 4 is the length of "-->" and its newline. With from at 100 and to at 500 the call is
        // mid(104, 396), the characters 104 to 499, without either marker.
        QCOMPARE(text.mid(from + 4, to - from - 4), HelpDlg::Text());
    }

    void ToolBarHoldsItsButtonsWithTips()
    {
        Shell shell;
        struct Button {
            // 0 marks a separator, for which the tip and the enabled state are not compared.
            int id;
            const char* tip;
            bool enabled;
        };
        // clang-format off
        const Button want[] = {
            {CmdFileNew,   "New",   true},
            {CmdFileOpen,  "Open",  true},
            {CmdFileSave,  "Save",  true},
            {0,            "",      true},
            {CmdEditCut,   "Cut",   false},
            {CmdEditCopy,  "Copy",  true},
            {CmdEditPaste, "Paste", false},
            {0,            "",      true},
            {CmdFilePrint, "Print", false},
            {CmdAppAbout,  "About", true},
        };
        // clang-format on
        const QList<QAction*> got = Child<QToolBar>(&shell.frame, "ToolBar")->actions();
        QCOMPARE(got.size(), static_cast<qsizetype>(std::size(want)));
        for (std::size_t i = 0; i < std::size(want); ++i) {
            const QAction* a = got[static_cast<qsizetype>(i)];
            if (want[i].id == 0) {
                QVERIFY(a->isSeparator());
                continue;
            }
            // Compares pointers, not texts: the tool bar must hold the very action that the frame
            // gives for the id, so one enabled state serves each place that shows it.
            QCOMPARE(a, shell.frame.Action(want[i].id));
            QCOMPARE(a->toolTip(), QString::fromLatin1(want[i].tip));
            QCOMPARE(a->isEnabled(), want[i].enabled);
            // Only an enabled button must have an icon; a disabled one such as Print may lack it.
            QVERIFY2(!a->icon().isNull() || !a->isEnabled(), qPrintable(a->text()));
        }
        // The prompts whose tool tips differ from their menu text.
        QCOMPARE(shell.frame.Action(CmdFindNextLost)->toolTip(),
                 QStringLiteral(" Find next unknown lost position."));
        QCOMPARE(shell.frame.Action(CmdCalculateWeight)->toolTip(),
                 QStringLiteral("Calculate weight"));
        QCOMPARE(shell.frame.Action(CmdAppExit)->toolTip(), QStringLiteral("Beenden"));
    }

    void StatusBarIdlesOnReadyWithItsIndicators()
    {
        Shell shell;
        shell.frame.show();
        QStatusBar* bar = shell.frame.statusBar();
        QCOMPARE(bar->currentMessage(), QStringLiteral("Ready"));
        QStringList panes;
        // Labels without text are skipped, and the rest come in the order of the status bar's
        // children, so the order in which the indicators are created matters.
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (!label->text().isEmpty()) panes << label->text();
        QCOMPARE(panes, (QStringList{"UF", "NUM", "RF"}));
        // A prompt replaces it while shown, and it comes back.
        bar->showMessage(QStringLiteral("Opens a book."));
        // Clearing a QStatusBar leaves its message empty by itself, so the frame has to put
        // "Ready" back, and at once, as no events are processed before the next line.
        bar->clearMessage();
        QCOMPARE(bar->currentMessage(), QStringLiteral("Ready"));
    }

    void ToolbarAndStatusbarItemsShowAndHideThem()
    {
        Shell shell;
        shell.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.frame));
        QAction* toolbar = shell.frame.Action(CmdViewToolbar);
        QAction* statusbar = shell.frame.Action(CmdViewStatusBar);
        toolbar->trigger();
        // Asks for the bar's own hidden flag, which does not depend on whether the window around
        // it is visible.
        QVERIFY(Child<QToolBar>(&shell.frame, "ToolBar")->isHidden());
        QVERIFY(!toolbar->isChecked());
        toolbar->trigger();
        QVERIFY(!Child<QToolBar>(&shell.frame, "ToolBar")->isHidden());
        QVERIFY(toolbar->isChecked());
        statusbar->trigger();
        QVERIFY(shell.frame.statusBar()->isHidden());
        QVERIFY(!statusbar->isChecked());
        statusbar->trigger();
        QVERIFY(!shell.frame.statusBar()->isHidden());
    }

    void OrderItemsAreExclusive()
    {
        Shell shell;
        QAction* games = shell.frame.Action(CmdOrderByGames);
        QAction* likeliness = shell.frame.Action(CmdOrderByLikeliness);
        // Likeliness goes first because the games order is the default; each trigger then changes
        // the state, and the exclusion is seen in both directions.
        likeliness->trigger();
        QVERIFY(likeliness->isChecked());
        QVERIFY(!games->isChecked());
        games->trigger();
        QVERIFY(games->isChecked());
        QVERIFY(!likeliness->isChecked());
    }

    void CommandShortcutsWinOverTheViewsTextFields()
    {
        // Regression: a text field of the view with the focus took Ctrl+A as select all, so
        // the menu's Add Child Move shortcut did nothing there.
        Shell shell;
        shell.frame.show();
        for (QLineEdit* edit :
             {Child<QLineEdit>(&shell.frame, "weight"), Child<QLineEdit>(&shell.frame, "fen")}) {
            // Without a window manager nobody gives the window back its activation after a
            // message box.
            MakeActive(&shell.frame);
            edit->setFocus();
            QVERIFY(edit->hasFocus());
            // The tree selects its current item when it gets the focus; nothing is selected now.
            Child<QTreeView>(&shell.frame, "tree")->selectionModel()->clearSelection();
            QString text;
            // Must be set up before the key is pressed: the message box is modal and holds up the
            // key click until this callback has read its text and pressed a button.
            auto asked = WhenModal([&](QWidget* box) {
                text = MessageText(box);
                PressButton(box);
            });
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QVERIFY(*asked);
            // This message comes from the command run without a selected move, so it proves that
            // the key reached Add Child Move and not just that some box appeared.
            QCOMPARE(text, QStringLiteral("You have to select a parent node"));
            // Select all in the field would have left its text selected here.
            QVERIFY(edit->selectedText().isEmpty());
        }
        // The keys of Copy, Paste and Delete Move stay with the field that has the focus:
        // Ctrl+C copies the text selected in it (not the whole FEN, as the command would).
        QLineEdit* fen = Child<QLineEdit>(&shell.frame, "fen");
        // Emptied again so that the text found below can only come from the Ctrl+C that follows.
        QApplication::clipboard()->clear();
        MakeActive(&shell.frame);
        fen->setFocus();
        fen->setSelection(0, 8);
        QTest::keyClick(fen, Qt::Key_C, Qt::ControlModifier);
        // Just the 8 selected characters may arrive; the command would have put the whole position
        // there.
        QCOMPARE(QApplication::clipboard()->text(), fen->text().left(8));
    }
};
QB_APP_TEST(MainFrameTest);

#include "MainFrameTest.moc"
