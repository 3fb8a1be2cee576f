#pragma once

#include "gdi/GDIObj.h"

// An outline drawn with the context's current pen along the bounds. Closed: a path through
// all four corners. Open: four lines that leave out the four corner pixels. Lines stop just
// before their end point, so with a 1-pixel pen a closed outline of (0, 0, 10, 10) lights
// x and y from 0 to 10 on its edges, an open one the same without (0, 0), (10, 0), (0, 10)
// and (10, 10).
class GDIRectangle : public GDIObj {
public:
    explicit GDIRectangle(bool isClosed);
    GDIRectangle(int left, int top, int right, int bottom, bool isClosed);
    GDIRectangle(const Rect& rect, bool isClosed);

    GDIObj* Clone() const override;
    void Draw(DC* dc) override;

    bool closed;
};

// A raised bevel: a black open outline, highlightWidth white lines along the top and left
// inside it and shadowWidth grey lines along the bottom and right.
class GDIOuterFrame : public GDIObj {
public:
    GDIOuterFrame();  // widths 1, closed outline
    GDIOuterFrame(const Rect& rect, int highlight, int shadow);  // open outline

    GDIObj* Clone() const override;
    void SetBounds(int left, int top, int right, int bottom) override;
    void Draw(DC* dc) override;

    void SetHighlightWidth(int width) { highlightWidth = width; }
    void SetShadowWidth(int width) { shadowWidth = width; }

    int highlightWidth;
    int shadowWidth;
    Pen shadowPen{PenStyle::Solid, 1, RGB(128, 128, 128)};
    GDIRectangle outline;
};

// The platform's sunken edge on all four sides of the bounds.
class GDIInnerFrame : public GDIObj {
public:
    explicit GDIInnerFrame(const Rect& rect);
    GDIInnerFrame(int left, int top, int right, int bottom);

    GDIObj* Clone() const override;
    void Draw(DC* dc) override;
};
