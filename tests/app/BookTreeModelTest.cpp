// The tree of the book view on its item model: one item per path, children only once fetched,
// labels and tips computed from the tree, the order of siblings, and moves added under every
// item that shows a shared list of transpositions.

#include <memory>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include "app/BookTreeModel.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "book/HandMoves.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/BookSamples.h"

namespace {
// The item at the end of the line's nodes, fetching the items above it.
QModelIndex ItemOf(BookTreeModel& model, const std::vector<int>& nodes)
{
    QModelIndex index = model.RootIndex();
    for (int node : nodes) index = model.ChildOf(index, node);
    return index;
}

std::vector<int> ChildNodes(const BookTreeModel& model, const QModelIndex& parent)
{
    std::vector<int> nodes;
    for (int row = 0; row < model.rowCount(parent); ++row)
        nodes.push_back(model.NodeOf(model.index(row, 0, parent)));
    return nodes;
}

// A view of an empty book, its model under a tester that checks it after every change without
// fetching anything (laziness is part of what is tested).
struct Book {
    Book() { tester.setUseFetchMore(false); }
    // The book as built so far becomes the document's tree.
    void Use() { doc.ReplaceTree(MoveTree(book)); }
    QTreeView* TreeCtrl() const { return Child<QTreeView>(&view, "tree"); }

    MoveTree book; // built by hand before Use
    QuarnBibDoc doc;
    QuarnBibView view{doc};
    BookTreeModel& model = *qobject_cast<BookTreeModel*>(TreeCtrl()->model());
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// A second tester that also fetches every item it looks at. Made once the book is built: Qt
// 6.4's tester fetches while it still handles a reset and then takes the rows it fetched for
// a change in the middle of the reset.
std::unique_ptr<QAbstractItemModelTester> FetchingTester(BookTreeModel& model)
{
    auto tester = std::make_unique<QAbstractItemModelTester>(
        &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    tester->setUseFetchMore(true);
    return tester;
}

// Adds the move (SAN) at the position after line through the document, as the view adds a
// hand-made move; returns the new node.
int AddAt(QuarnBibDoc& doc, const std::string& line, const char* san, std::int32_t weight = 10)
{
    const Position position = After(line);
    return doc.AddMove(position, position.ReadSAN(san), weight);
}
} // namespace

class BookTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void NewBookShowsStartWithoutExpander()
    {
        Book b;
        const auto fetching = FetchingTester(b.model);
        QCOMPARE(b.model.rowCount(), 1);
        const QModelIndex root = b.model.index(0, 0);
        QCOMPARE(root.data().toString(), QStringLiteral("Start [G:0]"));
        QVERIFY(!b.model.hasChildren(root));
        QVERIFY(!b.model.canFetchMore(root));
        b.TreeCtrl()->expand(root);
        QCOMPARE(b.model.rowCount(root), 0);
        // What assistive technology reads for the item is its label.
        b.view.show();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(b.TreeCtrl());
        QVERIFY(tree);
        QStringList items;
        for (int i = 0; i < tree->childCount(); ++i)
            if (tree->child(i)->role() == QAccessible::TreeItem)
                items << tree->child(i)->text(QAccessible::Name);
        QCOMPARE(items, QStringList{QStringLiteral("Start [G:0]")});
    }

    // Worked by hand with the default options. Root: 1 white win, 1 draw; the engine won once
    // with each colour. e4 weighs 3 + 1 = 4 and d4 0, so e4 has 100% and d4 0%; after e4, e5
    // weighs 3*0 + 0 - 1 -> 0 and c5 1, so c5 has 100%. e5 is still in the book through Nf3
    // (weight 3). The root's own likeliness is its weight as a White move (4) against the
    // best of the root's list (4): 100%.
    void LabelsAndTipsOfAnImportedBook()
    {
        Book b;
        Import(b.book, FourGames);
        b.Use();
        const auto fetching = FetchingTester(b.model);
        MoveTree& tree = b.book;
        struct Case {
            const char* line;
            const char* label;
            const char* tip; // null: not checked
        };
        const Case cases[] = {
            {"", "Start [G:2][E:2:0:0][W:100% B:100%][I]",
             "Games: 2\nLikelyness: 100%\nWhite: 1\nDraws: 1\nBlack: 0\nEngine Wins: {W:1 B:1}\n"
             "Engine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\nIncluded in qcb"},
            {"1. e4", "1.e2e4 [G:2][L:100%] [E:1:0:0][W:100% B:-][I]",
             "Move: e2e4\nGames: 2\nLikelyness: 100%\nWhite: 1\nDraws: 1\nBlack: 0\n"
             "Engine Wins: {W:1 B:0}\nEngine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\n"
             "Included in qcb"},
            {"1. d4", "1.d2d4 [G:0][L:0%] [E:1:0:0][W:- B:100%]",
             "Move: d2d4\nGames: 0\nLikelyness: 0%\nWhite: 0\nDraws: 0\nBlack: 0\n"
             "Engine Wins: {W:0 B:1}\nEngine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\n"
             "Not included in qcb"},
            {"1. e4 e5", "e7e5 [G:1][L:0%] [E:1:0:0][W:100% B:-][I]", nullptr},
            {"1. e4 c5", "c7c5 [G:1][L:100%] [I]",
             "Move: c7c5\nGames: 1\nLikelyness: 100%\nWhite: 0\nDraws: 1\nBlack: 0\n"
             "Engine Wins: {W:0 B:0}\nEngine Draw: {W:0 B:0}\nEngine Loss: {W:0 B:0}\n"
             "Included in qcb"},
            {"1. e4 e5 2. Nf3", "2.g1f3 [G:1][L:100%] [E:1:0:0][W:100% B:-][I]", nullptr},
            {"1. d4 d5", "d7d5 [G:0][L:0%] [E:1:0:0][W:- B:100%]", nullptr},
        };
        for (const Case& c : cases) {
            const QModelIndex item = ItemOf(b.model, Line(tree, c.line));
            QVERIFY2(item.isValid(), c.line);
            QCOMPARE(item.data(Qt::DisplayRole).toString(), QString::fromLatin1(c.label));
            if (c.tip) QCOMPARE(item.data(Qt::ToolTipRole).toString(), QString::fromLatin1(c.tip));
        }
        QCOMPARE(tree.NodeCount(), 7); // Line found every move: nothing was added
        QCOMPARE(b.doc.Tree().NodeCount(), 7);
    }

    // The labels remember which moves are included (finding out may walk a whole branch):
    // every change of the book makes them ask again. e4 has no weight of its own and is
    // included through Nf6 below it; Nf6's weight, set and taken back, decides.
    void InclusionMarksFollowEveryChange()
    {
        Book b;
        const std::vector<int> line = Line(b.book, "1. e4 Nf6");
        b.Use();
        // The item is asked for each time: new options reset the model.
        const auto marked = [&] {
            return ItemOf(b.model, {line[0]}).data().toString().endsWith(QLatin1String("[I]"));
        };
        QVERIFY(!marked());
        QVERIFY(b.doc.SetWeight(ItemPath(line), 4));
        QVERIFY(marked());
        QVERIFY(b.doc.CalculateWeight(ItemPath(line)));
        QVERIFY(!marked());
        // A move added below it with its weight, and options under which it weighs nothing.
        const int e5 = AddAt(b.doc, "1. e4", "e5", 10);
        QVERIFY(e5 > 0);
        QVERIFY(marked());
        BookOptions options = b.doc.Tree().options;
        options.pgnMinGames = 1000; // no move has games enough; manual weights still count
        b.doc.SetOptions(options);
        QVERIFY(marked());
        QVERIFY(b.doc.SetManualWeight(e5, 0));
        QVERIFY(!marked());
    }

    void SiblingOrder_data()
    {
        QTest::addColumn<std::vector<int>>("games");
        QTest::addColumn<std::vector<int>>("manual");
        QTest::addColumn<bool>("byGames");
        QTest::addColumn<std::vector<int>>("order"); // link places, as shown
        using V = std::vector<int>;
        // "games 5, 5, 7": the exchange that brings 7 to the front moves the first 5 to the
        // back. "by likeliness": weights 1, 10, 5 give levels 0, 7, 3, likeliness 0, 70, 30.
        // clang-format off
        QTest::newRow("games 5, 5, 7")                    << V{5, 5, 7} << V{0, 0, 0}          << true  << V{2, 1, 0};
        QTest::newRow("no games keep link order")         << V{0, 0, 0} << V{1, 10, 5}         << true  << V{0, 1, 2};
        QTest::newRow("by likeliness")                    << V{0, 0, 0} << V{1, 10, 5}         << false << V{1, 2, 0};
        QTest::newRow("all likeliness 0 keep link order") << V{3, 9, 1} << V{-100, -100, -100} << false << V{0, 1, 2};
        // clang-format on
    }

    void SiblingOrder()
    {
        QFETCH(std::vector<int>, games);
        QFETCH(std::vector<int>, manual);
        QFETCH(bool, byGames);
        QFETCH(std::vector<int>, order);
        Book b;
        MoveTree& tree = b.book;
        std::vector<int> links;
        for (const char* move : {"1. e4", "1. d4", "1. c4"}) links.push_back(Line(tree, move)[0]);
        for (std::size_t i = 0; i < links.size(); ++i) {
            tree.Node(links[i]).whiteWins = games[i];
            tree.Node(links[i]).manualWeight = manual[i];
        }
        b.Use();
        if (!byGames) b.view.OnOrderByLikeliness();
        const auto fetching = FetchingTester(b.model);
        b.model.fetchMore(b.model.RootIndex());
        std::vector<int> expected;
        for (int place : order) expected.push_back(links[static_cast<std::size_t>(place)]);
        QCOMPARE(ChildNodes(b.model, b.model.RootIndex()), expected);
    }

    // Qt asks to fetch up to three times for one expansion, and again after a collapse.
    void ExpandCollapseExpandInsertsChildrenOnce()
    {
        Book b;
        MoveTree& tree = b.book;
        const std::vector<int> e4e5 = Line(tree, "1. e4 e5");
        const int d4 = Line(tree, "1. d4")[0];
        b.Use();
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        const QModelIndex root = b.model.RootIndex();
        QVERIFY(b.model.hasChildren(root));
        QCOMPARE(b.model.rowCount(root), 0); // nothing before the expansion
        QSignalSpy inserted(&b.model, &QAbstractItemModel::rowsInserted);
        QTreeView* view = b.TreeCtrl();
        view->expand(root);
        QCoreApplication::processEvents();
        view->collapse(root);
        view->expand(root);
        for (int i = 0; i < 3; ++i) b.model.fetchMore(root);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(ChildNodes(b.model, root), (std::vector<int>{e4e5[0], d4}));
        // Only the expanded item's children exist.
        QCOMPARE(b.model.ItemCount(), 3);
        QVERIFY(!b.model.IsFetched(b.model.index(0, 0, root)));
    }

    // 1. e4 e5 2. Nf3 Nc6, 1. Nf3 Nc6 2. e4 e5 and 1. Nf3 e5 2. e4 Nc6 reach one position; its
    // list is shared, so a move added there shows under all three items, whichever was used.
    void AddedMoveReachesEveryTransposedItem()
    {
        Book b;
        MoveTree& tree = b.book;
        const std::string a = "1. e4 e5 2. Nf3 Nc6";
        const std::vector<int> lineA = Line(tree, a);
        const std::vector<int> lineB = Line(tree, "1. Nf3 Nc6 2. e4 e5");
        const std::vector<int> lineC = Line(tree, "1. Nf3 e5 2. e4 Nc6");
        b.Use();
        QSignalSpy reset(&b.model, &QAbstractItemModel::modelAboutToBeReset);
        const QPersistentModelIndex itemA = ItemOf(b.model, lineA);
        const QPersistentModelIndex itemB = ItemOf(b.model, lineB);
        const QPersistentModelIndex itemC = ItemOf(b.model, lineC);
        QVERIFY(itemA.isValid() && itemB.isValid() && itemC.isValid());
        QVERIFY(!b.model.hasChildren(itemA) && !b.model.hasChildren(itemB));

        // The list was empty: every item of the position gets the move as its one child.
        const int bb5 = AddAt(b.doc, a, "Bb5");
        for (const QPersistentModelIndex& item : {itemA, itemB, itemC})
            QCOMPARE(ChildNodes(b.model, item), std::vector<int>{bb5});

        // A fetched list gets a row; an item not fetched (C is made unfetched again by a new
        // display of its parent: the options set again rebuild the display) fetches the whole
        // list later.
        b.doc.SetOptions(b.doc.Tree().options);
        const QPersistentModelIndex againA = ItemOf(b.model, lineA);
        const QPersistentModelIndex againB = ItemOf(b.model, lineB);
        const QPersistentModelIndex againC = ItemOf(b.model, lineC);
        b.model.fetchMore(againA);
        b.model.fetchMore(againB);
        const int reset0 = static_cast<int>(reset.count());
        const int bc4 = AddAt(b.doc, "1. Nf3 Nc6 2. e4 e5", "Bc4");
        QCOMPARE(ChildNodes(b.model, againA), (std::vector<int>{bb5, bc4}));
        QCOMPARE(ChildNodes(b.model, againB), (std::vector<int>{bb5, bc4}));
        QCOMPARE(b.model.rowCount(againC), 0);
        QVERIFY(b.model.canFetchMore(againC));
        b.model.fetchMore(againC);
        QCOMPARE(ChildNodes(b.model, againC), (std::vector<int>{bb5, bc4}));
        QCOMPARE(static_cast<int>(reset.count()), reset0); // rows, never a reset
    }

    // Sorting an added move into siblings moves each item with its own displayed children.
    void ResortedItemsKeepTheirChildren()
    {
        Book b;
        MoveTree& tree = b.book;
        const std::vector<int> e4e5 = Line(tree, "1. e4 e5");
        const int d4 = Line(tree, "1. d4")[0];
        tree.Node(e4e5[0]).manualWeight = 5;
        tree.Node(d4).manualWeight = 1;
        b.Use();
        b.view.OnOrderByLikeliness();
        const QPersistentModelIndex e5 = ItemOf(b.model, e4e5);
        const QPersistentModelIndex e4 = e5.parent();
        const QModelIndex root = b.model.RootIndex();
        b.TreeCtrl()->expand(root);
        b.TreeCtrl()->expand(e4);
        QCOMPARE(ChildNodes(b.model, root), (std::vector<int>{e4e5[0], d4}));
        QSignalSpy reset(&b.model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy layout(&b.model, &QAbstractItemModel::layoutChanged);
        // c4 with weight 10 has the best likeliness and goes to the front.
        const int c4 = AddAt(b.doc, "", "c4", 10);
        QCOMPARE(ChildNodes(b.model, root), (std::vector<int>{c4, e4e5[0], d4}));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(reset.count(), 0);
        // The item and the view's open branch moved with it.
        QCOMPARE(e4.row(), 1);
        QCOMPARE(b.model.NodeOf(e4), e4e5[0]);
        QVERIFY(b.TreeCtrl()->isExpanded(e4));
        QVERIFY(e5.isValid());
        QCOMPARE(b.model.NodeOf(e5), e4e5[1]);
        QCOMPARE(b.model.NodeOf(e5.parent()), e4e5[0]);
        QCOMPARE(e5.parent().row(), 1);
        QCOMPARE(b.model.PathOf(e5), ItemPath(e4e5));
    }
};
QB_APP_TEST(BookTreeModelTest);

#include "BookTreeModelTest.moc"
