#include "app/ResultBarDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include "app/BookTreeModel.h"

namespace {
// The parts beside the label, in units of the font: a gap, the mark, then (at the right of
// the row) the bar and the score.
struct Metrics {
    int gap, mark, barWidth, barHeight, engineHeight, scoreWidth;
    explicit Metrics(const QFontMetrics& fm)
        : gap(fm.averageCharWidth()), mark(fm.height() * 3 / 4), barWidth(10 * fm.averageCharWidth()),
          barHeight(std::max(4, fm.height() * 5 / 12)), engineHeight(std::max(2, fm.height() / 7)),
          scoreWidth(fm.horizontalAdvance(QStringLiteral("100%")))
    {
    }
    int Beside(bool bars) const
    {
        return gap + mark + (bars ? 2 * gap + barWidth + gap + scoreWidth : 0);
    }
};

// The results of the row: wins, draws, losses, then the engine's, then the score.
std::array<qint64, 7> Results(const QModelIndex& index)
{
    std::array<qint64, 7> r{};
    const QVariantList values = index.data(BookTreeModel::ResultsRole).toList();
    for (int i = 0; i < 7 && i < values.size(); ++i)
        r[static_cast<std::size_t>(i)] = values[i].toLongLong();
    return r;
}

// Fills rect with the three shares of wins, draws and losses, left to right.
void DrawShares(QPainter* painter, const QRect& rect, qint64 wins, qint64 draws, qint64 losses,
                const std::array<QColor, 3>& colours)
{
    const qint64 games = wins + draws + losses;
    if (games <= 0 || rect.isEmpty()) return;
    const qint64 width = rect.width();
    // The edges by the running sums, so that the shares add up to the whole width.
    const int a = static_cast<int>((wins * width + games / 2) / games);
    const int b = static_cast<int>(((wins + draws) * width + games / 2) / games);
    painter->fillRect(QRect(rect.left(), rect.top(), a, rect.height()), colours[0]);
    painter->fillRect(QRect(rect.left() + a, rect.top(), b - a, rect.height()), colours[1]);
    painter->fillRect(QRect(rect.left() + b, rect.top(), rect.width() - b, rect.height()),
                      colours[2]);
}
} // namespace

ResultBarDelegate::ResultBarDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

std::array<QColor, 3> ResultBarDelegate::ResultColors(const QPalette& palette)
{
    if (palette.color(QPalette::Base).lightness() < 128)
        return {QColor(102, 187, 106), QColor(140, 140, 140), QColor(239, 108, 100)};
    return {QColor(46, 125, 50), QColor(158, 158, 158), QColor(198, 40, 40)};
}

ResultBarDelegate::Layout ResultBarDelegate::LayoutOf(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    Layout layout;
    layout.text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const Metrics m(opt.fontMetrics);
    // The label's own width: the style adds a margin on each side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const int textEnd = layout.text.left() + 2 * margin + opt.fontMetrics.horizontalAdvance(opt.text);
    const bool transposed = index.data(BookTreeModel::TranspositionRole).toBool();
    const std::array<qint64, 7> r = Results(index);
    const bool bars = m_barsShown && r[0] + r[1] + r[2] + r[3] + r[4] + r[5] > 0;
    if (!transposed && !bars) return layout;
    // The parts go where the whole label fits before them, or not at all.
    if (textEnd + m.Beside(bars) > opt.rect.right()) return layout;
    const int middle = opt.rect.center().y();
    if (transposed) layout.mark = QRect(textEnd + m.gap, middle - m.mark / 2, m.mark, m.mark);
    if (!bars) return layout;
    // The bars stand in a column at the right, whatever the depth and length of the labels.
    const int x = opt.rect.right() - (m.barWidth + m.gap + m.scoreWidth + m.gap);
    const int top = middle - (m.barHeight + 1 + m.engineHeight) / 2;
    if (r[0] + r[1] + r[2] > 0) layout.bar = QRect(x, top, m.barWidth, m.barHeight);
    if (r[3] + r[4] + r[5] > 0)
        layout.engineBar = QRect(x, top + m.barHeight + 1, m.barWidth, m.engineHeight);
    if (!layout.bar.isEmpty())
        layout.score = QRect(x + m.barWidth + m.gap, opt.rect.top(), m.scoreWidth, opt.rect.height());
    return layout;
}

void ResultBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index); // background, selection, label
    const Layout layout = LayoutOf(option, index);
    if (layout.mark.isEmpty() && layout.bar.isEmpty() && layout.engineBar.isEmpty()) return;
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    if (!layout.mark.isEmpty()) {
        // Two arrows, one each way: the position is reached another way too.
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF m = QRectF(layout.mark).adjusted(0.5, 0.5, -0.5, -0.5);
        QPen pen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Link));
        pen.setWidthF(std::max(1.0, m.height() / 7));
        painter->setPen(pen);
        const double head = m.height() / 4;
        const double upper = m.top() + m.height() * 0.3, lower = m.top() + m.height() * 0.7;
        painter->drawLine(QPointF(m.left(), upper), QPointF(m.right(), upper));
        painter->drawLine(QPointF(m.right(), upper), QPointF(m.right() - head, upper - head));
        painter->drawLine(QPointF(m.left(), lower), QPointF(m.right(), lower));
        painter->drawLine(QPointF(m.left(), lower), QPointF(m.left() + head, lower + head));
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    const std::array<QColor, 3> colours = ResultColors(palette);
    const std::array<qint64, 7> r = Results(index);
    auto frame = [&](const QRect& inside) {
        painter->setPen(palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(inside.adjusted(-1, -1, 0, 0));
    };
    if (!layout.bar.isEmpty()) {
        frame(layout.bar);
        DrawShares(painter, layout.bar, r[0], r[1], r[2], colours);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : palette.color(QPalette::Text));
        painter->drawText(layout.score, Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("%1%").arg(r[6]));
    }
    if (!layout.engineBar.isEmpty()) DrawShares(painter, layout.engineBar, r[3], r[4], r[5], colours);
    painter->restore();
}

QSize ResultBarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const Metrics m(option.fontMetrics);
    size.rwidth() += m.Beside(m_barsShown);
    return size;
}
