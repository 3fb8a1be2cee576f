/*
 * Turns text widths into minimum widths in the layouts, measured once at the call, so captions and
 * labels must be set before it.
 */
#include "app/WindowFit.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>

void KeepCaptionWhole(QWidget* window, QLayout* layout)
{
    if (!layout) return;
    QFont title = window->font();
    title.setBold(true);
    // The title bar's icon and its three buttons, and their gaps.
    constexpr int TitleBarExtras = 150;
    const int width = QFontMetrics(title).horizontalAdvance(window->windowTitle()) + TitleBarExtras;
    // Minimum makes the width a lower bound the layout cannot shrink below: a caption of 200
    // pixels gives 350.
    auto* spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The layout that takes the spacer owns it; where none does, as with a horizontal box, it must
    // be deleted here.
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    else if (auto* box = qobject_cast<QBoxLayout*>(layout);
             box && (box->direction() == QBoxLayout::TopToBottom ||
                     box->direction() == QBoxLayout::BottomToTop))
        box->addSpacerItem(spacer);
    else
        delete spacer;
}

void AlignLabelColumns(std::initializer_list<QGridLayout*> grids)
{
    // An item that spans further columns from column 0 counts with its whole width.
    int width = 0;
    for (QGridLayout* grid : grids)
        for (int row = 0; row < grid->rowCount(); ++row)
            if (QLayoutItem* item = grid->itemAtPosition(row, 0))
                width = std::max(width, item->sizeHint().width());
    for (QGridLayout* grid : grids) grid->setColumnMinimumWidth(0, width);
}
