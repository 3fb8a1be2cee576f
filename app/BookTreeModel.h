#pragma once

// The book as the item model of the tree view.
//
// A row is a displayed item, not a node: transpositions share one child list, so a node shows
// under every parent whose position has that list, and what its label says (move number,
// likeliness, inclusion) depends on the path it is shown on. The model therefore keeps a table
// of the items it has handed to Qt (node, parent item, row, children once fetched), and the
// internalId of an index is the item's number in that table, never a node.
//
// Lazy: an item's children exist only once Qt has fetched them (canFetchMore/fetchMore on
// expansion); hasChildren answers from the node's firstChild alone. Labels and tips are
// computed from the tree each time Qt asks (book/Presentation.h) and never stored.
//
// The children of an item are the nodes of its node's child list in the view's order: by
// games or by likeliness (ChildItems). A move added later is sorted into the siblings shown
// (SortSiblings over the shown order), and the items move with their own children.
//
// The model follows the document: a replaced tree or new options reset it (the view finds its
// place again by what it showed, never by an old item), an added move gets a row under every
// item that shows its list, a move taken back loses its rows (their items, and the items
// below them, stay in the table as dead entries that no index names), and a changed weight
// has every label asked for again.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>

#include "book/MoveTree.h"
#include "book/Presentation.h"

class QuarnBibDoc;

class BookTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit BookTreeModel(const QuarnBibDoc& doc, QObject* parent = nullptr);

    // Beside the label (DisplayRole) and the tip (ToolTipRole, which names another line to a
    // transposed position: "also reached by 1.d4 Nf6 2.c4 e6"): the results of the item's
    // games from the side of its move (a QVariantList of wins, draws, losses, then the
    // engine's, then the score in percent or -1), and whether another line reaches its
    // position (bool).
    enum Role { ResultsRole = Qt::UserRole + 1, TranspositionRole };

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Siblings by games (true, the start) or by likeliness. A change resets the model.
    bool OrderByGames() const { return m_orderByGames; }
    void SetOrderByGames(bool byGames);

    // Items
    // The one top item, which stands for the root.
    QModelIndex RootIndex() const;
    // The item's node; -1 for an invalid index.
    int NodeOf(const QModelIndex& index) const;
    // The item as a path from the root (element 0 the count); empty for an invalid index.
    SearchPath PathOf(const QModelIndex& index) const;
    // The child of parent that stands for node, fetching parent's children first; invalid
    // when there is none.
    QModelIndex ChildOf(const QModelIndex& parent, int node);
    // Another line to the item's position (OtherPath); empty when there is none.
    SearchPath OtherPathOf(const QModelIndex& index) const;
    // True once the item's children have been fetched.
    bool IsFetched(const QModelIndex& index) const;

signals:
    // The model has been reset and every receiver of modelReset has had it: the place to open
    // and select items again (inside modelReset, other views would see rows arrive in the
    // middle of the reset).
    void Rebuilt();

public:
    // Measuring: items in the table and the bytes the table holds.
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    std::size_t MemoryBytes() const;

private:
    struct Item {
        std::int32_t node;
        std::int32_t parent;   // item number; -1 for the root item
        std::int32_t row;      // place among the parent's children; -1 once removed
        std::int32_t children; // index into m_children; -1 until fetched
        std::int32_t count;    // nodes on the item's path from the root: 1 for the root item
    };

    // Following the document
    // Drops every item but the root item, between the model's reset signals.
    void Rebuild();
    // child has been appended to the child list of parentNode. Every item that shows that
    // list (the list is shared by every node of the position) gets a row for it, sorted into
    // its siblings; an item whose list was empty gets it as its one child. Items whose
    // children were never fetched will fetch it with the others.
    void ChildAdded(int parentNode, int child);
    // child, the last of the list of parentNode, is about to leave the tree: its rows go from
    // every item that shows that list (an item whose list holds nothing else gets its row
    // first, so that the view hears that it has no children any more).
    void ChildAboutToBeRemoved(int parentNode, int child);
    // Marks the item and every item below it removed.
    void Bury(int item);
    bool Alive(std::size_t item) const { return m_items[item].row >= 0; }
    // Weights or counters changed: every item's label and tip may read differently.
    void LabelsChanged();

    int ItemOf(const QModelIndex& index) const { return static_cast<int>(index.internalId()); }
    QModelIndex IndexOf(int item) const;
    SearchPath PathOfItem(int item) const;
    // Fills the item's children (all at once: Qt may ask up to three times per expansion).
    void Fetch(int item);
    // Sorts the item's children again, moving each with its own children.
    void Resort(int item);

    const MoveTree& m_tree;
    // The inclusion of the nodes whose labels have been asked for since the book last
    // changed, by node * 2 + (the move is White's): finding it out may walk a whole branch
    // (a move of weight 0 is included when anything below it has weight), which a repaint
    // must not do again for every label. m_inclusion hands them to the labels.
    mutable std::unordered_map<std::int64_t, bool> m_included;
    NodeInclusion m_inclusion;
    bool m_orderByGames = true;
    std::vector<Item> m_items;
    std::vector<std::vector<std::int32_t>> m_children; // item numbers, in display order
};
