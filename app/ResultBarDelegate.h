#pragma once

// Draws the rows of the book tree: the label as the style draws it, and beside it, when there
// is room, a small mark (two arrows, one each way) for a position that another line reaches too (a transposition), and
// in a column at the right of the tree a bar of the results of the item's games from the side of its move (wins, draws and losses in
// three colours, their widths by share), under it a thin bar of the engine's own games, and
// the score in percent. The label's text is the model's, untouched; the bars are drawn only
// beside it and leave it whole. Colours follow the palette (light or dark), sizes the font,
// so that the bars read alike at any scale.

#include <array>

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

class QPalette;

class ResultBarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ResultBarDelegate(QObject* parent = nullptr);

    // View > Show Result Bars (on at the start). The transposition mark stays either way.
    void SetBarsShown(bool shown) { m_barsShown = shown; }
    bool BarsShown() const { return m_barsShown; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's parts go (empty rectangles for parts that are not drawn): the label, the
    // mark, the results bar (its inside, which the shares fill), the engine's bar and the
    // score. The bars go only where the whole label fits before them.
    struct Layout {
        QRect text, mark, bar, engineBar, score;
    };
    Layout LayoutOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Wins, draws and losses, in colours that stand out on the palette's base.
    static std::array<QColor, 3> ResultColors(const QPalette& palette);

private:
    bool m_barsShown = true;
};
