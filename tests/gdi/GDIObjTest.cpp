#include "gdi/GDIObj.h"

#include <gtest/gtest.h>

#include <vector>

#include "gdi/Font.h"
#include "tests/gdi/Surface.h"

namespace {

// An object that fills its bounds with one colour and a mark at its top-left pixel, and
// counts what is called on it.
class Swatch : public GDIObj {
public:
    Swatch(int l, int t, int r, int b, Color c) : GDIObj(l, t, r, b), color(c) {}
    GDIObj* Clone() const override
    {
        return new Swatch(bounds.left, bounds.top, bounds.right, bounds.bottom, color);
    }
    void Layout(DC*) override { ++layouts; }
    void SetBounds(int l, int t, int r, int b) override
    {
        ++setBounds;
        GDIObj::SetBounds(l, t, r, b);
    }
    void Draw(DC* dc) override
    {
        ++draws;
        dc->FillSolidRect(bounds, color);
        dc->SetPixel(bounds.left, bounds.top, RGB(0, 0, 0));
    }
    Color color;
    int layouts = 0, setBounds = 0, draws = 0;
};

const Color Blue = RGB(0, 0, 255);

TEST(GDIObj, ConstructionNormalisesAndStartsDirty)
{
    Swatch s(10, 20, 4, 2, Blue);
    EXPECT_EQ(s.bounds, (Rect{4, 2, 10, 20}));
    EXPECT_TRUE(s.dirty);
    EXPECT_TRUE(s.layoutNeeded);
    EXPECT_FALSE(s.cacheValid);
    EXPECT_FALSE(s.buffered);
    s.Place(9, 9, 1, 1);
    EXPECT_EQ(s.bounds, (Rect{1, 1, 9, 9}));
}

TEST(GDIObj, PlaceWithTheSameRectangleStillAsksForLayout)
{
    Surface screen(30, 30);
    Swatch s(1, 2, 11, 12, Blue);
    s.Paint(&screen.dc);
    EXPECT_EQ(s.layouts, 1);
    s.Paint(&screen.dc);
    EXPECT_EQ(s.layouts, 1);
    s.Place(1, 2, 11, 12);
    EXPECT_EQ(s.setBounds, 0);
    EXPECT_TRUE(s.layoutNeeded);
    s.Paint(&screen.dc);
    EXPECT_EQ(s.layouts, 2);
    EXPECT_FALSE(s.layoutNeeded);
    s.Place(2, 2, 12, 12);
    EXPECT_EQ(s.setBounds, 1);
}

TEST(GDIObj, CacheSurvivesAMoveButNotAResize)
{
    Surface screen(40, 40);
    Swatch s(0, 0, 10, 10, Blue);
    s.SetBuffered(true);
    s.Paint(&screen.dc);
    ASSERT_TRUE(s.cacheValid);
    EXPECT_EQ(s.draws, 1);
    EXPECT_EQ(screen.At(0, 0), RGB(0, 0, 0));  // drawn in cache coordinates

    s.Place(20, 5, 30, 15);  // a pure move
    EXPECT_TRUE(s.cacheValid);
    s.Paint(&screen.dc);
    EXPECT_EQ(s.draws, 1);  // only copied
    EXPECT_EQ(screen.At(20, 5), RGB(0, 0, 0));
    EXPECT_EQ(screen.At(29, 14), Blue);

    s.Place(20, 5, 31, 15);  // one pixel wider
    EXPECT_FALSE(s.cacheValid);
    EXPECT_FALSE(s.cache.IsValid());
    s.Paint(&screen.dc);
    EXPECT_EQ(s.draws, 2);

    s.SetBuffered(true);  // unchanged: the cache stays
    EXPECT_TRUE(s.cacheValid);
    s.SetBuffered(false);
    EXPECT_FALSE(s.cacheValid);
    EXPECT_FALSE(s.cache.IsValid());
}

TEST(GDIObj, DirtyBufferedObjectIsRedrawn)
{
    Surface screen(20, 20);
    Swatch s(0, 0, 5, 5, Blue);
    s.SetBuffered(true);
    s.Paint(&screen.dc);
    s.color = RGB(0, 255, 0);
    s.dirty = true;
    s.Paint(&screen.dc);
    EXPECT_EQ(s.draws, 2);
    EXPECT_EQ(screen.At(4, 4), RGB(0, 255, 0));
    EXPECT_FALSE(s.dirty);
}

TEST(GDIObj, PaintOutsideTheClipDrawsNothing)
{
    struct Case {
        const char* name;
        std::vector<Rect> clip;
        bool drawn;
    };
    const Case cases[] = {
        {"clip elsewhere", {{20, 20, 30, 30}}, false},
        {"clip touching only", {{10, 0, 30, 30}}, false},
        {"clip overlapping", {{9, 9, 30, 30}}, true},
        // An empty clip region is not a reason to skip the paint.
        {"empty region", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface screen(30, 30);
        screen.dc.SetClipRegion(c.clip);
        Swatch s(0, 0, 10, 10, Blue);
        s.Paint(&screen.dc);
        EXPECT_EQ(s.draws, c.drawn ? 1 : 0);
        EXPECT_EQ(s.dirty, !c.drawn);
    }
    Swatch s(0, 0, 10, 10, Blue);
    DC noSurface;
    s.Paint(&noSurface);
    EXPECT_EQ(s.draws, 0);
}

TEST(GDIObj, OverlayIsPaintedInsteadOfTheObject)
{
    Surface screen(30, 30);
    Swatch board(0, 0, 20, 20, Blue);
    Swatch piece(5, 5, 8, 8, RGB(255, 0, 0));
    board.Paint(&screen.dc, &piece);
    EXPECT_EQ(board.draws, 0);
    EXPECT_TRUE(board.dirty);
    EXPECT_EQ(piece.draws, 1);
    EXPECT_EQ(screen.At(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(screen.At(10, 10), RGB(255, 255, 255));
}

TEST(GDIObj, StripsAreWhatTheOtherRectangleLeavesOver)
{
    struct Case {
        const char* name;
        Rect a, b, horizontal, vertical;
    };
    const Case cases[] = {
        {"apart", {0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"b down right", {0, 0, 10, 10}, {3, 4, 13, 14}, {0, 0, 3, 10}, {0, 0, 10, 4}},
        {"b up left", {3, 4, 13, 14}, {0, 0, 10, 10}, {10, 4, 13, 14}, {3, 10, 13, 14}},
        {"same", {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 0, 10}, {0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HorizontalStrip(c.a, c.b), c.horizontal);
        EXPECT_EQ(VerticalStrip(c.a, c.b), c.vertical);
    }
}

// Every pixel of the screen gets its own colour, so a pixel given back from the wrong place
// shows.
void FillUnique(Surface& s)
{
    for (int y = 0; y < s.pixels.Height(); ++y)
        for (int x = 0; x < s.pixels.Width(); ++x) s.dc.SetPixel(x, y, RGB(x, y, 99));
}

TEST(GDIObj, DragKeepsTheScreenApartFromTheImage)
{
    for (bool isBuffered : {false, true}) {
        SCOPED_TRACE(isBuffered ? "buffered" : "unbuffered");
        Surface screen(120, 100);
        FillUnique(screen);
        const std::vector<Color> before = screen.Copy();
        Swatch s(10, 10, 30, 25, Blue);
        s.SetBuffered(isBuffered);
        s.BeginDrag(&screen.dc);
        const Point moves[] = {{15, 12}, {15, 12}, {60, 50}, {55, 45}, {0, 0}, {100, 80}, {90, 85}};
        for (Point m : moves) {
            SCOPED_TRACE(testing::Message() << "to " << m.x << "," << m.y);
            s.MoveDrag(&screen.dc, m.x, m.y);
            ASSERT_EQ(s.bounds, (Rect{m.x, m.y, m.x + 20, m.y + 15}));
            const std::vector<Color> now = screen.Copy();
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 120; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * 120 + x;
                    const bool under = s.bounds.Contains(x, y);
                    const Color image = (x == m.x && y == m.y) ? RGB(0, 0, 0) : Blue;
                    ASSERT_EQ(now[i], under ? image : before[i]) << x << "," << y;
                }
        }
        s.EndDrag(&screen.dc);
        EXPECT_EQ(screen.Copy(), before);
        EXPECT_FALSE(s.savedBackground.IsValid());
        EXPECT_FALSE(s.composeBuffer.IsValid());
    }
}

class CountedDC : public DC {
public:
    explicit CountedDC(bool* gone) : m_gone(gone) {}
    ~CountedDC() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(GDIDC, RestoresTheContextItBorrows)
{
    bool gone = false;
    CountedDC dc(&gone);
    const Pen pen(PenStyle::Solid, 3, RGB(1, 2, 3));
    const Brush brush(RGB(4, 5, 6));
    Font font;
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.SelectObject(&font);
    dc.SetBkColor(RGB(7, 8, 9));
    {
        GDIDC guard(&dc, false);
        EXPECT_EQ(guard.GetDC(), &dc);
        EXPECT_EQ(dc.GetCurrentPen(), StockNullPen());
        EXPECT_EQ(dc.GetCurrentBrush(), StockNullBrush());
        EXPECT_EQ(dc.GetBkColor(), RGB(192, 192, 192));
        dc.SelectObject(StockWhitePen());
        dc.SelectObject(StockWhiteBrush());
        dc.SelectObject(DefaultGuiFont());
        dc.SetBkColor(RGB(0, 0, 0));
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(dc.GetCurrentPen(), &pen);
    EXPECT_EQ(dc.GetCurrentBrush(), &brush);
    EXPECT_EQ(dc.GetCurrentFont(), &font);
    EXPECT_EQ(dc.GetBkColor(), RGB(7, 8, 9));
}

TEST(GDIDC, OwnedContextIsDeleted)
{
    bool gone = false;
    {
        GDIDC guard(new CountedDC(&gone), true);
    }
    EXPECT_TRUE(gone);
}

}  // namespace

