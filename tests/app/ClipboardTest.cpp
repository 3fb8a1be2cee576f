// The clipboard commands: Copy puts the selected move's FEN there, Copy Line its moves in SAN,
// and Paste goes to the item of a FEN or a SAN line, or says why it cannot.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "app/AppMessages.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "tests/app/AppShell.h"
#include "tests/app/BookSamples.h"

namespace {
struct Shell : AppShell {
    Shell()
    {
        QApplication::clipboard()->clear();
        MoveTree book;
        e4c5nf3 = Line(book, "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6");
        transposed = Line(book, "1. Nf3 d6 2. e4 c5"); // reaches 1. e4 c5 2. Nf3 d6
        Line(book, "1. d4 Nf6 2. c4 e6");
        doc.ReplaceTree(std::move(book));
        doc.SetModifiedFlag(false);
        frame.show();
    }
    QuarnBibView* View() const { return frame.View(); }
    QString Fen() const { return Child<QLineEdit>(frame.View(), "fen")->text(); }
    void Trigger(int id) { frame.Action(id)->trigger(); }

    std::vector<int> e4c5nf3, transposed;
};

// Pastes text and answers the message that follows, if any; returns its text ("" for none).
QString Paste(Shell& shell, const QString& text)
{
    QApplication::clipboard()->setText(text);
    auto message = std::make_shared<QString>();
    auto answered = WhenModal([message](QWidget* box) {
        *message = MessageText(box);
        PressButton(box);
    });
    shell.Trigger(CmdEditPaste);
    if (!*answered) {
        // No box came: the armed handler would catch a later one, so one is shown and taken.
        ShowMessage(nullptr, QStringLiteral("none"));
        return QString();
    }
    return *message;
}
} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    // Copied and pasted back, a FEN and a line select what was copied: the line the very
    // item (also on a transposed path, through its own moves), the FEN the item of that
    // position the searches find (for a transposed item, the owner's).
    void CopiedFensAndLinesPasteBackToTheirItems()
    {
        Shell shell;
        struct Case {
            const char* name;
            SearchPath item;
            SearchPath fenItem; // where the FEN leads
        };
        const std::vector<int>& main = shell.e4c5nf3;
        const std::vector<int>& other = shell.transposed;
        const Case cases[] = {
            {"the root", {1, 0}, {1, 0}},
            {"a move of White", ItemPath(main, 1), ItemPath(main, 1)},
            {"ten plies deep", ItemPath(main), ItemPath(main)},
            {"a transposed item", ItemPath(other), ItemPath(main, 4)},
            {"below a transposed item",
             [&] {
                 SearchPath p = ItemPath(other);
                 p.push_back(main[4]); // 3. d4 from the shared list
                 ++p[0];
                 return p;
             }(),
             ItemPath(main, 5)},
        };
        for (const Case& c : cases) {
            QVERIFY2(shell.View()->SelectPath(c.item), c.name);
            const QString fen = shell.Fen();
            shell.Trigger(CmdEditCopy);
            QCOMPARE(QApplication::clipboard()->text(), fen);
            QVERIFY(shell.View()->SelectPath({2, 0, shell.doc.Tree().FirstChild(0)}));
            QCOMPARE(Paste(shell, fen), QString());
            QVERIFY2(shell.View()->SelectedPath() == c.fenItem, c.name);
            QCOMPARE(shell.Fen(), fen);

            if (c.item[0] == 1) continue; // the root has no line
            QVERIFY(shell.View()->SelectPath(c.item));
            shell.Trigger(CmdEditCopyLine);
            const QString line = QApplication::clipboard()->text();
            QVERIFY(shell.View()->SelectPath({1, 0}));
            QCOMPARE(Paste(shell, line), QString());
            QVERIFY2(shell.View()->SelectedPath() == c.item, qPrintable(line));
        }
        QVERIFY(shell.View()->SelectPath(ItemPath(main, 3)));
        shell.Trigger(CmdEditCopyLine);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1. e4 c5 2. Nf3"));
        QVERIFY(shell.View()->SelectPath({1, 0}));
        shell.Trigger(CmdEditCopyLine); // nothing to copy for the root
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1. e4 c5 2. Nf3"));
    }

    // The keys reach the commands from the tree: Ctrl+C copies the FEN (not the label, as a
    // tree view would), Ctrl+Shift+C the line, Ctrl+V goes to the line.
    void KeysOfTheTreeReachTheCommands()
    {
        Shell shell;
        auto* tree = Child<QTreeView>(shell.View(), "tree");
        const SearchPath item = ItemPath(shell.e4c5nf3, 3);
        QVERIFY(shell.View()->SelectPath(item));
        MakeActive(&shell.frame);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), shell.Fen());
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1. e4 c5 2. Nf3"));
        QVERIFY(shell.View()->SelectPath({1, 0}));
        MakeActive(&shell.frame);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(shell.View()->SelectedPath(), item);
    }

    // What Paste reads and what it says when it cannot go there; the selection stays then.
    void PastedTextsAreReadOrRefusedWithTheReason()
    {
        Shell shell;
        const SearchPath nf3 = ItemPath(shell.e4c5nf3, 3);
        struct Case {
            const char* text;
            SearchPath selected; // empty: the selection stays
            const char* message;
        };
        const Case cases[] = {
            {"1.e4 c5 2.Nf3", nf3, ""},
            {"[Event \"x\"]\n[White \"a\"]\n\n1. e4 c5\n2. Nf3 d6 *\n", ItemPath(shell.e4c5nf3, 4), ""},
            {"rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", nf3, ""},
            {"1. e4 e5", {},
             "The book does not hold the line 1. e4 e5: the book has no move e5 after 1. e4."},
            {"1. e4 Qh4", {}, "The book does not hold the line 1. e4 Qh4: Qh4: "},
            {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", {},
             "The book does not hold the position "
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1."},
            {"rnbqkbnr/pppppppp/8/8 w", {}, "rnbqkbnr/pppppppp/8/8 w is not a position in FEN: "},
            {"  \n ", {}, "The clipboard holds no position and no moves."},
        };
        for (const Case& c : cases) {
            const SearchPath before = ItemPath(shell.transposed, 2);
            QVERIFY(shell.View()->SelectPath(before));
            const QString message = Paste(shell, QString::fromUtf8(c.text));
            const QString expected = QString::fromUtf8(c.message);
            QVERIFY2(expected.isEmpty() ? message.isEmpty() : message.startsWith(expected),
                     qPrintable(QString::fromUtf8(c.text) + QStringLiteral(" -> ") + message));
            QVERIFY2(shell.View()->SelectedPath() == (c.selected.empty() ? before : c.selected),
                     c.text);
        }
        // Nothing on the clipboard: nothing to paste.
        QApplication::clipboard()->clear();
        QVERIFY(!shell.frame.Action(CmdEditPaste)->isEnabled());
        QApplication::clipboard()->setText(QStringLiteral("e4"));
        QVERIFY(shell.frame.Action(CmdEditPaste)->isEnabled());
    }
};

QB_APP_TEST(ClipboardTest);
#include "ClipboardTest.moc"
