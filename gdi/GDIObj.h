#pragma once

#include "gdi/DC.h"

// A window the display shows in; the application implements it.
class IGDIWindow {
public:
    virtual ~IGDIWindow() = default;
    // Invalidates area of the client area, erasing it, and repaints it at once.
    virtual void RedrawArea(const Rect& area) = 0;
};

// A visible element of the board display: it knows its rectangle, how to measure itself
// (Layout) and how to draw itself (Draw). Paint drives layout, clipping and the optional
// off-screen cache; BeginDrag, MoveDrag and EndDrag move the object over a surface without
// redrawing what lies under it.
//
// Coordinates: an object that is not buffered draws in the coordinates of the surface it is
// handed. While a buffered object draws into its cache its bounds are (0, 0, width, height),
// so whatever it positions during that Draw, and an overlay handed to its Paint, is in cache
// coordinates.
class GDIObj {
public:
    GDIObj();
    GDIObj(int left, int top, int right, int bottom);
    explicit GDIObj(const Rect& rect);
    GDIObj(const GDIObj&) = delete;
    GDIObj& operator=(const GDIObj&) = delete;
    virtual ~GDIObj();

    // A new object with the same bounds and construction parameters, but no cache, no drag
    // state and fresh flags; the caller owns it. Boards answer null.
    virtual GDIObj* Clone() const = 0;
    // Redraws the object's rectangle in the window at once.
    virtual void Invalidate(IGDIWindow* window);
    // Measures the object; may Place it anew.
    virtual void Layout(DC* dc);
    // Stores the normalised rectangle; a change of width or height drops the cache, a pure
    // move keeps it. Overrides call this first, then place their parts.
    virtual void SetBounds(int left, int top, int right, int bottom);
    virtual void Draw(DC* dc) = 0;

    // Calls SetBounds when the rectangle differs from bounds; always asks for a new Layout.
    void Place(int left, int top, int right, int bottom);
    void SetBuffered(bool on);
    Rect GetBounds() const { return bounds; }
    Size GetSize() const { return Size{bounds.Width(), bounds.Height()}; }
    int Width() const { return bounds.Width(); }
    int Height() const { return bounds.Height(); }

    // Runs Layout when needed, skips the object when it lies outside dc's clip box, and draws
    // it (through its cache when buffered). With an overlay only the overlay is painted: over
    // dc for an unbuffered object, into the cache (which is then copied to dc) for a buffered
    // one. The object never owns the overlay.
    void Paint(DC* dc, GDIObj* overlay = nullptr);

    // Dragging. Between BeginDrag and EndDrag only MoveDrag may be called on the object. The
    // screen outside the object's image is always exactly what it was before BeginDrag.
    void BeginDrag(DC* dc);
    // Moves the object so that its top-left corner is (x, y).
    void MoveDrag(DC* dc, int x, int y);
    void EndDrag(DC* dc);

    // Fields, in this order
    Rect bounds;
    bool buffered = false;
    Bitmap cache;            // the object's own image, width x height
    Bitmap savedBackground;  // what lies under the object while it is dragged
    Bitmap composeBuffer;    // where a dragged object is composed over its background
    bool cacheValid = false;  // the cache holds an image drawn for the current size
    bool layoutNeeded = true;
    bool dirty = true;  // the image has changed since it was last drawn
};

// Brackets the display's use of a drawing context: selects the null brush and the null pen,
// sets the background colour to RGB(192, 192, 192), and on destruction puts back the pen,
// brush, font and background colour that were there before (deleting the context when it
// owns it).
class GDIDC {
public:
    GDIDC(DC* context, bool owns);
    GDIDC(const GDIDC&) = delete;
    GDIDC& operator=(const GDIDC&) = delete;
    virtual ~GDIDC();

    DC* GetDC() const { return dc; }

private:
    DC* dc;
    Color savedBkColor;
    const Brush* savedBrush;
    const Pen* savedPen;
    const Font* savedFont;
    bool ownsDC;
};

// The parts of a that b does not cover: the horizontal strip beside b and the vertical strip
// above or below it. Each is a itself when the two do not intersect; a strip may be empty.
// Together they cover a minus b (overlapping in a corner).
Rect HorizontalStrip(const Rect& a, const Rect& b);
Rect VerticalStrip(const Rect& a, const Rect& b);
