#pragma once

// The book view as the tests show it: inside a shown window, its model under Qt's model
// tester, with the clicks and keys a user would use.

#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "chess/BoardInfo.h"
#include "gdi/GDIChessBoard.h"
#include "tests/app/BookSamples.h"

// A view of a book inside a shown window (so that a resize reaches it at once); the model
// under a tester that checks every change (without fetching: what the view fetches is part of
// the behaviour).
struct Shown {
    Shown()
    {
        tester.setUseFetchMore(false);
        host.resize(1300, 800);
        view.resize(1000, 700);
    }
    // Shows the view with the book as built so far.
    void Show()
    {
        view.RebuildTree(nullptr);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    MoveTree& Tree() { return doc.m_tree; }
    // Opens the branches down to the item of nodes and clicks it.
    void Click(const std::vector<int>& nodes)
    {
        QTreeView* tree = view.TreeCtrl();
        QModelIndex item = view.Model()->RootIndex();
        for (int node : nodes) {
            tree->expand(item);
            item = view.Model()->ChildOf(item, node);
        }
        QVERIFY(item.isValid());
        tree->scrollTo(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
        QCOMPARE(view.SelectedPath(), ItemPath(nodes));
    }
    // Ends with book shown and no item selected, as a user gets there: a rebuild from a book
    // that lacks the selected position (at start the focus may select the root item).
    void ShowUnselected(const MoveTree& book)
    {
        Line(Tree(), "1. h4 h5");
        Show();
        Click(Line(Tree(), "1. h4 h5"));
        view.RebuildTree(&book);
        QVERIFY(view.SelectedPath().empty());
    }
    // Replaces the weight edit's text by typing it, key by key.
    void TypeWeight(const QString& text)
    {
        QTest::keyClick(view.WeightEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view.WeightEdit(), text);
    }
    QStringList Panel() const
    {
        return {view.MovesEdit()->text(),      view.FenEdit()->text(),
                view.StatisticEdit()->text(),  view.ResultsEdit()->text(),
                view.LikelinessEdit()->text(), view.WeightEdit()->text()};
    }
    const Position& BoardPosition() const
    {
        return dynamic_cast<const StdBoardInfo&>(*view.Board()->Board().GetBoardInfo()).position;
    }

    QWidget host;
    QuarnBibDoc doc;
    QuarnBibView view{doc, &host};
    QAbstractItemModelTester tester{view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};
};
