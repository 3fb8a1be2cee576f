#pragma once

// The one view of the document: the book as a tree of moves, one item per path from the root.
//
// What the document, the frame and the dialogs use of the view is the public part below; how
// the view shows the tree is its own business.

#include <QWidget>

#include "book/MoveTree.h"

class QTreeWidget;
class QTreeWidgetItem;
class QuarnBibDoc;

class QuarnBibView : public QWidget {
    Q_OBJECT

public:
    explicit QuarnBibView(QuarnBibDoc& doc, QWidget* parent = nullptr);
    ~QuarnBibView() override;

    QuarnBibDoc& Document() const { return m_doc; }

    // Rebuilds the display from the document's tree. With a replacement the document first
    // copies it (QuarnBibDoc::ReplaceTree). The position selected before is selected again
    // when the tree still holds it (found by its FEN); otherwise nothing is selected.
    void RebuildTree(const MoveTree* replacement);

    // The selected item as a path from the root (element 0 the count, then the nodes); empty
    // when nothing is selected.
    SearchPath SelectedPath() const;
    // Expands along path and selects its last item. Returns false (selection unchanged) when
    // the path does not fit the tree.
    bool SelectPath(const SearchPath& path);

    // Siblings ordered by games (true, the start) or by likeliness.
    bool OrderByGames() const { return m_orderByGames; }

public slots:
    // The view's commands.
    void OnOrderByGames();
    void OnOrderByLikeliness();
    void OnAddChildMove();
    void OnCalculateWeight();
    void OnFindNextLost();
    void OnFindNextManual();
    void OnFindFen();
    void OnBoardOptions();

signals:
    // The order of siblings changed (the frame moves its check marks).
    void OrderChanged(bool byGames);

private:
    QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, int node);
    void FillChildren(QTreeWidgetItem* item);
    SearchPath PathOf(const QTreeWidgetItem* item) const;
    void RefreshLabels();
    void SetOrder(bool byGames);

    QuarnBibDoc& m_doc;
    QTreeWidget* m_treeCtrl = nullptr;
    bool m_orderByGames = true;
    SearchPath m_manualPath{-1};
    SearchPath m_lostPath{-1};
    QString m_fontName = QStringLiteral("Chess Merida");
};
