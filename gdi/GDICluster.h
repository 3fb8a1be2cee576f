#pragma once

#include "gdi/GDIObj.h"

// A grid of columns x rows equal cells with gaps of spacing pixels between them. Layout
// trims the rectangle to whole cells; Draw paints each gap grey in its left or upper half and
// white in the rest (nothing with spacing 0).
class GDICluster : public GDIObj {
public:
    GDICluster();
    GDICluster(const Rect& rect, int columnCount, int rowCount, int gap);

    GDIObj* Clone() const override;
    void Layout(DC* dc) override;
    void Draw(DC* dc) override;

    void SetColumns(int value) { columns = value; }
    void SetRows(int value) { rows = value; }
    void SetSpacing(int value) { spacing = value; }

    int columns;
    int rows;
    int spacing;
    Pen linePen{PenStyle::Solid, 1, RGB(128, 128, 128)};
};
