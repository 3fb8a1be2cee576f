#include "gdi/GDIRectangle.h"

GDIRectangle::GDIRectangle(bool isClosed) : closed(isClosed) {}

GDIRectangle::GDIRectangle(int left, int top, int right, int bottom, bool isClosed)
    : GDIObj(left, top, right, bottom), closed(isClosed)
{
}

GDIRectangle::GDIRectangle(const Rect& rect, bool isClosed) : GDIObj(rect), closed(isClosed) {}

GDIObj* GDIRectangle::Clone() const { return new GDIRectangle(bounds, closed); }

void GDIRectangle::Draw(DC* dc)
{
    const int l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    if (closed) {
        dc->MoveTo(l, t);
        dc->LineTo(r, t);
        dc->LineTo(r, b);
        dc->LineTo(l, b);
        dc->LineTo(l, t);
        return;
    }
    dc->MoveTo(l + 1, t);
    dc->LineTo(r, t);
    dc->MoveTo(l, t + 1);
    dc->LineTo(l, b);
    dc->MoveTo(l + 1, b);
    dc->LineTo(r, b);
    dc->MoveTo(r, t + 1);
    dc->LineTo(r, b);
}

GDIOuterFrame::GDIOuterFrame() : highlightWidth(1), shadowWidth(1), outline(true) {}

GDIOuterFrame::GDIOuterFrame(const Rect& rect, int highlight, int shadow)
    : GDIObj(rect), highlightWidth(highlight), shadowWidth(shadow), outline(rect, false)
{
}

GDIObj* GDIOuterFrame::Clone() const
{
    return new GDIOuterFrame(bounds, highlightWidth, shadowWidth);
}

void GDIOuterFrame::SetBounds(int left, int top, int right, int bottom)
{
    GDIObj::SetBounds(left, top, right, bottom);
    outline.Place(bounds.left, bounds.top, bounds.right, bounds.bottom);
}

void GDIOuterFrame::Draw(DC* dc)
{
    const int l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    const Pen* oldPen = dc->SelectObject(StockBlackPen());
    Paint(dc, &outline);  // an unbuffered object with an overlay paints only the overlay
    dc->SelectObject(StockWhitePen());
    for (int i = 1; i <= highlightWidth; ++i) {
        dc->MoveTo(l + i, t + i);
        dc->LineTo(r - i + 1, t + i);
        dc->MoveTo(l + i, t + 1);
        dc->LineTo(l + i, b - i + 1);
    }
    dc->SelectObject(&shadowPen);
    for (int i = 1; i <= shadowWidth; ++i) {
        dc->MoveTo(l + i, b - i);
        dc->LineTo(r - i + 1, b - i);
        dc->MoveTo(r - i, t + i);
        dc->LineTo(r - i, b - i + 1);
    }
    dc->SelectObject(oldPen);
}

GDIInnerFrame::GDIInnerFrame(const Rect& rect) : GDIObj(rect) {}

GDIInnerFrame::GDIInnerFrame(int left, int top, int right, int bottom)
    : GDIObj(left, top, right, bottom)
{
}

GDIObj* GDIInnerFrame::Clone() const { return new GDIInnerFrame(bounds); }

void GDIInnerFrame::Draw(DC* dc) { dc->DrawEdgeSunken(bounds); }
