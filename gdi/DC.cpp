#include "gdi/DC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gdi/Font.h"

// ---------------------------------------------------------------- rectangles

void Rect::Normalize()
{
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
}

bool IntersectRect(Rect& out, const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) {
        out = Rect{};
        return false;
    }
    out = r;
    return true;
}

// ---------------------------------------------------------------- objects

bool Bitmap::Create(int width, int height)
{
    Release();
    if (width <= 0 || height <= 0) return false;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    m_width = width;
    m_height = height;
    return true;
}

void Bitmap::Release()
{
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_width = 0;
    m_height = 0;
}

void Pen::CreatePen(PenStyle style, int width, Color color)
{
    m_style = style;
    m_width = width;
    m_color = color;
}

void Brush::CreateSolidBrush(Color color)
{
    m_style = BrushStyle::Solid;
    m_color = color;
}

const Pen* StockWhitePen()
{
    static const Pen pen(PenStyle::Solid, 1, RGB(255, 255, 255));
    return &pen;
}

const Pen* StockBlackPen()
{
    static const Pen pen(PenStyle::Solid, 1, RGB(0, 0, 0));
    return &pen;
}

const Pen* StockNullPen()
{
    static const Pen pen(PenStyle::Null, 1, RGB(0, 0, 0));
    return &pen;
}

const Brush* StockNullBrush()
{
    static const Brush brush;
    return &brush;
}

const Brush* StockWhiteBrush()
{
    static const Brush brush(RGB(255, 255, 255));
    return &brush;
}

// ---------------------------------------------------------------- the context

DC::DC() { CreateCompatibleDC(nullptr); }

void DC::CreateCompatibleDC(const DC* /*other*/)
{
    m_bitmap = nullptr;
    m_pen = StockBlackPen();
    m_brush = StockWhiteBrush();
    m_font = DefaultGuiFont();
    m_bkColor = RGB(255, 255, 255);
    m_bkMode = Opaque;
    m_textAlign = TextAlignLeft | TextAlignTop;
    m_textColor = RGB(0, 0, 0);
    m_position = Point{};
    m_clipped = false;
    m_clip.clear();
}

Bitmap* DC::SelectObject(Bitmap* bitmap) { return std::exchange(m_bitmap, bitmap); }
const Pen* DC::SelectObject(const Pen* pen) { return std::exchange(m_pen, pen); }
const Brush* DC::SelectObject(const Brush* brush) { return std::exchange(m_brush, brush); }
const Font* DC::SelectObject(const Font* font) { return std::exchange(m_font, font); }

Color DC::SetBkColor(Color color) { return std::exchange(m_bkColor, color); }
int DC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
unsigned DC::SetTextAlign(unsigned flags) { return std::exchange(m_textAlign, flags); }
Color DC::SetTextColor(Color color) { return std::exchange(m_textColor, color); }

void DC::SetClipRegion(const std::vector<Rect>& rects)
{
    m_clipped = true;
    m_clip.clear();
    for (const Rect& r : rects)
        if (!r.IsEmpty()) m_clip.push_back(r);
}

void DC::RemoveClipRegion()
{
    m_clipped = false;
    m_clip.clear();
}

int DC::GetClipBox(Rect* box) const
{
    *box = Rect{};
    if (!m_bitmap || !m_bitmap->IsValid()) return RegionError;
    const Rect whole{0, 0, m_bitmap->Width(), m_bitmap->Height()};
    if (!m_clipped) {
        *box = whole;
        return SimpleRegion;
    }
    Rect around{};
    int parts = 0;
    for (const Rect& r : m_clip) {
        Rect part;
        if (!IntersectRect(part, r, whole)) continue;
        if (parts++ == 0) {
            around = part;
        } else {
            around = Rect{std::min(around.left, part.left), std::min(around.top, part.top),
                          std::max(around.right, part.right), std::max(around.bottom, part.bottom)};
        }
    }
    *box = around;
    if (parts == 0) return NullRegion;
    return parts == 1 ? SimpleRegion : ComplexRegion;
}

bool DC::Drawable(int x, int y) const
{
    if (!m_bitmap || x < 0 || y < 0 || x >= m_bitmap->Width() || y >= m_bitmap->Height())
        return false;
    if (!m_clipped) return true;
    for (const Rect& r : m_clip)
        if (r.Contains(x, y)) return true;
    return false;
}

Color DC::GetPixel(int x, int y) const
{
    if (!m_bitmap || x < 0 || y < 0 || x >= m_bitmap->Width() || y >= m_bitmap->Height())
        return 0xFFFFFFFFu;
    return m_bitmap->Pixel(x, y);
}

void DC::SetPixel(int x, int y, Color color)
{
    if (Drawable(x, y)) m_bitmap->Row(y)[x] = color;
}

void DC::BlendPixel(int x, int y, Color color, int coverage)
{
    if (coverage <= 0 || !Drawable(x, y)) return;
    Color& p = m_bitmap->Row(y)[x];
    if (coverage >= 255) {
        p = color;
        return;
    }
    auto mix = [coverage](int src, int dst) {
        return (src * coverage + dst * (255 - coverage) + 127) / 255;
    };
    p = RGB(mix(GetRValue(color), GetRValue(p)), mix(GetGValue(color), GetGValue(p)),
            mix(GetBValue(color), GetBValue(p)));
}

void DC::FillClipped(const Rect& rect, Color color)
{
    if (!m_bitmap || !m_bitmap->IsValid()) return;
    Rect r = rect;
    r.Normalize();
    const Rect whole{0, 0, m_bitmap->Width(), m_bitmap->Height()};
    auto fill = [this, color](const Rect& area) {
        for (int y = area.top; y < area.bottom; ++y)
            std::fill(m_bitmap->Row(y) + area.left, m_bitmap->Row(y) + area.right, color);
    };
    Rect inside;
    if (!IntersectRect(inside, r, whole)) return;
    if (!m_clipped) {
        fill(inside);
        return;
    }
    // Clip rectangles may overlap; filling twice with one colour is harmless.
    for (const Rect& c : m_clip) {
        Rect part;
        if (IntersectRect(part, inside, c)) fill(part);
    }
}

void DC::FillSolidRect(const Rect& rect, Color color)
{
    m_bkColor = color;
    FillClipped(rect, color);
}

void DC::FillRect(const Rect& rect, const Brush* brush)
{
    if (!brush || brush->Style() == BrushStyle::Null) return;
    FillClipped(rect, brush->GetColor());
}

bool DC::BitBlt(int x, int y, int w, int h, const DC* src, int sx, int sy)
{
    if (!m_bitmap || !src || !src->m_bitmap || !m_bitmap->IsValid() || !src->m_bitmap->IsValid())
        return false;
    if (w <= 0 || h <= 0) return true;
    const Bitmap& from = *src->m_bitmap;
    Rect source;
    if (!IntersectRect(source, Rect{sx, sy, sx + w, sy + h},
                       Rect{0, 0, from.Width(), from.Height()}))
        return true;
    // Read the whole source block first, so a copy within one surface sees the pixels as they
    // were before it started, whatever the overlap.
    const int bw = source.Width();
    const int bh = source.Height();
    std::vector<Color> block(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
    for (int row = 0; row < bh; ++row)
        std::memcpy(&block[static_cast<std::size_t>(row) * bw],
                    from.Row(source.top + row) + source.left,
                    static_cast<std::size_t>(bw) * sizeof(Color));
    const int dx = x + (source.left - sx);
    const int dy = y + (source.top - sy);
    for (int row = 0; row < bh; ++row)
        for (int col = 0; col < bw; ++col)
            if (Drawable(dx + col, dy + row))
                m_bitmap->Row(dy + row)[dx + col] = block[static_cast<std::size_t>(row) * bw + col];
    return true;
}

Point DC::MoveTo(int x, int y) { return std::exchange(m_position, Point{x, y}); }

void DC::Stamp(int x, int y, int width, Color color)
{
    if (width == 1) {
        SetPixel(x, y, color);
        return;
    }
    const int x0 = x - width / 2;
    const int y0 = y - width / 2;
    FillClipped(Rect{x0, y0, x0 + width, y0 + width}, color);
}

bool DC::LineTo(int x, int y)
{
    const Point start = std::exchange(m_position, Point{x, y});
    if (!m_bitmap || !m_bitmap->IsValid()) return false;
    if (!m_pen || m_pen->Style() == PenStyle::Null) return true;
    const int width = m_pen->Width();
    const Color color = m_pen->GetColor();

    const int dx = x - start.x;
    const int dy = y - start.y;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    const int sxStep = dx < 0 ? -1 : 1;
    const int syStep = dy < 0 ? -1 : 1;
    const int steps = std::max(adx, ady);
    // Pixel i of the line lies at the major coordinate start + i and at the minor coordinate
    // nearest to the exact line (the diamond rule of the platform's cosmetic lines). Where the
    // line passes exactly half-way between two pixels the upper one (x-major lines) or the
    // left one (y-major lines) is lit, whichever way the line runs. In integers: the exact
    // offset is t = minor * i / major, and n / (2 * major) with n = 2 * minor * i + major
    // rounds it half up; one less in the numerator rounds it half down.
    auto nearest = [](int origin, int step, int minor, int major, int i) {
        const int n = 2 * minor * i + major;
        return step > 0 ? origin + (n - 1) / (2 * major) : origin - n / (2 * major);
    };
    for (int i = 0; i < steps; ++i) {
        int px, py;
        if (adx >= ady) {
            px = start.x + sxStep * i;
            py = nearest(start.y, syStep, ady, adx, i);
        } else {
            py = start.y + syStep * i;
            px = nearest(start.x, sxStep, adx, ady, i);
        }
        Stamp(px, py, width, color);
    }
    // A wide pen covers its end point too (its cap); a 1-pixel line stops before it.
    if (width > 1) Stamp(x, y, width, color);
    return true;
}

void DC::DrawEdgeSunken(const Rect& rect)
{
    Rect r = rect;
    r.Normalize();
    const Color outerTopLeft = RGB(128, 128, 128);
    const Color outerBottomRight = RGB(255, 255, 255);
    const Color innerTopLeft = RGB(64, 64, 64);
    const Color innerBottomRight = RGB(223, 223, 223);
    auto ring = [this](const Rect& a, Color topLeft, Color bottomRight) {
        if (a.Width() <= 0 || a.Height() <= 0) return;
        FillClipped(Rect{a.left, a.top, a.right - 1, a.top + 1}, topLeft);
        FillClipped(Rect{a.left, a.top, a.left + 1, a.bottom - 1}, topLeft);
        FillClipped(Rect{a.left, a.bottom - 1, a.right, a.bottom}, bottomRight);
        FillClipped(Rect{a.right - 1, a.top, a.right, a.bottom}, bottomRight);
    };
    ring(r, outerTopLeft, outerBottomRight);
    ring(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerTopLeft, innerBottomRight);
}

// ---------------------------------------------------------------- text

TextMetrics DC::GetTextMetrics() const
{
    TextMetrics tm;
    if (!m_font || !m_font->IsValid()) return tm;
    tm.ascent = m_font->Ascent();
    tm.descent = m_font->Descent();
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = std::max(0, tm.height - m_font->EmHeight());
    tm.aveCharWidth = m_font->AveCharWidth();
    tm.maxCharWidth = m_font->MaxCharWidth();
    return tm;
}

Size DC::GetTextExtent(const char* text, int length) const
{
    if (!m_font || !m_font->IsValid() || !text) return Size{};
    const int n = length < 0 ? static_cast<int>(std::strlen(text)) : length;
    int width = 0;
    for (int i = 0; i < n; ++i) width += m_font->Advance(static_cast<unsigned char>(text[i]));
    return Size{width, m_font->Ascent() + m_font->Descent()};
}

bool DC::TextOut(int x, int y, const char* text, int length)
{
    if (!m_font || !m_font->IsValid() || !m_bitmap || !m_bitmap->IsValid() || !text) return false;
    const int n = length < 0 ? static_cast<int>(std::strlen(text)) : length;
    const Size extent = GetTextExtent(text, n);
    int penX = x;
    if ((m_textAlign & TextAlignCenter) == TextAlignCenter)
        penX = x - extent.cx / 2;
    else if (m_textAlign & TextAlignRight)
        penX = x - extent.cx;
    int baseline = y + m_font->Ascent();
    if ((m_textAlign & TextAlignBaseline) == TextAlignBaseline)
        baseline = y;
    else if (m_textAlign & TextAlignBottom)
        baseline = y - m_font->Descent();

    if (m_bkMode == Opaque)
        FillClipped(Rect{penX, baseline - m_font->Ascent(), penX + extent.cx,
                         baseline + m_font->Descent()},
                    m_bkColor);
    for (int i = 0; i < n; ++i) {
        const GlyphImage* g = m_font->Glyph(static_cast<unsigned char>(text[i]));
        if (!g) continue;
        for (int row = 0; row < g->height; ++row)
            for (int col = 0; col < g->width; ++col)
                BlendPixel(penX + g->left + col, baseline - g->top + row, m_textColor,
                           g->coverage[static_cast<std::size_t>(row) * g->width + col]);
        penX += g->advance;
    }
    return true;
}

// ---------------------------------------------------------------- flood fill

bool DC::FloodFill(int x, int y, Color surfaceColor)
{
    if (!Drawable(x, y) || m_bitmap->Pixel(x, y) != surfaceColor) return false;
    if (!m_brush || m_brush->Style() == BrushStyle::Null) return false;
    const Color fill = m_brush->GetColor();
    if (fill == surfaceColor) return true;  // the region already has the brush colour

    // Scanline fill with an explicit stack of seed points: a glyph-sized region never
    // deepens the call stack. Filled pixels change colour, so no pixel is taken twice.
    auto inRegion = [this, surfaceColor](int px, int py) {
        return Drawable(px, py) && m_bitmap->Pixel(px, py) == surfaceColor;
    };
    std::vector<Point> seeds{Point{x, y}};
    while (!seeds.empty()) {
        Point p = seeds.back();
        seeds.pop_back();
        if (!inRegion(p.x, p.y)) continue;
        int left = p.x;
        while (inRegion(left - 1, p.y)) --left;
        int right = p.x;
        while (inRegion(right + 1, p.y)) ++right;
        for (int px = left; px <= right; ++px) m_bitmap->Row(p.y)[px] = fill;
        for (int ny : {p.y - 1, p.y + 1}) {
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool in = inRegion(px, ny);
                if (in && !inRun) seeds.push_back(Point{px, ny});
                inRun = in;
            }
        }
    }
    return true;
}
