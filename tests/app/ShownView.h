#pragma once

// The book view as the tests show it: inside a shown window, its model under Qt's model
// tester, with the clicks and keys a user would use. The view's controls are found by their
// object names, as a user's tools find them by their names.

#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/SpinButtons.h"
#include "chess/BoardInfo.h"
#include "gdi/GDIChessBoard.h"
#include "tests/app/AppTestSupport.h"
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
    // Shows the view with the book built so far as the document's tree, unmodified.
    void Show()
    {
        doc.ReplaceTree(MoveTree(book));
        doc.SetModifiedFlag(false);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // The document's tree, once shown.
    const MoveTree& Tree() const { return doc.Tree(); }

    // The view's controls.
    QTreeView* TreeCtrl() const { return Child<QTreeView>(&view, "tree"); }
    BookTreeModel* Model() const { return qobject_cast<BookTreeModel*>(TreeCtrl()->model()); }
    BoardWidget* Board() const { return Child<BoardWidget>(&view, "board"); }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(&view, name); }
    QLineEdit* WeightEdit() const { return Edit("weight"); }

    // Opens the branches down to the item of nodes and clicks it.
    void Click(const std::vector<int>& nodes)
    {
        QTreeView* tree = TreeCtrl();
        QModelIndex item = Model()->RootIndex();
        for (int node : nodes) {
            tree->expand(item);
            item = Model()->ChildOf(item, node);
        }
        QVERIFY(item.isValid());
        tree->scrollTo(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
        QCOMPARE(view.SelectedPath(), ItemPath(nodes));
    }
    // Ends with replacement shown and no item selected, as a user gets there: a replacement
    // that lacks the selected position (at start the focus may select the root item).
    void ShowUnselected(const MoveTree& replacement)
    {
        Line(book, "1. h4 h5");
        Show();
        Click(Line(book, "1. h4 h5"));
        doc.ReplaceTree(MoveTree(replacement));
        QVERIFY(view.SelectedPath().empty());
    }
    // Replaces the weight edit's text by typing it, key by key.
    void TypeWeight(const QString& text)
    {
        QTest::keyClick(WeightEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(WeightEdit(), text);
    }
    QStringList Panel() const
    {
        QStringList texts;
        for (const char* name : {"moves", "fen", "statistic", "results", "likeliness", "weight"})
            texts << Edit(name)->text();
        return texts;
    }
    const Position& BoardPosition() const
    {
        return dynamic_cast<const StdBoardInfo&>(*Board()->Board().GetBoardInfo()).position;
    }

    // The book as built before Show: lines added and counters set by hand.
    MoveTree book;
    QWidget host;
    QuarnBibDoc doc;
    QuarnBibView view{doc, &host};
    QAbstractItemModelTester tester{Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};
};
