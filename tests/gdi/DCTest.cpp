#include "gdi/DC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gdi/Surface.h"

namespace {

const Color Black = RGB(0, 0, 0);
const Color White = RGB(255, 255, 255);
const Color Red = RGB(255, 0, 0);

struct LineCase {
    const char* name;
    int width;
    Point from, to;
    std::vector<Point> lit;  // row by row, as PixelsOf lists them
};

TEST(DC, LinesStopBeforeTheirEndPoint)
{
    const LineCase cases[] = {
        {"horizontal", 1, {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"vertical upwards", 1, {3, 6}, {3, 2}, {{3, 3}, {3, 4}, {3, 5}, {3, 6}}},
        {"diagonal", 1, {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // y = x / 3 rounded: 0, 0.33, 0.67, 1, 1.33, 1.67
        {"shallow", 1, {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        // x = 5 - (6 - y) / 3 rounded, from y = 6 up to y = 1
        {"steep backwards", 1, {5, 6}, {3, 0}, {{3, 1}, {4, 2}, {4, 3}, {4, 4}, {5, 5}, {5, 6}}},
        // Exact ties go to the upper pixel of a shallow line and the left pixel of a steep
        // one, in either direction (the diamond rule of cosmetic lines).
        {"shallow tie", 1, {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow tie backwards", 1, {4, 2}, {0, 0}, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"steep tie", 1, {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"steep tie backwards", 1, {2, 4}, {0, 0}, {{0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"zero length", 1, {4, 4}, {4, 4}, {}},
        // a width-2 pen stamps x-1..x, y-1..y at every point, the end point included
        {"width 2", 2, {2, 5}, {5, 5},
         {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(12, 12);
        const Pen pen(PenStyle::Solid, c.width, Black);
        s.dc.SelectObject(&pen);
        s.dc.MoveTo(c.from.x, c.from.y);
        EXPECT_TRUE(s.dc.LineTo(c.to.x, c.to.y));
        EXPECT_EQ(s.PixelsOf(Black), c.lit);
        EXPECT_EQ(s.dc.GetCurrentPosition(), c.to);
    }
}

TEST(DC, NullPenMovesWithoutDrawing)
{
    Surface s(8, 8);
    s.dc.SelectObject(StockNullPen());
    s.dc.MoveTo(0, 0);
    s.dc.LineTo(7, 7);
    EXPECT_TRUE(s.PixelsOf(White).size() == 64u);
    EXPECT_EQ(s.dc.GetCurrentPosition(), (Point{7, 7}));
}

TEST(DC, SelectAnswersThePreviousObject)
{
    DC dc;
    const Pen* initial = dc.GetCurrentPen();
    EXPECT_EQ(initial, StockBlackPen());
    EXPECT_EQ(dc.SelectObject(StockWhitePen()), initial);
    EXPECT_EQ(dc.SelectObject(StockNullPen()), StockWhitePen());
    const Brush red(Red);
    const Brush* before = dc.SelectObject(&red);
    EXPECT_EQ(dc.SelectObject(before), &red);
    Bitmap a, b;
    EXPECT_EQ(dc.SelectObject(&a), nullptr);
    EXPECT_EQ(dc.SelectObject(&b), &a);
}

// Every pixel gets its own colour, so any misplaced pixel shows.
Color Unique(int x, int y) { return RGB(x * 10, y * 10, 7); }

TEST(DC, CopiesWithinOneSurfaceAreExactWhateverTheOverlap)
{
    struct Case {
        const char* name;
        int sx, sy, dx, dy, w, h;
    };
    const Case cases[] = {
        {"down right", 0, 0, 2, 3, 6, 6}, {"up left", 2, 3, 0, 0, 6, 6},
        {"right only", 0, 0, 1, 0, 9, 10}, {"up only", 0, 1, 0, 0, 10, 9},
        {"onto itself", 1, 1, 1, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(10, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) s.dc.SetPixel(x, y, Unique(x, y));
        ASSERT_TRUE(s.dc.BitBlt(c.dx, c.dy, c.w, c.h, &s.dc, c.sx, c.sy));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
                const Color want = inside ? Unique(x - c.dx + c.sx, y - c.dy + c.sy) : Unique(x, y);
                ASSERT_EQ(s.At(x, y), want) << x << "," << y;
            }
    }
}

TEST(DC, CopyLeavesPixelsWhoseSourceIsOffTheBitmap)
{
    Surface source(4, 4, Red);
    Surface target(6, 6, White);
    ASSERT_TRUE(target.dc.BitBlt(0, 0, 6, 6, &source.dc, -2, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.At(x, y), (x >= 2 && y < 4) ? Red : White) << x << "," << y;
}

TEST(DC, ClipBoxAndRegionKind)
{
    struct Case {
        const char* name;
        bool clipped;
        std::vector<Rect> region;
        int kind;
        Rect box;
    };
    const Case cases[] = {
        {"whole bitmap", false, {}, SimpleRegion, {0, 0, 20, 10}},
        {"one rectangle", true, {{2, 3, 8, 9}}, SimpleRegion, {2, 3, 8, 9}},
        {"cut by the bitmap", true, {{15, 5, 30, 30}}, SimpleRegion, {15, 5, 20, 10}},
        {"two rectangles", true, {{1, 1, 3, 3}, {10, 5, 12, 8}}, ComplexRegion, {1, 1, 12, 8}},
        {"off the bitmap", true, {{30, 30, 40, 40}}, NullRegion, {0, 0, 0, 0}},
        {"nothing", true, {}, NullRegion, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(20, 10);
        if (c.clipped) s.dc.SetClipRegion(c.region);
        Rect box{-1, -1, -1, -1};
        EXPECT_EQ(s.dc.GetClipBox(&box), c.kind);
        EXPECT_EQ(box, c.box);
    }
    DC bare;
    Rect box;
    EXPECT_EQ(bare.GetClipBox(&box), RegionError);
}

TEST(DC, DrawingStaysInsideTheClipRegion)
{
    Surface s(10, 10);
    s.dc.SetClipRegion({{0, 0, 2, 2}, {8, 8, 10, 10}});
    s.dc.FillSolidRect(Rect{0, 0, 10, 10}, Red);
    const Pen pen(PenStyle::Solid, 1, Red);
    s.dc.SelectObject(&pen);
    s.dc.MoveTo(0, 5);
    s.dc.LineTo(10, 5);
    EXPECT_EQ(s.PixelsOf(Red), (std::vector<Point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {8, 8}, {9, 8},
                                                   {8, 9}, {9, 9}}));
}

// Builds a surface from rows of characters: '#' black, '.' white.
void Draw(Surface& s, const std::vector<std::string>& rows)
{
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x)
            s.dc.SetPixel(x, y,
                          rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#'
                              ? Black
                              : White);
}

std::vector<std::string> Picture(const Surface& s)
{
    std::vector<std::string> rows;
    for (int y = 0; y < s.pixels.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.pixels.Width(); ++x) {
            const Color c = s.At(x, y);
            row += c == Black ? '#' : c == White ? '.' : c == Red ? 'r' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DC, FloodFillTakesOnlyTheFourConnectedRegion)
{
    Surface s(7, 6);
    Draw(s, {".......",
             ".###...",
             ".#.#...",
             ".###...",
             "......#",
             ".....#."});
    const Brush red(Red);
    s.dc.SelectObject(&red);
    ASSERT_TRUE(s.dc.FloodFill(0, 0, White));
    // The enclosed centre and the corner pixel reached only diagonally stay white.
    EXPECT_EQ(Picture(s), (std::vector<std::string>{"rrrrrrr",
                                                    "r###rrr",
                                                    "r#.#rrr",
                                                    "r###rrr",
                                                    "rrrrrr#",
                                                    "rrrrr#."}));
}

TEST(DC, FloodFillRefusesAndHandlesLargeRegions)
{
    Surface s(4, 4);
    const Brush red(Red);
    s.dc.SelectObject(&red);
    EXPECT_FALSE(s.dc.FloodFill(1, 1, Black));  // the point has another colour
    EXPECT_FALSE(s.dc.FloodFill(9, 9, White));  // off the surface
    s.dc.SelectObject(StockNullBrush());
    EXPECT_FALSE(s.dc.FloodFill(1, 1, White));
    EXPECT_EQ(s.PixelsOf(White).size(), 16u);

    // A region of a million pixels in a comb of long corridors: a recursive fill would run out
    // of stack here.
    Surface big(1000, 1000);
    const Pen pen(PenStyle::Solid, 1, Black);
    big.dc.SelectObject(&pen);
    for (int x = 1; x < 1000; x += 2) {
        big.dc.MoveTo(x, x % 4 == 1 ? 0 : 1);
        big.dc.LineTo(x, x % 4 == 1 ? 999 : 1000);
    }
    const std::size_t white = big.PixelsOf(White).size();
    big.dc.SelectObject(&red);
    ASSERT_TRUE(big.dc.FloodFill(0, 0, White));
    EXPECT_EQ(big.PixelsOf(Red).size(), white);
    EXPECT_TRUE(big.PixelsOf(White).empty());
}

TEST(DC, SunkenEdge)
{
    Surface s(6, 5, Red);
    s.dc.DrawEdgeSunken(Rect{0, 0, 6, 5});
    const Color G = RGB(128, 128, 128), W = White, D = RGB(64, 64, 64), L = RGB(223, 223, 223);
    const Color R = Red;
    const Color expected[5][6] = {
        {G, G, G, G, G, W},
        {G, D, D, D, L, W},
        {G, D, R, R, L, W},
        {G, L, L, L, L, W},
        {W, W, W, W, W, W},
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(s.At(x, y), expected[y][x]) << x << "," << y;
}

TEST(DC, SolidFillLeavesItsColourAsBackground)
{
    Surface s(3, 3);
    s.dc.SetBkColor(White);
    s.dc.FillSolidRect(Rect{0, 0, 2, 2}, Red);
    EXPECT_EQ(s.dc.GetBkColor(), Red);
    EXPECT_EQ(s.PixelsOf(Red).size(), 4u);
    s.dc.FillRect(Rect{0, 0, 3, 3}, StockNullBrush());
    EXPECT_EQ(s.PixelsOf(Red).size(), 4u);
}

TEST(DC, ColourValuesAreBlueGreenRed)
{
    EXPECT_EQ(RGB(225, 215, 185), 0xB9D7E1u);
    EXPECT_EQ(RGB(185, 100, 40), 0x2864B9u);
    EXPECT_EQ(RGB(224, 224, 0), 0xE0E0u);
}

}  // namespace
