// The book view as the user drives it: its layout, the "Move Infos" panel of the selected item,
// typing a weight, Calculate Weight, the find commands, the order commands, rebuilding, Add
// Child Move and the board options.

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/LineInput.h"
#include "app/OptionDlg.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/SelMoveDlg.h"
#include "app/SpinButtons.h"
#include "chess/BoardInfo.h"
#include "core/TextError.h"
#include "gdi/GDIChessBoard.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/BookSamples.h"
#include "tests/app/ShownView.h"

namespace {
// Goes through After() and ToFEN(), so the expected text comes from the same writer the view uses,
// and a typed FEN matches a position reached by moves. FEN is plain ASCII, so Latin-1 loses
// nothing.
QString Fen(const std::string& line)
{
    return QString::fromLatin1(After(line).ToFEN().c_str());
}
} // namespace

class BookViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test; cleanup() then runs after each test and each data row, so
    // a warning is charged to the row that caused it.
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void LayoutFollowsTheClientSize_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("tree");
        QTest::addColumn<QRect>("group");
        QTest::addColumn<QRect>("firstEdit");
        QTest::addColumn<QRect>("weightEdit");
        QTest::addColumn<QRect>("board");
        // a = cx / 2, b = min(cx - a, cy - 150), x = a + 8, y = cy - 130. The board placed at
        // b by b settles at 8 * (s + 1) + 60 with s = (b - 60) / 8 + 1: 516 for 500, 460 for
        // 450.
        // clang-format off
        QTest::newRow("1000 x 700")                << QSize(1000, 700) << QRect(0, 0, 500, 700) << QRect(501, 550, 499, 150) << QRect(563, 570, 437, 20) << QRect(693, 670, 60, 20) << QRect(508, 0, 516, 516);
        QTest::newRow("height-limited 1200 x 600") << QSize(1200, 600) << QRect(0, 0, 600, 600) << QRect(601, 450, 599, 150) << QRect(663, 470, 537, 20) << QRect(793, 570, 60, 20) << QRect(608, 0, 460, 460);
        QTest::newRow("narrow edits keep 200")     << QSize(640, 480)  << QRect(0, 0, 320, 480) << QRect(321, 330, 319, 150) << QRect(383, 350, 257, 20) << QRect(513, 450, 60, 20) << QRect(328, 0, 332, 332);
        // clang-format on
    }

    void LayoutFollowsTheClientSize()
    {
        QFETCH(QSize, client);
        QFETCH(QRect, tree);
        QFETCH(QRect, group);
        QFETCH(QRect, firstEdit);
        QFETCH(QRect, weightEdit);
        QFETCH(QRect, board);
        Shown s;
        s.Show();
        s.view.resize(client);
        QCOMPARE(s.TreeCtrl()->geometry(), tree);
        QCOMPARE(Child<QGroupBox>(&s.view, "moveInfos")->geometry(), group);
        QCOMPARE(s.Edit("moves")->geometry(), firstEdit);
        QCOMPARE(s.WeightEdit()->geometry(), weightEdit);
        QCOMPARE(Child<SpinButtons>(&s.view, "weightSpin")->geometry(),
                 QRect(weightEdit.right() + 1, weightEdit.y(), 15, 20));
        QCOMPARE(s.Board()->geometry(), board);
    }

    // The splitter is the gap between the tree and the board: dragging it moves the edge, with
    // the panel and the board following it as the layout above places them; the panel keeps
    // the room of its last row, the tree a little room. A new view starts where the last drag
    // left it (the settings keep it).
    void SplitterMovesTheEdgeAndIsKept()
    {
        ClearSettings();
        {
            Shown s;
            s.Show();
            s.view.resize(1000, 700);
            QWidget* handle = Child<QWidget>(&s.view, "splitter");
            QCOMPARE(handle->geometry(), QRect(500, 0, 8, 550));
            // Press, move by dx (relative to the handle where it stands), release over it
            // where it went.
            auto drag = [&](int dx) {
                const QPoint grab = handle->rect().center();
                const int before = handle->x();
                QTest::mousePress(handle, Qt::LeftButton, {}, grab);
                QTest::mouseMove(handle, grab + QPoint(dx, 0));
                QTest::mouseRelease(handle, Qt::LeftButton, {},
                                    grab + QPoint(dx - (handle->x() - before), 0));
            };
            drag(-200);
            QCOMPARE(s.TreeCtrl()->geometry(), QRect(0, 0, 300, 700));
            QCOMPARE(Child<QGroupBox>(&s.view, "moveInfos")->geometry(), QRect(301, 550, 699, 150));
            QCOMPARE(s.Board()->pos(), QPoint(308, 0));
            QCOMPARE(handle->geometry(), QRect(300, 0, 8, 550));
            QCOMPARE(s.view.TreeShare(), 300);

            drag(900); // as far as the panel lets it
            const int tree = s.TreeCtrl()->width();
            QVERIFY(tree > 500);
            const QRect spin = Child<SpinButtons>(&s.view, "weightSpin")->geometry();
            QVERIFY(spin.right() < 1000);
            drag(-2000); // and the tree keeps some room
            QCOMPARE(s.TreeCtrl()->width(), 120);
            drag(300 - 120);
            QCOMPARE(s.TreeCtrl()->width(), 300);
        }
        {
            Shown again;
            again.Show();
            again.view.resize(1200, 700);
            QCOMPARE(again.TreeCtrl()->width(), 360); // 300 of every 1000
        }
        ClearSettings();
    }

    // FourGames by hand: the root counts the white win and the draw, the engine's two wins;
    // its weight as a White move is 3 + 1 = 4, against a list whose best is 4 (100%). Nf3 has
    // one white win: weight 3, alone in its list. Positions keep no half-move clock, so a FEN
    // always says 0 there.
    void PanelShowsTheSelectedItem()
    {
        Shown s;
        Import(s.book, FourGames);
        s.Show();
        const std::vector<int> nf3 = Line(s.book, "1. e4 e5 2. Nf3");
        s.Click(nf3);
        QCOMPARE(s.Panel(),
                 (QStringList{"1. e2e4 e7e5 2. g1f3",
                              "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2",
                              "White:1  Draws:0  Black:0",
                              "White: {W:1 D:0 L:0}  Black: {W:0 D:0 L:0}", "100", "3"}));
        QVERIFY(s.BoardPosition().SamePosition(After("1. e4 e5 2. Nf3")));
        QCOMPARE(s.Board()->Board().markedMove, s.Tree().Node(nf3[2]).move);
        s.Click({});
        QCOMPARE(
            s.Panel(),
            (QStringList{"", QString::fromLatin1(Position::StartFEN), "White:1  Draws:1  Black:0",
                         "White: {W:1 D:0 L:0}  Black: {W:1 D:0 L:0}", "100", "4"}));
        QCOMPARE(s.Board()->Board().markedMove, 0);
        QVERIFY(!s.doc.IsModified());
    }

    // 1. e4 with 3 white wins and a draw weighs 3 * 3 + 1 = 10.
    void TypedWeightBecomesTheNodesWeight()
    {
        Shown s;
        const int e4 = Line(s.book, "1. e4")[0];
        s.book.Node(e4).whiteWins = 3;
        s.book.Node(e4).draws = 1;
        const int d4 = Line(s.book, "1. d4")[0];
        s.book.Node(d4).manualWeight = 5;
        s.Show();
        s.Click({e4});
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("10"));
        // Weights 10 and 5: levels 7 and 3, likeliness 70 and 30.
        QCOMPARE(s.Edit("likeliness")->text(), QStringLiteral("70"));
        QSignalSpy changed(s.Model(), &QAbstractItemModel::dataChanged);
        s.TypeWeight(QStringLiteral("25"));
        QCOMPARE(s.Tree().Node(e4).manualWeight, 15);
        QVERIFY(s.doc.IsModified());
        // Weights 25 and 5: levels 7 and 1, likeliness 87 and 12, shown at once in both
        // labels.
        QCOMPARE(s.Edit("likeliness")->text(), QStringLiteral("87"));
        const QModelIndex root = s.Model()->RootIndex();
        const QModelIndex d4Item = s.Model()->ChildOf(root, d4);
        QVERIFY(d4Item.data().toString().contains(QStringLiteral("[L:12%]")));
        bool d4Told = false;
        for (const QList<QVariant>& signal : changed) {
            const auto from = signal[0].value<QModelIndex>(), to = signal[1].value<QModelIndex>();
            d4Told = d4Told || (from.parent() == root && from.row() <= d4Item.row() &&
                                to.row() >= d4Item.row());
        }
        QVERIFY(d4Told);

        s.Click({d4});
        s.Click({e4});
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("25"));
        s.view.OnCalculateWeight();
        QCOMPARE(s.Tree().Node(e4).manualWeight, 0);
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("10"));
        QCOMPARE(s.Edit("likeliness")->text(), QStringLiteral("70"));
        // Only d4 keeps a correction now.
        s.Click({});
        s.view.OnFindNextManual();
        QCOMPARE(s.view.SelectedPath(), ItemPath({d4}));
        s.view.OnFindNextManual();
        QCOMPARE(s.view.SelectedPath(), ItemPath({d4}));
    }

    void SameNumberChangesNothing_data()
    {
        QTest::addColumn<int>("key"); // where the cursor goes first
        QTest::addColumn<QString>("typed");
        // The edit shows 10, and the rows turn it into "010", " 10", "+10" and "10kg". Each still
        // reads as 10: a leading zero does not mean octal, and letters behind the digits are
        // ignored.
        QTest::newRow("a leading zero") << int(Qt::Key_Home) << QStringLiteral("0");
        QTest::newRow("a leading blank") << int(Qt::Key_Home) << QStringLiteral(" ");
        QTest::newRow("a plus sign") << int(Qt::Key_Home) << QStringLiteral("+");
        QTest::newRow("letters after the digits") << int(Qt::Key_End) << QStringLiteral("kg");
    }

    void SameNumberChangesNothing()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        Shown s;
        const int e4 = Line(s.book, "1. e4")[0];
        s.book.Node(e4).whiteWins = 3;
        s.book.Node(e4).draws = 1;
        s.Show();
        s.Click({e4});
        QSignalSpy changed(s.Model(), &QAbstractItemModel::dataChanged);
        QTest::keyClick(s.WeightEdit(), static_cast<Qt::Key>(key));
        QTest::keyClicks(s.WeightEdit(), typed);
        QVERIFY(s.WeightEdit()->text() != QStringLiteral("10"));
        QCOMPARE(s.Tree().Node(e4).manualWeight, 0);
        QVERIFY(!s.doc.IsModified());
        QCOMPARE(changed.count(), 0);
    }

    // A node without games whose correction is -5 weighs 0. The difference is taken against
    // the 0 shown: 3 leaves -2 (still 0), 8 leaves 3.
    void ShortfallBelowZeroStays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("manual");
        QTest::addColumn<QString>("shownAgain");
        // Worked from the correction of -5 and the 0 on display: -5 + (3 - 0) = -2, and -5 + (8 -
        // 0) = 3. A text without a number leaves the -5 as it is.
        QTest::newRow("3") << QStringLiteral("3") << -2 << QStringLiteral("0");
        QTest::newRow("8") << QStringLiteral("8") << 3 << QStringLiteral("3");
        QTest::newRow("no number") << QStringLiteral("x") << -5 << QStringLiteral("0");
    }

    void ShortfallBelowZeroStays()
    {
        QFETCH(QString, typed);
        QFETCH(int, manual);
        QFETCH(QString, shownAgain);
        Shown s;
        const int e4 = Line(s.book, "1. e4")[0];
        const int d4 = Line(s.book, "1. d4")[0];
        s.book.Node(e4).manualWeight = -5;
        s.Show();
        s.Click({e4});
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("0"));
        s.TypeWeight(typed);
        QCOMPARE(s.Tree().Node(e4).manualWeight, manual);
        s.Click({d4});
        s.Click({e4});
        QCOMPARE(s.WeightEdit()->text(), shownAgain);
    }

    void SpinStepsThroughTheWeightRule()
    {
        Shown s;
        const int e4 = Line(s.book, "1. e4")[0];
        s.book.Node(e4).whiteWins = 3;
        s.book.Node(e4).draws = 1;
        s.Show();
        s.Click({e4});
        const QList<QToolButton*> buttons =
            Child<SpinButtons>(&s.view, "weightSpin")->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
        QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("11"));
        QCOMPARE(s.Tree().Node(e4).manualWeight, 1);
        QTest::mouseClick(down, Qt::LeftButton);
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(s.Tree().Node(e4).manualWeight, -1);
        QTest::keyClick(s.WeightEdit(), Qt::Key_Up);
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("10"));
        QCOMPARE(s.Tree().Node(e4).manualWeight, 0);
    }

    void WithoutSelectionTheWeightIsOnlyKept()
    {
        Shown s;
        MoveTree book;
        const int e4 = Line(book, "1. e4")[0];
        s.ShowUnselected(book);
        s.doc.SetModifiedFlag(false);
        s.TypeWeight(QStringLiteral("7"));
        QCOMPARE(s.Tree().Node(e4).manualWeight, 0);
        QCOMPARE(s.Tree().Node(0).manualWeight, 0);
        QVERIFY(!s.doc.IsModified());
        s.view.OnCalculateWeight(); // nothing selected: nothing happens
        QCOMPARE(s.WeightEdit()->text(), QStringLiteral("7"));
    }

    // The tree keeps no current item apart from the selected one: moving the current item
    // alone (Ctrl with an arrow, or the focus arriving) selects it.
    void CurrentItemIsTheSelectedItem()
    {
        Shown s;
        const int e4 = Line(s.book, "1. e4")[0];
        s.Show();
        s.Click({});
        s.TreeCtrl()->expand(s.Model()->RootIndex());
        QTest::keyClick(s.TreeCtrl(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(s.view.SelectedPath(), ItemPath({e4}));
        QCOMPARE(s.Edit("moves")->text(), QStringLiteral("1. e2e4"));
    }

    // Corrections at 1. e4 e5 and 1. d4 (depth-first order); each find goes on from the last
    // one, and after the last it starts once more from the root.
    void FindNextManualWrapsOnce()
    {
        Shown s;
        const std::vector<int> e4e5 = Line(s.book, "1. e4 e5");
        const int d4 = Line(s.book, "1. d4")[0];
        s.Show();
        s.Click({});
        s.view.OnFindNextManual();
        QCOMPARE(s.view.SelectedPath(), ItemPath({})); // no correction anywhere yet
        s.doc.SetManualWeight(e4e5[1], 7);
        s.view.OnFindNextManual();
        QCOMPARE(s.view.SelectedPath(), ItemPath(e4e5));
        s.Click({});
        s.view.OnFindNextManual(); // the only one, found again after the wrap
        QCOMPARE(s.view.SelectedPath(), ItemPath(e4e5));
        s.doc.SetManualWeight(d4, 3);
        for (const SearchPath& expected : {ItemPath({d4}), ItemPath(e4e5), ItemPath({d4})}) {
            s.Click({});
            s.view.OnFindNextManual();
            QCOMPARE(s.view.SelectedPath(), expected);
        }
    }

    // The engine lost with 1. e4 e5 and with 1. d4 Nf6 (as Black), and no move of those
    // positions has weight: two unknown lost positions, in depth-first order.
    void FindNextLostWrapsAndRestartsInANewTree()
    {
        Shown s;
        const std::vector<int> e4e5 = Line(s.book, "1. e4 e5");
        const std::vector<int> d4nf6 = Line(s.book, "1. d4 Nf6");
        s.book.Node(e4e5[1]).engineLossesAsBlack = 1;
        s.book.Node(d4nf6[1]).engineLossesAsBlack = 2;
        s.Show();
        for (const SearchPath& expected : {ItemPath(e4e5), ItemPath(d4nf6), ItemPath(e4e5)}) {
            s.Click({});
            s.view.OnFindNextLost();
            QCOMPARE(s.view.SelectedPath(), expected);
        }
        // A smaller book: the path kept points beyond it and starts again from its root.
        MoveTree small;
        const std::vector<int> c4e5 = Line(small, "1. c4 e5");
        small.Node(c4e5[1]).engineLossesAsBlack = 1;
        s.doc.ReplaceTree(MoveTree(small));
        s.view.OnFindNextLost();
        QCOMPARE(s.view.SelectedPath(), ItemPath(c4e5));
    }

    // Regression: selecting a deep item scrolled the tree once for every level it opened,
    // each scroll looking at every level above: a path of 80,000 plies took minutes. The path
    // is opened without a scroll and the tree scrolls once, to the item.
    void SelectingADeepItemScrollsOnce()
    {
        Shown s;
        const std::vector<int> line = DeepLine(s.book, 300);
        QCOMPARE(line.size(), std::size_t(300));
        s.Show();
        s.Click({});
        QScrollBar* bar = s.TreeCtrl()->verticalScrollBar();
        QSignalSpy moved(bar, &QScrollBar::valueChanged);
        QVERIFY(s.view.SelectPath(ItemPath(line)));
        QCOMPARE(s.view.SelectedPath(), ItemPath(line));
        QVERIFY(moved.count() <= 1);
        // The item's row is in view.
        const QRect item = s.TreeCtrl()->visualRect(s.TreeCtrl()->currentIndex());
        QVERIFY(item.top() >= 0 && item.bottom() <= s.TreeCtrl()->viewport()->height());
        // Every level on the way is open.
        QModelIndex up = s.TreeCtrl()->currentIndex().parent();
        int open = 0;
        for (; up.isValid(); up = up.parent()) open += s.TreeCtrl()->isExpanded(up) ? 1 : 0;
        QCOMPARE(open, 300);
    }

    // Regression: the tree's one column was as wide as the view, so that the label of an item
    // some sixteen moves deep stood beyond its right edge, out of reach: selected, found or
    // stepped to, it could not be read. The column grows with what it shows and the tree
    // scrolls sideways to the label of the item it scrolls to; back at the top, the top
    // labels are in sight again.
    void SelectedLabelIsInSightSideways()
    {
        Shown s;
        const std::vector<int> line = DeepLine(s.book, 60);
        s.Show();
        QTreeView* tree = s.TreeCtrl();
        auto labelInSight = [tree] {
            const QModelIndex item = tree->currentIndex();
            const QRect row = tree->visualRect(item);
            const int label = tree->sizeHintForIndex(item).width();
            return row.left() >= 0 && row.left() + label <= tree->viewport()->width();
        };
        for (const std::size_t plies : {std::size_t(40), std::size_t(60), std::size_t(1)}) {
            QVERIFY(s.view.SelectPath(ItemPath(std::vector<int>(line.begin(), line.begin() +
                                                                static_cast<long>(plies)))));
            QVERIFY2(labelInSight(), QByteArray::number(static_cast<int>(plies)));
        }
        // The keyboard goes down the line again (Right opens an item, then goes to its first
        // child), and the label follows.
        for (int i = 0; i < 200 && s.view.SelectedPath().front() < 41; ++i)
            QTest::keyClick(tree, Qt::Key_Right);
        QCOMPARE(s.view.SelectedPath().front(), 41);
        QVERIFY(labelInSight());
    }

    // Regression: selecting the end of a line of 80,000 plies ended the application (the tree
    // view lays nested levels out recursively, one stack frame a level), and took time of the
    // square of the depth below that. A line deeper than the tree nests is shown from some
    // way above its item, with "Show from the Start" above the tree, which goes back to the
    // whole tree.
    void ADeepLineIsShownFromAboveItsItem()
    {
        struct Case {
            int plies;
            bool round; // knights out and back, again and again: four nodes, the start again
            bool fromAbove; // shown from above its item
        };
        const Case cases[] = {
            {QuarnBibView::MaxNestedLevels - 1, false, false},
            {QuarnBibView::MaxNestedLevels, false, true},
            {80000, true, true},
        };
        for (const Case& c : cases) {
            const QByteArray name = QByteArray::number(c.plies) + " plies";
            Shown s;
            std::vector<int> line;
            if (c.round) {
                const std::vector<int> round = Line(s.book, "1. Nf3 Nf6 2. Ng1 Ng8");
                while (line.size() < static_cast<std::size_t>(c.plies))
                    line.insert(line.end(), round.begin(), round.end());
            } else {
                line = DeepLine(s.book, c.plies);
            }
            QCOMPARE(line.size(), static_cast<std::size_t>(c.plies));
            s.Show();
            QVERIFY(s.view.SelectPath(ItemPath(line)));
            QVERIFY2(s.view.SelectedPath() == ItemPath(line), name);
            QTreeView* tree = s.TreeCtrl();
            auto* fromStart = Child<QPushButton>(&s.view, "showFromStart");
            QVERIFY2(fromStart->isVisible() == c.fromAbove, name);
            // The item's row is in view, and where the tree starts above it, its label too.
            const QRect row = tree->visualRect(tree->currentIndex());
            QVERIFY2(row.top() >= 0 && row.bottom() <= tree->viewport()->height(), name);
            if (c.fromAbove) QVERIFY2(row.left() < tree->viewport()->width() / 2, name);
            // The levels open above it, up to the tree's first level.
            int open = 0;
            for (QModelIndex up = tree->currentIndex().parent(); up != tree->rootIndex();
                 up = up.parent())
                open += tree->isExpanded(up) ? 1 : 0;
            if (!c.fromAbove) {
                QVERIFY2(open == c.plies, name);
                QVERIFY2(!tree->rootIndex().isValid(), name);
                QCOMPARE(tree->geometry().top(), 0);
                continue;
            }
            // The tree's first level is the move LevelsShownAbove half-moves before the item;
            // what is above it is counted on the button, which takes the top of the tree's
            // place.
            const int hidden = c.plies - QuarnBibView::LevelsShownAbove;
            QVERIFY2(s.Model()->PathOf(tree->rootIndex()) ==
                         ItemPath(line, static_cast<std::size_t>(hidden)),
                     name);
            QVERIFY2(open == QuarnBibView::LevelsShownAbove - 1, name);
            QCOMPARE(fromStart->text(),
                     QStringLiteral("Show from the Start (%1 half-moves above)").arg(hidden));
            QCOMPARE(fromStart->geometry().bottom() + 1, tree->geometry().top());
            QCOMPARE(fromStart->width(), tree->width());

            // New options rebuild the tree and find the position again, shown as before; the
            // round of knights ends at the start, whose item is found.
            s.doc.SetOptions(s.doc.Tree().options);
            QVERIFY2(s.view.SelectedPath() == (c.round ? SearchPath{1, 0} : ItemPath(line)),
                     name);
            QVERIFY2(fromStart->isVisible() == !c.round, name);
            if (c.round) QVERIFY(s.view.SelectPath(ItemPath(line)));

            fromStart->click();
            QVERIFY2(!fromStart->isVisible(), name);
            QVERIFY2(!tree->rootIndex().isValid(), name);
            QCOMPARE(tree->geometry().top(), 0);
            QVERIFY2(s.view.SelectedPath() == (SearchPath{1, 0}), name);
            // The whole tree, the line closed.
            QVERIFY2(!tree->isExpanded(s.Model()->RootIndex()), name);
        }
    }

    void FindFenSelectsThePosition()
    {
        Shown s;
        const std::vector<int> e4e5 = Line(s.book, "1. e4 e5");
        Line(s.book, "1. d4");
        s.Show();
        auto done = WhenModal([](QWidget* w) {
            auto* dialog = qobject_cast<LineInput*>(w);
            QVERIFY(dialog);
            QCOMPARE(Child<QLineEdit>(dialog, "text")->text(), QString());
            Child<QLineEdit>(dialog, "text")->setText(Fen("1. e4 e5"));
            PressButton(w);
        });
        s.view.OnFindFen();
        QVERIFY(*done);
        QCOMPARE(s.view.SelectedPath(), ItemPath(e4e5));
        done = WhenModal([](QWidget* w) {
            Child<QLineEdit>(w, "text")->setText(Fen("1. c4"));
            PressButton(w);
        });
        s.view.OnFindFen(); // not in the book: the selection stays
        QVERIFY(*done);
        QCOMPARE(s.view.SelectedPath(), ItemPath(e4e5));
    }

    void OrderSwitchKeepsTheSelection()
    {
        Shown s;
        Import(s.book, FourGames);
        const std::vector<int> nf3 = Line(s.book, "1. e4 e5 2. Nf3");
        const int d4 = Line(s.book, "1. d4")[0];
        s.Show();
        s.Click({d4, Line(s.book, "1. d4 d5")[1]});
        s.Click(nf3);
        QSignalSpy order(&s.view, &QuarnBibView::OrderChanged);
        s.view.OnOrderByLikeliness();
        QCOMPARE(order.count(), 1);
        QCOMPARE(order[0][0].toBool(), false);
        QVERIFY(!s.view.OrderByGames());
        QCOMPARE(s.view.SelectedPath(), ItemPath(nf3));
        QCOMPARE(s.Edit("fen")->text(), Fen("1. e4 e5 2. Nf3"));
        // The branch that was open and is not on the way to the selection is closed.
        const QModelIndex d4Item = s.Model()->ChildOf(s.Model()->RootIndex(), d4);
        QVERIFY(!s.TreeCtrl()->isExpanded(d4Item));
        QSignalSpy reset(s.Model(), &QAbstractItemModel::modelAboutToBeReset);
        s.view.OnOrderByLikeliness(); // the order it has: nothing
        QCOMPARE(reset.count(), 0);
        QCOMPARE(order.count(), 1);
        s.view.OnOrderByGames();
        QCOMPARE(order.count(), 2);
        QCOMPARE(s.view.SelectedPath(), ItemPath(nf3));
    }

    void RebuildThatLosesThePositionSelectsNothing()
    {
        Shown s;
        const std::vector<int> c5 = Line(s.book, "1. e4 c5");
        s.Show();
        s.Click(c5);
        MoveTree other;
        Line(other, "1. e4 e5");
        other.Node(0).whiteWins = 2;
        s.doc.ReplaceTree(MoveTree(other));
        QCOMPARE(s.Tree().NodeCount(), 3);
        QVERIFY(s.view.SelectedPath().empty());
        QCOMPARE(s.Panel(), (QStringList{"", QString::fromLatin1(Position::StartFEN),
                                         "White:2  Draws:0  Black:0",
                                         "White: {W:0 D:0 L:0}  Black: {W:0 D:0 L:0}", "0", "0"}));
        QVERIFY(s.BoardPosition().SamePosition(Position()));
        QCOMPARE(s.Board()->Board().markedMove, 0);
    }

    void AddChildMoveNeedsASelection()
    {
        Shown s;
        s.ShowUnselected(MoveTree());
        auto done = WhenModal([](QWidget* box) {
            QCOMPARE(MessageText(box), QStringLiteral("You have to select a parent node"));
            PressButton(box);
        });
        s.view.OnAddChildMove();
        QVERIFY(*done);
        // The root is the one node of an empty book, so nothing was added.
        QCOMPARE(s.Tree().NodeCount(), 1);
    }

    void AddChildMoveAddsTheTypedMove()
    {
        Shown s;
        const std::vector<int> e4 = Line(s.book, "1. e4");
        s.Show();
        s.Click(e4);
        // A text the reader refuses keeps the dialog open with the reader's message.
        QString refusal;
        try {
            (void)After("1. e4").ReadSAN("Ke2");
        } catch (const TextError& e) {
            refusal = QString::fromUtf8(e.text);
        }
        QVERIFY(!refusal.isEmpty());
        bool stayedOpen = false;
        auto done = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<SelMoveDlg*>(w);
            QVERIFY(dialog);
            QCOMPARE(Child<QLineEdit>(dialog, "weight")->text(), QStringLiteral("10"));
            Child<QLineEdit>(dialog, "move")->setText(QStringLiteral("Ke2"));
            auto message = WhenModal([&](QWidget* box) {
                QCOMPARE(MessageText(box), refusal);
                PressButton(box);
            });
            PressButton(w);
            QVERIFY(*message);
            stayedOpen = dialog->isVisible();
            Child<QLineEdit>(dialog, "move")->setText(QStringLiteral("Nf6"));
            Child<QLineEdit>(dialog, "weight")->setText(QStringLiteral("25"));
            PressButton(w);
        });
        s.view.OnAddChildMove();
        QVERIFY(*done);
        QVERIFY(stayedOpen);
        const int nf6 = s.Tree().FindChild(e4[0], After("1. e4").ReadSAN("Nf6"));
        QVERIFY(nf6 > 0);
        QCOMPARE(s.Tree().Node(nf6).manualWeight, 25);
        QCOMPARE(s.view.SelectedPath(), ItemPath({e4[0], nf6}));
        QVERIFY(s.doc.IsModified());

        done = WhenModal([](QWidget* w) {
            Child<QLineEdit>(w, "move")->setText(QStringLiteral("d5"));
            PressButton(w, QStringLiteral("Cancel"));
        });
        s.view.OnAddChildMove();
        QVERIFY(*done);
        QCOMPARE(s.Tree().NodeCount(), 3);
    }

    // Regression: with a dark palette the file letters and rank numbers stayed black on the
    // dark window colour. They take the palette's text colour; the default palette's is the
    // black the board has always drawn them in.
    void BoardCoordinatesTakeThePalettesTextColour()
    {
        Shown s;
        s.Show();
        BoardWidget* board = s.Board();
        const GDIChessBoard& b = board->Board();
        const int size = b.SquareSize().cx;
        // Below the a-file's square and the board's frame (whose outline is black whatever
        // the palette), where the file's letter stands.
        const Point a1 = b.SquarePosition(0);
        const int below = a1.y + size + 8;
        const QRect letter(a1.x + size / 4, below, size / 2, board->height() - below);
        const auto colours = [&] {
            const QImage shown = board->grab().toImage();
            QSet<QRgb> seen;
            for (int y = letter.top(); y <= letter.bottom() && y < shown.height(); ++y)
                for (int x = letter.left(); x <= letter.right(); ++x)
                    seen.insert(shown.pixel(x, y) & 0xFFFFFF);
            return seen;
        };
        QVERIFY(colours().contains(0x000000));

        QPalette dark = board->palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 210));
        board->setPalette(dark);
        const QSet<QRgb> onDark = colours();
        QVERIFY(!onDark.contains(0x000000));
        QVERIFY(onDark.contains(QColor(230, 230, 210).rgb() & 0xFFFFFF));
        QVERIFY(onDark.contains(QColor(40, 40, 40).rgb() & 0xFFFFFF));
    }

    void BoardOptionsChangeThePieceFont()
    {
        Shown s;
        s.Show();
        const QImage before = s.Board()->grab().toImage();
        auto done = WhenModal([](QWidget* w) {
            auto* dialog = qobject_cast<OptionDlg*>(w);
            QVERIFY(dialog);
            QCOMPARE(Child<QLineEdit>(dialog, "pieceFont")->text(), QStringLiteral("Chess Merida"));
            Child<QLineEdit>(dialog, "pieceFont")->setText(QStringLiteral("DejaVu Sans"));
            PressButton(w);
        });
        s.view.OnBoardOptions();
        QVERIFY(*done);
        QCOMPARE(QString::fromUtf8(s.Board()->Board().GetFontName().c_str()),
                 QStringLiteral("DejaVu Sans"));
        // The pieces are drawn again, now as the letters of a text font.
        const QImage after = s.Board()->grab().toImage();
        QCOMPARE(after.size(), before.size());
        QVERIFY(after != before);
        done = WhenModal([](QWidget* w) {
            Child<QLineEdit>(w, "pieceFont")->setText(QStringLiteral("Other"));
            PressButton(w, QStringLiteral("Cancel"));
        });
        s.view.OnBoardOptions();
        QVERIFY(*done);
        QCOMPARE(QString::fromUtf8(s.Board()->Board().GetFontName().c_str()),
                 QStringLiteral("DejaVu Sans"));
    }
};
QB_APP_TEST(BookViewTest);

#include "BookViewTest.moc"
