#pragma once

#include <cstdint>
#include <vector>

// The raster layer under the board display: 32-bit surfaces, pens, brushes, fonts and one
// drawing-context class (DC) with the operations the display needs. It mirrors the device
// context model the display was designed for: objects are selected into a context, which
// hands back the one selected before; lines stop just before their end point; fills and text
// go through a clip region.

// A colour in the 0x00BBGGRR form (red in the low byte). Pixels are stored in the same form.
using Color = std::uint32_t;

constexpr Color RGB(int r, int g, int b)
{
    return static_cast<Color>(r & 255) | (static_cast<Color>(g & 255) << 8) |
           (static_cast<Color>(b & 255) << 16);
}
constexpr int GetRValue(Color c) { return static_cast<int>(c & 255); }
constexpr int GetGValue(Color c) { return static_cast<int>((c >> 8) & 255); }
constexpr int GetBValue(Color c) { return static_cast<int>((c >> 16) & 255); }

// The system window colour, used to clear caches.
constexpr Color SystemWindowColor = RGB(255, 255, 255);

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// Right and bottom lie just outside the area, as in the platform's rectangles.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // True when the area holds no pixel.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void Normalize();
    bool operator==(const Rect&) const = default;
};

// The common part of a and b in out; false (and out emptied to 0,0,0,0) when it holds no pixel.
bool IntersectRect(Rect& out, const Rect& a, const Rect& b);

// A 32-bit image. Every bitmap is compatible with every surface. Pixels are Color values, so
// in memory (little-endian) each pixel is the bytes red, green, blue, 0: a window system can
// take the rows as they are in an RGBX byte order.
class Bitmap {
public:
    Bitmap() = default;
    // Returns false (and leaves the bitmap released) when a side is not positive. The pixels
    // start black.
    [[nodiscard]] bool Create(int width, int height);
    void Release();
    bool IsValid() const { return m_width > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Color Pixel(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
    Color* Row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    const Color* Row(int y) const
    {
        return m_pixels.data() + static_cast<std::size_t>(y) * m_width;
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Color> m_pixels;
};

enum class PenStyle { Solid, Null };

class Pen {
public:
    Pen() = default;
    Pen(PenStyle style, int width, Color color) : m_style(style), m_width(width), m_color(color) {}
    void CreatePen(PenStyle style, int width, Color color);
    PenStyle Style() const { return m_style; }
    // Widths below 1 draw as 1, as the platform's cosmetic pens do.
    int Width() const { return m_width < 1 ? 1 : m_width; }
    Color GetColor() const { return m_color; }

private:
    PenStyle m_style = PenStyle::Solid;
    int m_width = 1;
    Color m_color = RGB(0, 0, 0);
};

enum class BrushStyle { Solid, Null };

class Brush {
public:
    Brush() = default;
    explicit Brush(Color color) : m_style(BrushStyle::Solid), m_color(color) {}
    void CreateSolidBrush(Color color);
    BrushStyle Style() const { return m_style; }
    Color GetColor() const { return m_color; }

private:
    BrushStyle m_style = BrushStyle::Null;
    Color m_color = RGB(0, 0, 0);
};

// Stock objects; they live for the whole program and are never deleted.
const Pen* StockWhitePen();
const Pen* StockBlackPen();
const Pen* StockNullPen();
const Brush* StockNullBrush();
const Brush* StockWhiteBrush();

class Font;

// Region kinds answered by GetClipBox, with the platform's values.
enum RegionKind { RegionError = 0, NullRegion = 1, SimpleRegion = 2, ComplexRegion = 3 };

enum BackgroundMode { Transparent = 1, Opaque = 2 };

// Text alignment flags, combinable as horizontal | vertical; left and top are 0.
enum TextAlignFlags : unsigned {
    TextAlignLeft = 0,
    TextAlignRight = 2,
    TextAlignCenter = 6,
    TextAlignTop = 0,
    TextAlignBottom = 8,
    TextAlignBaseline = 24,
};

struct TextMetrics {
    int height = 0;  // ascent + descent: the cell height
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;  // cell height minus the em height
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// A drawing context. A new one is a memory surface with no bitmap selected, the stock black
// pen, the white brush, the default font, white background in opaque mode, black text and
// left/top alignment. It draws into the bitmap selected into it; with none selected every
// drawing operation does nothing and GetClipBox reports an error.
class DC {
public:
    DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;
    virtual ~DC() = default;

    // Makes this a fresh memory surface compatible with other (every surface is 32-bit, so
    // other may be null). Resets every selection and setting to the initial ones.
    void CreateCompatibleDC(const DC* other);

    // Selecting objects: each answers the object selected before. The context never owns what
    // is selected into it; the caller keeps it alive while it is selected.
    Bitmap* SelectObject(Bitmap* bitmap);
    const Pen* SelectObject(const Pen* pen);
    const Brush* SelectObject(const Brush* brush);
    const Font* SelectObject(const Font* font);
    Bitmap* GetCurrentBitmap() const { return m_bitmap; }
    const Pen* GetCurrentPen() const { return m_pen; }
    const Brush* GetCurrentBrush() const { return m_brush; }
    const Font* GetCurrentFont() const { return m_font; }

    // Colours and modes; each setter answers the previous value.
    Color SetBkColor(Color color);
    Color GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    unsigned SetTextAlign(unsigned flags);
    unsigned GetTextAlign() const { return m_textAlign; }
    Color SetTextColor(Color color);
    Color GetTextColor() const { return m_textColor; }

    // Clipping. Without a clip region the whole bitmap is drawable. A region of more than one
    // rectangle is complex; drawing reaches the union of its rectangles.
    void SetClipRegion(const std::vector<Rect>& rects);
    void RemoveClipRegion();
    // The smallest rectangle around the drawable area, and its kind: RegionError without a
    // bitmap, NullRegion when nothing is drawable.
    int GetClipBox(Rect* box) const;

    // Block copy of w x h pixels from src at (sx, sy) to (x, y) here (plain source copy). src
    // may be this context: overlapping copies within one surface are exact. Pixels outside the
    // source bitmap are not copied. Returns false when either side has no bitmap.
    bool BitBlt(int x, int y, int w, int h, const DC* src, int sx, int sy);

    // Opaque fill with one colour; like the platform's, it leaves color as background colour.
    void FillSolidRect(const Rect& rect, Color color);
    // Fill with a brush; the null brush fills nothing.
    void FillRect(const Rect& rect, const Brush* brush);

    // Lines with the current pen. A 1-pixel pen lights one pixel per column (per row for
    // steep lines) from the current position up to, not including, the end point: the pixel
    // nearest to the exact line, and where the line passes exactly half-way between two
    // pixels the upper one (the left one for steep lines), as the platform's cosmetic lines
    // do. A pen of width
    // w > 1 stamps a w x w square at every pixel of that line and at the end point itself, its
    // top-left corner at (x - w/2, y - w/2): a width-2 pen covers x-1..x and y-1..y, so a
    // width-2 rectangle straddles its outline, one pixel outside and one inside. The null pen
    // draws nothing but still moves the current position. LineTo answers false when nothing
    // could be drawn (no bitmap).
    Point MoveTo(int x, int y);
    bool LineTo(int x, int y);
    Point GetCurrentPosition() const { return m_position; }

    // The sunken edge around rect (two rings): the outer ring grey at the top and left, white
    // at the bottom and right; the inner ring dark grey at the top and left, light grey at the
    // bottom and right. The bottom and right sides own the corners they share with the others.
    void DrawEdgeSunken(const Rect& rect);

    // Text in the selected font and text colour, placed by the alignment flags; in opaque mode
    // the text's cell is first filled with the background colour. Bytes are Windows-1252 text.
    // Returns false when no font or bitmap is there.
    bool TextOut(int x, int y, const char* text, int length = -1);
    TextMetrics GetTextMetrics() const;
    // Width of the text (sum of the glyph advances) and the cell height.
    Size GetTextExtent(const char* text, int length = -1) const;

    // Fills, with the selected brush, the 4-connected region of pixels of surfaceColor that
    // contains (x, y). Returns false when (x, y) is not drawable, does not have that colour or
    // the brush is the null brush.
    bool FloodFill(int x, int y, Color surfaceColor);

    // Single pixels; GetPixel answers 0xFFFFFFFF off the bitmap.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);

    // Blends color over the pixel with coverage 0..255 (clipped like every other drawing).
    void BlendPixel(int x, int y, Color color, int coverage);

private:
    bool Drawable(int x, int y) const;
    void FillClipped(const Rect& rect, Color color);
    void Stamp(int x, int y, int width, Color color);

    Bitmap* m_bitmap = nullptr;
    const Pen* m_pen = nullptr;
    const Brush* m_brush = nullptr;
    const Font* m_font = nullptr;
    Color m_bkColor = RGB(255, 255, 255);
    int m_bkMode = Opaque;
    unsigned m_textAlign = TextAlignLeft | TextAlignTop;
    Color m_textColor = RGB(0, 0, 0);
    Point m_position;
    bool m_clipped = false;
    std::vector<Rect> m_clip;
};
