#include "gdi/GDIObj.h"

GDIObj::GDIObj() : GDIObj(0, 0, 0, 0) {}

GDIObj::GDIObj(int left, int top, int right, int bottom) : bounds{left, top, right, bottom}
{
    bounds.Normalize();
}

GDIObj::GDIObj(const Rect& rect) : GDIObj(rect.left, rect.top, rect.right, rect.bottom) {}

GDIObj::~GDIObj() = default;  // the three bitmaps release themselves

void GDIObj::Invalidate(IGDIWindow* window)
{
    if (window) window->RedrawArea(bounds);
}

void GDIObj::Layout(DC* /*dc*/) {}

void GDIObj::SetBounds(int left, int top, int right, int bottom)
{
    const int oldWidth = bounds.Width();
    const int oldHeight = bounds.Height();
    bounds = Rect{left, top, right, bottom};
    bounds.Normalize();
    if (bounds.Width() != oldWidth || bounds.Height() != oldHeight) {
        cacheValid = false;
        cache.Release();
    }
}

void GDIObj::Place(int left, int top, int right, int bottom)
{
    if (left != bounds.left || top != bounds.top || right != bounds.right ||
        bottom != bounds.bottom)
        SetBounds(left, top, right, bottom);
    layoutNeeded = true;
}

void GDIObj::SetBuffered(bool on)
{
    if (on != buffered) {
        if (cacheValid) cache.Release();
        cacheValid = false;
    }
    buffered = on;
}

void GDIObj::Paint(DC* dc, GDIObj* overlay)
{
    if (layoutNeeded) {
        Layout(dc);  // may Place the object, which asks for layout again: cleared below
        layoutNeeded = false;
    }
    Rect clip;
    const int kind = dc->GetClipBox(&clip);
    if (kind == RegionError) return;
    if (kind != NullRegion) {
        Rect common;
        if (!IntersectRect(common, clip, bounds)) return;
    }

    if (!buffered) {
        if (!overlay) {
            Draw(dc);
            dirty = false;
        } else {
            overlay->Paint(dc, nullptr);  // the object's own image is left as it is
        }
        return;
    }

    const int w = bounds.Width();
    const int h = bounds.Height();
    DC memory;
    memory.CreateCompatibleDC(dc);
    if (!cacheValid && !cache.Create(w, h)) return;  // nothing to draw into
    Bitmap* oldBitmap = memory.SelectObject(&cache);
    const Brush* oldBrush = memory.SelectObject(dc->GetCurrentBrush());
    memory.SetBkColor(dc->GetBkColor());
    if (!cacheValid || dirty) {
        const Rect saved = bounds;
        bounds = Rect{0, 0, w, h};
        const Brush window(SystemWindowColor);
        memory.FillRect(bounds, &window);
        if (!overlay) Draw(&memory);
        bounds = saved;
        cacheValid = true;
    }
    if (overlay) overlay->Paint(&memory, nullptr);
    dc->BitBlt(bounds.left, bounds.top, w, h, &memory, 0, 0);
    memory.SelectObject(oldBrush);
    memory.SelectObject(oldBitmap);
    if (!overlay) dirty = false;
}

Rect HorizontalStrip(const Rect& a, const Rect& b)
{
    Rect common;
    if (!IntersectRect(common, a, b)) return a;
    if (a.left <= b.left) return Rect{a.left, a.top, b.left, a.bottom};
    return Rect{b.right, a.top, a.right, a.bottom};
}

Rect VerticalStrip(const Rect& a, const Rect& b)
{
    Rect common;
    if (!IntersectRect(common, a, b)) return a;
    if (a.top <= b.top) return Rect{a.left, a.top, a.right, b.top};
    return Rect{a.left, b.bottom, a.right, a.bottom};
}

void GDIObj::BeginDrag(DC* dc)
{
    const int w = bounds.Width();
    const int h = bounds.Height();
    (void)savedBackground.Create(w, h);  // a failed buffer makes the drag show nothing
    (void)composeBuffer.Create(w, h);
    DC saved;
    saved.CreateCompatibleDC(dc);
    saved.SelectObject(&savedBackground);
    saved.BitBlt(0, 0, w, h, dc, bounds.left, bounds.top);
    Paint(dc, nullptr);
}

void GDIObj::MoveDrag(DC* dc, int x, int y)
{
    const int w = bounds.Width();
    const int h = bounds.Height();
    const Rect oldRect = bounds;
    const Rect newRect{x, y, x + w, y + h};
    DC saved;
    saved.CreateCompatibleDC(dc);
    saved.SelectObject(&savedBackground);

    // Give back first, grab second: the screen under the new rectangle but outside the old
    // one still shows true background, as the image was only ever drawn inside the old one.
    for (const Rect& s : {HorizontalStrip(oldRect, newRect), VerticalStrip(oldRect, newRect)})
        dc->BitBlt(s.left, s.top, s.Width(), s.Height(), &saved, s.left - oldRect.left,
                   s.top - oldRect.top);
    Rect common;
    if (IntersectRect(common, oldRect, newRect))
        saved.BitBlt(common.left - x, common.top - y, common.Width(), common.Height(), &saved,
                     common.left - oldRect.left, common.top - oldRect.top);
    for (const Rect& s : {HorizontalStrip(newRect, oldRect), VerticalStrip(newRect, oldRect)})
        saved.BitBlt(s.left - x, s.top - y, s.Width(), s.Height(), dc, s.left, s.top);

    if (!(newRect == oldRect)) SetBounds(newRect.left, newRect.top, newRect.right, newRect.bottom);
    layoutNeeded = true;

    DC compose;
    compose.CreateCompatibleDC(dc);
    compose.SelectObject(&composeBuffer);
    compose.BitBlt(0, 0, w, h, &saved, 0, 0);
    bounds = Rect{0, 0, w, h};
    Draw(&compose);
    bounds = newRect;
    dc->BitBlt(x, y, w, h, &compose, 0, 0);
}

void GDIObj::EndDrag(DC* dc)
{
    DC saved;
    saved.CreateCompatibleDC(dc);
    saved.SelectObject(&savedBackground);
    dc->BitBlt(bounds.left, bounds.top, bounds.Width(), bounds.Height(), &saved, 0, 0);
    savedBackground.Release();
    composeBuffer.Release();
}

GDIDC::GDIDC(DC* context, bool owns)
    : dc(context), savedBkColor(context->GetBkColor()), savedBrush(context->GetCurrentBrush()),
      savedPen(context->GetCurrentPen()), savedFont(context->GetCurrentFont()), ownsDC(owns)
{
    dc->SelectObject(StockNullBrush());
    dc->SetBkColor(RGB(192, 192, 192));
    dc->SelectObject(StockNullPen());
}

GDIDC::~GDIDC()
{
    dc->SelectObject(savedPen);
    dc->SelectObject(savedBrush);
    dc->SelectObject(savedFont);
    dc->SetBkColor(savedBkColor);
    if (ownsDC) delete dc;
}
