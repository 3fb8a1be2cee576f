#include "gdi/GDICluster.h"

GDICluster::GDICluster() : columns(0), rows(0), spacing(0) {}

GDICluster::GDICluster(const Rect& rect, int columnCount, int rowCount, int gap)
    : GDIObj(rect), columns(columnCount), rows(rowCount), spacing(gap)
{
}

GDIObj* GDICluster::Clone() const { return new GDICluster(bounds, columns, rows, spacing); }

void GDICluster::Layout(DC* /*dc*/)
{
    if (columns <= 0 || rows <= 0) return;  // no cells to trim to
    const int l = bounds.left, t = bounds.top;
    const int w = bounds.Width(), h = bounds.Height();
    const int sp = spacing;
    SetBounds(l, t, l + (w + sp) - ((w + sp) % columns) - sp,
              t + (h + sp) - ((h + sp) % rows) - sp);
}

void GDICluster::Draw(DC* dc)
{
    if (columns <= 0 || rows <= 0) return;
    const int l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    const int sp = spacing;
    const Pen* oldPen = dc->SelectObject(StockWhitePen());
    const int cw = (bounds.Width() + sp) / columns;
    const int ch = (bounds.Height() + sp) / rows;
    for (int i = sp - 1; i >= 0; --i) {
        if (i < sp / 2) dc->SelectObject(&linePen);
        for (int j = 1; j < columns; ++j) {
            dc->MoveTo(l + j * cw - sp + i, t);
            dc->LineTo(l + j * cw - sp + i, b);
        }
        for (int j = 1; j < rows; ++j) {
            dc->MoveTo(l, t + j * ch - sp + i);
            dc->LineTo(r, t + j * ch - sp + i);
        }
    }
    dc->SelectObject(oldPen);
}
