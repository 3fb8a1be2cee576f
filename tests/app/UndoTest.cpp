// Undo and Redo of every change a user makes in the window: each step taken back and made
// again gives the book's very bytes, the items name the step, the modified mark follows the
// stack's clean state, keystrokes of one weight are one step, and an undone move leaves every
// item that showed it.

#include <functional>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>
#include <QtTest>

#include "app/BoardWidget.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "app/SpinButtons.h"
#include "book/HandMoves.h"
#include "gdi/GDIChessBoard.h"
#include "tests/app/AppShell.h"
#include "tests/app/BookSamples.h"
#include "tests/app/ShownView.h"

namespace {
struct Shell : AppShell {
    Shell() { frame.show(); }
    QuarnBibView* View() const { return frame.View(); }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(frame.View(), name); }
    void Trigger(int id) { frame.Action(id)->trigger(); }
    // The menu text of an item without its mnemonic.
    QString Text(int id) const { return frame.Action(id)->text().remove(QLatin1Char('&')); }
    // The book as saved now.
    QByteArray Bytes() { return SavedBytes(doc.Tree(), scratch.File(QStringLiteral("now.book"))); }
    // Selects the item of the line (moves in SAN from the start) that the book holds.
    void Select(const std::string& moves)
    {
        SearchPath path{1, 0};
        Position position;
        std::istringstream words(moves);
        for (std::string san; words >> san;) {
            const int move = position.ReadSAN(san.c_str());
            path.push_back(doc.Tree().FindChild(path.back(), move));
            ++path[0];
            position.DoMove(move);
        }
        QVERIFY(View()->SelectPath(path));
    }
    // Presses key on widget, as the user does in the window (which must be active for the
    // commands' keys).
    void Press(QWidget* widget, Qt::Key key)
    {
        MakeActive(&frame);
        widget->setFocus();
        QTest::keyClick(widget, key);
    }
    // Types into the weight field as the user does, the field taking the focus first (and
    // losing it when the focus goes elsewhere, which ends the step).
    void TypeWeight(const QString& text)
    {
        QLineEdit* weight = Edit("weight");
        MakeActive(&frame);
        weight->setFocus();
        weight->selectAll(); // Ctrl+A would be Add Child Move
        QTest::keyClicks(weight, text);
    }

    Scratch scratch;
};

// Drags a piece on the view's board from one square to another ("e2", "e4").
void Drag(BoardWidget* board, const char* from, const char* to)
{
    auto centre = [board](const char* name) {
        const int square = (name[1] - '1') * 8 + (name[0] - 'a');
        const Point origin = board->Board().SquarePosition(square);
        const int s = board->Board().SquareSize().cx;
        return QPoint(origin.x + s / 2, origin.y + s / 2);
    };
    const QPoint a = centre(from), b = centre(to);
    QTest::mousePress(board, Qt::LeftButton, {}, a);
    QTest::mouseMove(board, (a + b) / 2);
    QTest::mouseMove(board, b);
    QTest::mouseRelease(board, Qt::LeftButton, {}, b);
}

// Three games of one line, as a file for the import dialog.
QString WriteGames(const Scratch& scratch)
{
    const QString path = QFileInfo(scratch.File(QStringLiteral("games.pgn"))).absoluteFilePath();
    QFile file(path);
    const QByteArray games = "[Result \"1-0\"] 1. e4 c5 2. Nf3 d6 1-0\n\n"
                             "[Result \"0-1\"] 1. d4 d5 0-1\n\n"
                             "[Result \"1/2-1/2\"] 1. e4 e5 1/2-1/2\n\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(games) != games.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class UndoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    // Every kind of step in turn, each on the book the steps before made: the Undo item names
    // it, Undo gives the bytes of the book before it and Redo those after it. At the end the
    // whole stack is undone back to the empty book, which is not modified, and redone.
    void EachStepUndoneAndRedoneRestoresTheBook()
    {
        Shell shell;
        QCOMPARE(shell.Text(CmdEditUndo), QStringLiteral("Undo"));
        QVERIFY(!shell.frame.Action(CmdEditUndo)->isEnabled());
        QVERIFY(!shell.frame.Action(CmdEditRedo)->isEnabled());
        const QString games = WriteGames(shell.scratch);
        struct Step {
            const char* name;
            std::function<void()> act;
            const char* step;
        };
        const Step steps[] = {
            {"a piece dragged", [&] {
                 shell.Select("");
                 Drag(Child<BoardWidget>(shell.View(), "board"), "e2", "e4");
             }, "Add Move 1.e2e4"},
            {"Add Child Move", [&] {
                 auto typed = WhenModal([](QWidget* dialog) {
                     Child<QLineEdit>(dialog, "move")->setText(QStringLiteral("c5"));
                     PressButton(dialog);
                 });
                 shell.Trigger(CmdAddChildMove);
                 QVERIFY(*typed);
             }, "Add Move 1...c7c5"},
            {"a weight typed", [&] { shell.TypeWeight(QStringLiteral("25")); },
             "Weight of 1...c7c5"},
            {"a weight stepped", [&] {
                 shell.Select("e4");
                 auto* spin = Child<SpinButtons>(shell.View(), "weightSpin");
                 spin->Step(1);
                 spin->Step(1);
             }, "Weight of 1.e2e4"},
            {"Calculate Weight", [&] { shell.Trigger(CmdCalculateWeight); },
             "Calculate Weight of 1.e2e4"},
            {"Book options", [&] {
                 auto set = WhenModal([](QWidget* dialog) {
                     Child<QLineEdit>(dialog, "pgnWin")->setText(QStringLiteral("7"));
                     PressButton(dialog);
                 });
                 shell.Trigger(CmdBookOptions);
                 QVERIFY(*set);
             }, "Book Options"},
            {"an import taken over", [&] {
                 shell.Trigger(CmdImportPgn);
                 ProcessPGN& dialog = *shell.doc.ImportDialog();
                 Child<QLineEdit>(&dialog, "fileList")->setText(games);
                 Child<QLineEdit>(&dialog, "minGameDepth")->setText(QStringLiteral("0"));
                 Child<QPushButton>(&dialog, "import")->click();
                 QTRY_COMPARE_WITH_TIMEOUT(dialog.ImportState(), ProcessPGN::State::Ready, 60000);
                 Child<QPushButton>(&dialog, "ok")->click();
             }, "Import PGN"},
            {"a move with games deleted", [&] {
                 shell.Select("e4 c5");
                 auto asked = WhenModal([](QWidget* box) {
                     QCOMPARE(MessageText(box),
                              QStringLiteral("Delete 1...c7c5? It was played in 1 games, which "
                                             "leave the book with it."));
                     PressButton(box, QStringLiteral("Delete"));
                 });
                 shell.Press(Child<QTreeView>(shell.View(), "tree"), Qt::Key_Delete);
                 QVERIFY(*asked);
             }, "Delete Move 1...c7c5"},
        };
        QUndoStack& stack = shell.doc.UndoStack();
        QList<QByteArray> books{shell.Bytes()};
        for (const Step& s : steps) {
            const int count = stack.count();
            s.act();
            const QByteArray after = shell.Bytes();
            QVERIFY2(after != books.back(), s.name);
            QVERIFY2(stack.count() == count + 1, s.name); // one step, however many keys
            QCOMPARE(shell.Text(CmdEditUndo), QStringLiteral("Undo ") + QLatin1String(s.step));
            QVERIFY(shell.frame.isWindowModified());
            shell.Trigger(CmdEditUndo);
            QVERIFY2(shell.Bytes() == books.back(), s.name);
            QCOMPARE(shell.Text(CmdEditRedo), QStringLiteral("Redo ") + QLatin1String(s.step));
            QCOMPARE(shell.frame.isWindowModified(), count != 0);
            shell.Trigger(CmdEditRedo);
            QVERIFY2(shell.Bytes() == after, s.name);
            books << after;
        }
        for (qsizetype i = books.size() - 2; i >= 0; --i) {
            shell.Trigger(CmdEditUndo);
            QVERIFY(shell.Bytes() == books[i]);
        }
        QVERIFY(!shell.frame.isWindowModified());
        QVERIFY(!shell.frame.Action(CmdEditUndo)->isEnabled());
        for (qsizetype i = 1; i < books.size(); ++i) {
            shell.Trigger(CmdEditRedo);
            QVERIFY(shell.Bytes() == books[i]);
        }
        QVERIFY(!shell.frame.Action(CmdEditRedo)->isEnabled());
    }

    // The mark shows whether the book differs from the one saved: Undo back to the save
    // clears it, and a step made after undoing past the save keeps it until the next save.
    // New and Open start with no steps.
    void ModifiedMarkFollowsTheSavedState()
    {
        Shell shell;
        const Position start;
        auto add = [&](const char* san) {
            QVERIFY(shell.doc.AddMove(start, start.ReadSAN(san), 10) != -1);
        };
        add("e4");
        QVERIFY(shell.frame.isWindowModified());
        shell.Trigger(CmdEditUndo);
        QVERIFY(!shell.frame.isWindowModified());
        shell.Trigger(CmdEditRedo);
        QVERIFY(shell.frame.isWindowModified());

        const QString file = shell.scratch.File(QStringLiteral("saved.book"));
        auto chosen = ChooseInFileDialog(file);
        shell.Trigger(CmdFileSaveAs);
        QVERIFY(*chosen);
        QVERIFY(!shell.frame.isWindowModified());
        shell.Trigger(CmdEditUndo);
        QVERIFY(shell.frame.isWindowModified());
        shell.Trigger(CmdEditRedo);
        QVERIFY(!shell.frame.isWindowModified());

        shell.Trigger(CmdEditUndo);
        add("d4"); // the saved book cannot be reached by Undo or Redo any more
        QVERIFY(shell.frame.isWindowModified());
        shell.Trigger(CmdEditUndo);
        QVERIFY(shell.frame.isWindowModified());
        shell.Trigger(CmdFileSave);
        QVERIFY(!shell.frame.isWindowModified());

        chosen = ChooseInFileDialog(file);
        shell.Trigger(CmdFileOpen);
        QVERIFY(*chosen);
        QVERIFY(!shell.frame.Action(CmdEditUndo)->isEnabled());
        QVERIFY(!shell.frame.Action(CmdEditRedo)->isEnabled());
        add("c4");
        auto discarded =
            WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Discard")); });
        shell.Trigger(CmdFileNew);
        QVERIFY(*discarded);
        QVERIFY(!shell.frame.Action(CmdEditUndo)->isEnabled());
        QVERIFY(!shell.frame.isWindowModified());
    }

    // What the user does to one weight field until leaving it is one step; another item, Return
    // or the focus elsewhere ends the step; typing back to the weight shown makes none.
    void WeightKeystrokesJoinIntoOneStep()
    {
        struct Case {
            const char* name;
            std::function<void(Shell&)> act;
            int steps;
            std::int32_t manual; // e4's manualWeight afterwards (10 before)
        };
        const Case cases[] = {
            {"typed", [](Shell& s) { s.TypeWeight(QStringLiteral("253")); }, 1, 253},
            {"typed and stepped",
             [](Shell& s) {
                 s.TypeWeight(QStringLiteral("25"));
                 Child<SpinButtons>(s.View(), "weightSpin")->Step(1);
             },
             1, 26},
            {"Return between",
             [](Shell& s) {
                 s.TypeWeight(QStringLiteral("25"));
                 QTest::keyClick(s.Edit("weight"), Qt::Key_Return);
                 s.TypeWeight(QStringLiteral("7"));
             },
             2, 7},
            {"another item between",
             [](Shell& s) {
                 s.TypeWeight(QStringLiteral("25"));
                 s.Select("d4");
                 s.Select("e4");
                 s.TypeWeight(QStringLiteral("7"));
             },
             2, 7},
            {"the focus elsewhere between",
             [](Shell& s) {
                 s.TypeWeight(QStringLiteral("25"));
                 Child<QTreeView>(s.View(), "tree")->setFocus();
                 s.TypeWeight(QStringLiteral("7"));
             },
             2, 7},
            {"typed back", [](Shell& s) { s.TypeWeight(QStringLiteral("10")); }, 0, 10},
        };
        for (const Case& c : cases) {
            Shell shell;
            const Position start;
            for (const char* san : {"e4", "d4"}) shell.doc.AddMove(start, start.ReadSAN(san), 10);
            shell.Select("e4");
            const int before = shell.doc.UndoStack().count();
            c.act(shell);
            QVERIFY2(shell.doc.UndoStack().count() == before + c.steps, c.name);
            QCOMPARE(shell.doc.Tree().Node(1).manualWeight, c.manual);
            // Undone, e4 weighs 10 again and shows it.
            for (int i = 0; i < c.steps; ++i) shell.Trigger(CmdEditUndo);
            QCOMPARE(shell.doc.Tree().Node(1).manualWeight, 10);
            QCOMPARE(shell.Edit("weight")->text(), QStringLiteral("10"));
        }
    }

    // An undone step shows the item it changed: the weight's item, and for an undone move the
    // item it was added under; Redo shows the move again.
    void UndoAndRedoSelectTheItemOfTheStep()
    {
        Shell shell;
        const Position start;
        for (const char* san : {"e4", "d4"}) shell.doc.AddMove(start, start.ReadSAN(san), 10);
        shell.Select("e4");
        shell.TypeWeight(QStringLiteral("30"));
        shell.Select("d4");
        shell.Trigger(CmdEditUndo);
        QCOMPARE(shell.View()->SelectedPath(), (SearchPath{2, 0, 1}));
        QCOMPARE(shell.Edit("weight")->text(), QStringLiteral("10"));
        shell.Trigger(CmdEditRedo);
        QCOMPARE(shell.Edit("weight")->text(), QStringLiteral("30"));

        Drag(Child<BoardWidget>(shell.View(), "board"), "e7", "e5");
        const SearchPath e5 = shell.View()->SelectedPath();
        QCOMPARE(e5, (SearchPath{3, 0, 1, 3}));
        shell.Trigger(CmdEditUndo);
        QCOMPARE(shell.View()->SelectedPath(), (SearchPath{2, 0, 1}));
        QCOMPARE(shell.doc.Tree().FirstChild(1), -1);
        shell.Trigger(CmdEditRedo);
        QCOMPARE(shell.View()->SelectedPath(), e5);
        QCOMPARE(shell.Edit("moves")->text(), QStringLiteral("1. e2e4 e7e5"));
    }

    // Delete Move asks first when games went through the move (Cancel keeps it), deletes a
    // move without games at once, and selects the parent's item afterwards; in the weight field
    // the Del key deletes a digit.
    void DeleteMoveAsksForMovesWithGames()
    {
        Shell shell;
        MoveTree book;
        String error;
        QVERIFY(AddSanLine(book, {"e4", "e5", "Nf3"}, 10, error));
        QVERIFY(AddSanLine(book, {"d4"}, 10, error));
        book.Node(book.FindChild(0, Position().ReadSAN("e4"))).whiteWins = 3;
        shell.doc.ReplaceTree(std::move(book));
        shell.doc.SetModifiedFlag(false);
        QTreeView* tree = Child<QTreeView>(shell.View(), "tree");

        shell.Select("e4");
        MakeActive(&shell.frame); // the commands' keys would reach the window
        shell.Edit("weight")->setFocus();
        shell.Edit("weight")->setCursorPosition(0);
        QCOMPARE(shell.Edit("weight")->text(), QStringLiteral("19")); // 3 games won and 10
        QTest::keyClick(shell.Edit("weight"), Qt::Key_Delete);
        QCOMPARE(shell.Edit("weight")->text(), QStringLiteral("9"));
        QCOMPARE(shell.doc.Tree().NodeCount(), 5);
        shell.Trigger(CmdEditUndo); // the weight typed

        auto cancelled = WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Cancel")); });
        shell.Press(tree, Qt::Key_Delete);
        QVERIFY(*cancelled);
        QCOMPARE(shell.doc.Tree().NodeCount(), 5);
        QVERIFY(!shell.frame.isWindowModified());

        shell.Select("e4 e5");
        shell.Press(tree, Qt::Key_Delete); // no games: no question
        QCOMPARE(shell.doc.Tree().NodeCount(), 3);
        QCOMPARE(shell.Edit("moves")->text(), QStringLiteral("1. e2e4"));
        QCOMPARE(shell.Text(CmdEditUndo), QStringLiteral("Undo Delete Move 1...e7e5"));
        shell.Trigger(CmdEditUndo);
        QCOMPARE(shell.doc.Tree().NodeCount(), 5);
        QCOMPARE(shell.Edit("moves")->text(), QStringLiteral("1. e2e4 e7e5"));
        shell.Select(""); // the root is no move
        shell.Trigger(CmdDeleteMove);
        QCOMPARE(shell.doc.Tree().NodeCount(), 5);
    }

    // A move added below a transposed position shows under every item of that position;
    // undone, it leaves all of them, and items whose list it was alone in lose their expander,
    // also one shown after the move came and never opened (under the model tester, which
    // checks every change of rows).
    void AnUndoneMoveLeavesEveryItemThatShowedIt()
    {
        Shown s;
        const std::vector<int> first = Line(s.book, "1. e4 e5 2. Nf3 Nc6");
        const std::vector<int> second = Line(s.book, "1. Nf3 Nc6 2. e4 e5");
        const std::vector<int> third = Line(s.book, "1. e4 Nc6 2. Nf3 e5");
        s.Show();
        s.Click(second);
        s.Click(first);
        BookTreeModel* model = s.Model();
        auto item = [&](const std::vector<int>& nodes) {
            QModelIndex index = model->RootIndex();
            for (int node : nodes) index = model->ChildOf(index, node);
            return QPersistentModelIndex(index);
        };
        const QPersistentModelIndex a = item(first), b = item(second);
        s.TreeCtrl()->expand(b); // opened while empty
        const Position position = After("1. e4 e5 2. Nf3 Nc6");
        s.view.AddMoveAndSelect(position.ReadSAN("Bb5"), 10, position);
        QCOMPARE(model->rowCount(a), 1);
        QCOMPARE(model->rowCount(b), 1);
        const SearchPath added = s.view.SelectedPath();

        // An item of the position shown only now, not opened: it has the move to open.
        s.Click(third);
        const QPersistentModelIndex c = item(third);
        QVERIFY(model->hasChildren(c) && !model->IsFetched(c));

        s.doc.UndoStack().undo();
        QCOMPARE(model->rowCount(a), 0);
        QCOMPARE(model->rowCount(b), 0);
        QVERIFY(!model->hasChildren(a));
        QVERIFY(!model->hasChildren(b));
        QVERIFY(!model->hasChildren(c));
        QVERIFY(c.isValid());
        QCOMPARE(s.view.SelectedPath(), ItemPath(first));

        s.doc.UndoStack().redo();
        QCOMPARE(model->rowCount(a), 1);
        QCOMPARE(model->rowCount(b), 1);
        QCOMPARE(model->rowCount(c), 1);
        QCOMPARE(s.view.SelectedPath(), added);
        QCOMPARE(model->data(model->index(0, 0, b)).toString().left(9), QStringLiteral("3.f1b5 [G"));
    }
};

QB_APP_TEST(UndoTest);
#include "UndoTest.moc"
