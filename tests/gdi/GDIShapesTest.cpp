#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gdi/GDIBackground.h"
#include "gdi/GDICluster.h"
#include "gdi/GDIRectangle.h"
#include "gdi/GDIText.h"
#include "tests/gdi/Surface.h"

namespace {

const Color Black = RGB(0, 0, 0);
const Color White = RGB(255, 255, 255);
const Color Grey = RGB(128, 128, 128);

TEST(GDIRectangle, ClosedCoversTheCornersOpenLeavesThem)
{
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        Surface s(12, 12);
        s.dc.SelectObject(StockBlackPen());
        GDIRectangle r(0, 0, 10, 10, closed);
        r.Paint(&s.dc);
        std::vector<Point> expected;
        for (int y = 0; y <= 10; ++y)
            for (int x = 0; x <= 10; ++x) {
                const bool edge = x == 0 || x == 10 || y == 0 || y == 10;
                const bool corner = (x == 0 || x == 10) && (y == 0 || y == 10);
                if (edge && (closed || !corner)) expected.push_back(Point{x, y});
            }
        EXPECT_EQ(s.PixelsOf(Black), expected);
    }
}

TEST(GDIOuterFrame, RaisedBevelInsideAnOpenOutline)
{
    Surface s(1000, 500, RGB(10, 20, 30));
    GDIOuterFrame model;
    model.SetHighlightWidth(4);
    model.SetShadowWidth(4);
    std::unique_ptr<GDIObj> frame(model.Clone());  // clones have an open outline
    frame->Place(518, 10, 991, 483);
    frame->Paint(&s.dc);
    struct Probe {
        int x, y;
        Color c;
    };
    const Probe probes[] = {
        // the outline, without its corners
        {600, 10, Black}, {518, 200, Black}, {600, 483, Black}, {991, 200, Black},
        {518, 10, RGB(10, 20, 30)}, {991, 483, RGB(10, 20, 30)}, {991, 10, RGB(10, 20, 30)},
        // four white lines at the top and left, four grey ones at the bottom and right
        {600, 11, White}, {600, 14, White}, {600, 15, RGB(10, 20, 30)},
        {519, 200, White}, {522, 200, White}, {523, 200, RGB(10, 20, 30)},
        {600, 482, Grey}, {600, 479, Grey}, {600, 478, RGB(10, 20, 30)},
        {990, 200, Grey}, {987, 200, Grey}, {986, 200, RGB(10, 20, 30)},
        // the shadow is drawn last and wins where the bands cross
        {519, 482, Grey}, {990, 11, Grey},
    };
    for (const Probe& p : probes) EXPECT_EQ(s.At(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST(GDICluster, LayoutTrimsToWholeCells)
{
    struct Case {
        const char* name;
        int spacing;
        Rect given, trimmed;
    };
    const Case cases[] = {
        {"whole cells", 0, {523, 15, 987, 479}, {523, 15, 987, 479}},
        {"466 x 470", 0, {0, 0, 466, 470}, {0, 0, 464, 464}},
        // pitch 12 with gaps of 2: 8 cells of 10 and 7 gaps make 94
        {"with spacing", 2, {0, 0, 100, 95}, {0, 0, 94, 94}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GDICluster cluster(c.given, 8, 8, c.spacing);
        DC dc;
        cluster.Layout(&dc);
        EXPECT_EQ(cluster.bounds, c.trimmed);
    }
}

TEST(GDICluster, GapsAreGreyThenWhite)
{
    Surface s(100, 100, RGB(10, 20, 30));
    GDICluster cluster(Rect{0, 0, 94, 94}, 8, 8, 2);
    cluster.Paint(&s.dc);
    // cells of 10 with the gap at 10 and 11: grey in its left half, white in the rest
    EXPECT_EQ(s.At(10, 5), Grey);
    EXPECT_EQ(s.At(11, 5), White);
    EXPECT_EQ(s.At(12, 5), RGB(10, 20, 30));
    EXPECT_EQ(s.At(5, 10), Grey);
    EXPECT_EQ(s.At(5, 11), White);
    EXPECT_EQ(s.At(9, 9), RGB(10, 20, 30));

    Surface plain(100, 100, RGB(10, 20, 30));
    GDICluster chess(Rect{0, 0, 96, 96}, 8, 8, 0);
    chess.Paint(&plain.dc);
    EXPECT_EQ(plain.PixelsOf(RGB(10, 20, 30)).size(), 100u * 100u);
}

TEST(GDIGameWatch, ClockFormat)
{
    struct Case {
        std::int32_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},         {999, "00:00:00"},         {59999, "00:00:59"},
        {3723000, "01:02:03"},   {90000000, "25:00:00"},    {360000000, "100:00:00"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ClockText(c.ms).c_str(), c.text) << c.ms;
}

TEST(GDIGameWatch, LabelsAreWindowsText)
{
    GDIGameWatch watch;
    EXPECT_STREQ(watch.whiteLabel.text.c_str(), "Wei\xDF");
    EXPECT_STREQ(watch.blackLabel.text.c_str(), "Schwarz");
    EXPECT_TRUE(watch.buffered);
}

TEST(GDIText, EmptyTextKeepsItsWidth)
{
    Surface s(10, 10);
    const int lineHeight = s.dc.GetTextMetrics().height;
    ASSERT_GT(lineHeight, 0);
    GDIText empty(Rect{3, 4, 50, 5}, "");
    empty.Layout(&s.dc);
    EXPECT_EQ(empty.bounds, (Rect{3, 4, 50, 4 + lineHeight + 1}));
    GDIText word(Rect{3, 4, 50, 5}, "Schwarz");
    word.Layout(&s.dc);
    EXPECT_EQ(word.bounds, (Rect{3, 4, 3 + s.dc.GetTextExtent("Schwarz").cx, 4 + lineHeight + 1}));
}

TEST(GDIBackground, ExclusionLeavesTheUncoveredParts)
{
    struct Case {
        const char* name;
        std::vector<Rect> excluded;
        std::vector<Rect> uncovered;
    };
    const Case cases[] = {
        {"inside: above, below, left, right (the last part takes the removed one's place)",
         {{20, 30, 40, 50}},
         {{41, 30, 100, 50}, {0, 0, 100, 29}, {0, 51, 100, 100}, {0, 30, 19, 50}}},
        {"covering", {{-5, -5, 105, 105}}, {}},
        {"elsewhere", {{200, 200, 300, 300}}, {{0, 0, 100, 100}}},
        {"touching the right edge",
         {{100, 40, 120, 60}},
         {{0, 40, 99, 60}, {0, 0, 100, 39}, {0, 61, 100, 100}}},
        {"a band, then a second cut",
         {{-1, 40, 101, 60}, {50, -1, 60, 101}},
         {{61, 61, 100, 100}, {61, 0, 100, 39}, {0, 61, 49, 100}, {0, 0, 49, 39}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GDIBackground background(RGB(192, 192, 192));
        background.Place(0, 0, 100, 100);
        for (const Rect& r : c.excluded) background.Exclude(r);
        EXPECT_EQ(background.Uncovered(), c.uncovered);
    }
}

TEST(GDIBackground, DrawFillsTheRestAndEndsRecording)
{
    Surface s(20, 20);
    GDIBackground background(RGB(192, 192, 192));
    background.Place(2, 2, 12, 12);
    background.Exclude(Rect{2, 2, 12, 6});
    ASSERT_EQ(background.Uncovered(), (std::vector<Rect>{{2, 7, 12, 12}}));
    background.Paint(&s.dc);
    // (2, 7, 12, 12) inclusive is filled over (1, 6) to (12, 12)
    EXPECT_EQ(s.PixelsOf(RGB(192, 192, 192)).size(), 12u * 7u);
    EXPECT_EQ(s.At(1, 6), RGB(192, 192, 192));
    EXPECT_EQ(s.At(12, 12), RGB(192, 192, 192));
    EXPECT_EQ(s.At(13, 12), White);

    background.Exclude(Rect{0, 0, 20, 20});  // spent: ignored
    EXPECT_EQ(background.Uncovered().size(), 1u);

    // A size change starts a fresh list, going back keeps the first one's slot
    const int first = background.currentList;
    background.Place(0, 0, 5, 5);
    EXPECT_NE(background.currentList, first);
    background.Place(2, 2, 12, 12);
    EXPECT_EQ(background.currentList, first);
    EXPECT_EQ(background.Uncovered(), (std::vector<Rect>{{2, 2, 12, 12}}));
}

}  // namespace

namespace {

TEST(GDIGameWatch, SizesItselfAroundItsTextsAndRepaintsOnlyATime)
{
    Surface s(400, 100, RGB(10, 20, 30));
    const int wide = s.dc.GetTextExtent("Schwarz").cx;  // wider than "Weiß"
    const int time = s.dc.GetTextExtent("00:00:00").cx;
    const int line = s.dc.GetTextMetrics().height + 1;
    ASSERT_GT(wide, s.dc.GetTextExtent("Wei\xDF").cx);

    GDIGameWatch watch(Rect{10, 20, 11, 21});
    watch.Paint(&s.dc);
    EXPECT_EQ(watch.GetBounds(), (Rect{10, 20, 10 + 2 * wide + 2 * time + 42, 20 + line + 11}));
    EXPECT_EQ(s.At(10, 20), RGB(128, 128, 128));  // the sunken panel
    EXPECT_EQ(s.At(15, watch.bounds.bottom - 3), RGB(192, 192, 192));
    EXPECT_EQ(watch.whiteTimeText.GetBounds().left, wide + 15);  // placed in the cache

    // The view paints inside a GDIDC, whose grey background is what a time text is drawn on.
    const std::vector<Color> before = s.Copy();
    GDIDC guard(&s.dc, false);
    watch.SetWhiteTime(guard.GetDC(), 3723000);
    EXPECT_STREQ(watch.whiteTimeText.text.c_str(), "01:02:03");
    EXPECT_EQ(watch.whiteTime, 3723000);
    Rect changed = watch.whiteTimeText.GetBounds();
    changed = Rect{changed.left + 10, changed.top + 20, changed.right + 10, changed.bottom + 20};
    bool timeChanged = false;
    const std::vector<Color> after = s.Copy();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 400 + x;
            if (changed.Contains(x, y))
                timeChanged = timeChanged || after[i] != before[i];
            else
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
        }
    EXPECT_TRUE(timeChanged);
}

}  // namespace
