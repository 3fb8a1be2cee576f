#pragma once

// The one view of the document: the book's tree of moves on the left, the chess board of the
// selected item on the right and the "Move Infos" panel below the board.
//
// The tree is a QTreeView on a BookTreeModel (lazy: items exist only below expanded items,
// labels are computed when drawn). "The selected item" is the tree's selection; the tree never
// keeps a current item that is not selected (a click, the keyboard and the focus all select).
// The panel shows that item: its moves, the FEN after it, its results, its likeliness and its
// weight, the one field the user edits. The board shows its position and lets the user add a
// move by dragging a piece.
//
// The view changes the book only through the document's edits, and follows what the document
// announces: when the model is reset (the tree replaced, new options, another order) the
// position selected before is found again by its FEN, taken before the reset, or nothing is
// selected; an edit of the selected item's node shows in the panel at once.
//
// A line deeper than MaxNestedLevels is shown from some way above its selected item: the tree
// then starts LevelsShownAbove levels above it (the labels' move numbers tell where), and the
// button "Show from the Start" above the tree goes back to the whole tree. Qt's tree view lays
// nested levels out at a cost of the square of their number (each level's rows are added to
// every level above it), and recursively, a stack frame a level, which ends the application
// somewhere beyond 50,000 levels; so it never holds more than a bounded nesting.
//
// The controls carry object names ("tree", "moves", "fen", "statistic", "results",
// "likeliness", "weight", "weightSpin", "board", "moveInfos", "showFromStart"), by which the
// tests find them.

#include <cstdint>

#include <QString>
#include <QWidget>

#include "book/MoveTree.h"
#include "chess/Position.h"

class BoardWidget;
class BookTreeModel;
class QAction;
class ResultBarDelegate;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;
class QuarnBibDoc;
class SpinButtons;

class QuarnBibView : public QWidget {
    Q_OBJECT

public:
    explicit QuarnBibView(QuarnBibDoc& doc, QWidget* parent = nullptr);
    ~QuarnBibView() override;

    // The selected item as a path from the root (element 0 the count, then the nodes); empty
    // when nothing is selected.
    SearchPath SelectedPath() const;
    // Expands along path and selects its last item. Returns false (selection unchanged) when
    // the path does not fit the tree. A path of more than MaxNestedLevels items is shown from
    // LevelsShownAbove levels above its last item, the items opened elsewhere closed; a shorter
    // one in the whole tree (closing what was opened below another start).
    bool SelectPath(const SearchPath& path);
    static constexpr int MaxNestedLevels = 1000;
    // Few enough that the item's label, indented once a level, starts inside the tree.
    static constexpr int LevelsShownAbove = 8;

    // Adds the packed move at position through the document (when it is not there yet, with
    // manualWeight = weight) and selects its item below the selected item (below the root item
    // when nothing is selected, whose position the board then shows). Nothing happens when
    // the book has no node of position.
    void AddMoveAndSelect(int move, std::int32_t weight, const Position& position);

    // The splitter between the tree and the board: the tree's share of the width in
    // thousandths (500 at first: half the width, as the form has it), kept in the settings
    // ("Window/Tree Share") when the user drags it. The handle is the gap between the tree
    // and the board; each side keeps the room it needs.
    int TreeShare() const { return m_treeShare; }
    void SetTreeShare(int perMille);

    // Siblings ordered by games (true, the start) or by likeliness.
    bool OrderByGames() const;
    // View > Show Result Bars.
    bool ResultBarsShown() const;
    void SetResultBarsShown(bool shown);

public slots:
    // The view's commands.
    void OnOrderByGames();
    void OnOrderByLikeliness();
    void OnAddChildMove();
    void OnCalculateWeight();
    // Delete Move: the selected move (not the root) with everything only it reaches, after a
    // question when games went through it.
    void OnDeleteMove();
    // The clipboard. Copy: the FEN the panel shows (of the selected move, or the start). Copy
    // Line: the moves that lead to the selected move in SAN ("1. e4 c5 2. Nf3"; nothing for the
    // root). Paste: a FEN or a line of SAN moves from the clipboard, whose item is selected;
    // a message says why when the book does not hold it.
    void OnCopy();
    void OnCopyLine();
    void OnPaste();
    // The tree's context menu item: selects the other line to the position of the item.
    void OnGoToOtherPath(const QModelIndex& item);
    void OnFindNextLost();
    void OnFindNextManual();
    void OnFindFen();
    void OnBoardOptions();

signals:
    // The order of siblings changed (the frame moves its check marks).
    void OrderChanged(bool byGames);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The panel's sizes in pixels: those of the form at the default font, more where a
    // larger font needs it.
    struct PanelMetrics {
        int rowHeight, rowPitch, labelWidth, likelinessWidth, weightWidth, spinWidth;
        int groupTop, groupHeight;
    };
    PanelMetrics Metrics() const;
    // Places the controls for a client area of cx by cy pixels.
    void OnSize(int cx, int cy);
    QModelIndex SelectedIndex() const;
    // The panel and the board for the item (none: the root's numbers, no moves, the start).
    void OnSelChanged(const QModelIndex& item);
    void OnWeightEdited(const QString& text);
    // The document changed a node: the labels are drawn again at once, and the panel shows the
    // selected item's new numbers (its weight field keeps what the user is typing into it).
    void OnNodeChanged();
    // Around a reset of the model: the selected position's FEN is taken before, and found
    // again after.
    void BeforeReset();
    void AfterReset();
    // Writes the panel's values into its edits (the weight only when its number differs).
    void UpdateControls();
    // Every label asked for again and the tree drawn at once.
    void RedrawTree();
    void SetOrder(bool byGames);
    // The tree shows the children of root as its first level (none: the whole tree, from the
    // root item), hidden half-moves of the line above them; "Show from the Start" is shown
    // with it.
    void ShowTreeFrom(const QModelIndex& root, int hidden);
    // One find-next command on its own path (first search: the path holds -1).
    using FindNext = bool (MoveTree::*)(SearchPath&) const;
    void FindNextOn(SearchPath& path, FindNext search);

    QuarnBibDoc& m_doc;
    QTreeView* m_treeCtrl = nullptr;
    QPushButton* m_fromStart = nullptr; // above the tree while it shows part of a deep line
    BookTreeModel* m_model = nullptr;
    ResultBarDelegate* m_delegate = nullptr;
    QAction* m_goToOtherPath = nullptr; // in the tree's context menu
    BoardWidget* m_board = nullptr;
    QGroupBox* m_infoGroup = nullptr;
    QWidget* m_splitter = nullptr; // the handle between the tree and the board
    int m_treeShare = 500;
    QLabel* m_labels[4] = {}; // "Moves", "Fen", "Statistic", "Results"
    QLineEdit* m_edits[4] = {};
    QLabel* m_likelinessLabel = nullptr;
    QLineEdit* m_likelinessEdit = nullptr;
    QLabel* m_weightLabel = nullptr;
    QLineEdit* m_weightEdit = nullptr;
    SpinButtons* m_spin = nullptr;

    QString m_strMoves, m_strFen, m_strStatistic, m_strResults;
    std::int32_t m_likeliness = 0;
    std::int32_t m_weight = 0;
    bool m_typingWeight = false; // the document is storing what the weight field holds
    bool m_openingPath = false;  // SelectPath opens the items down its path
    SearchPath m_manualPath{-1};
    SearchPath m_lostPath{-1};
    // Across a reset of the model: whether an item was selected, and its position's FEN.
    bool m_hadSelection = false;
    String m_selectedFen;
};
