#include "gdi/Font.h"
#include "gdi/PieceFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/gdi/Surface.h"

namespace {

FontDesc Describe(const char* face, int height, int quality = DefaultQuality,
                  int charSet = AnsiCharSet)
{
    FontDesc d;
    d.faceName = face;
    d.height = height;
    d.quality = quality;
    d.charSet = charSet;
    return d;
}

TEST(Font, PositiveHeightIsTheCellHeight)
{
    for (int height : {10, 16, 57, 58, 120}) {
        SCOPED_TRACE(height);
        Font f;
        ASSERT_TRUE(f.CreateFontIndirect(Describe("DejaVu Sans", height)));
        EXPECT_EQ(f.Ascent() + f.Descent(), height);
        EXPECT_LT(f.EmHeight(), height);  // DejaVu's cell is taller than its em
        Surface s(4, 4);
        s.dc.SelectObject(&f);
        EXPECT_EQ(s.dc.GetTextMetrics().height, height);
        EXPECT_EQ(s.dc.GetTextExtent("x").cy, height);
    }
}

TEST(Font, NegativeHeightIsTheEmHeight)
{
    Font f;
    ASSERT_TRUE(f.CreateFontIndirect(Describe("DejaVu Sans", -40)));
    EXPECT_EQ(f.EmHeight(), 40);
    EXPECT_GT(f.Ascent() + f.Descent(), 40);
}

TEST(Font, MissingSymbolFaceDrawsFigurines)
{
    struct Case {
        const char* name;
        const char* face;
        int charSet;
        bool figurines;
    };
    const Case cases[] = {
        {"missing symbol face", "No Such Chess Font", SymbolCharSet, true},
        {"missing text face", "No Such Chess Font", AnsiCharSet, false},
        {"installed face", "DejaVu Sans", SymbolCharSet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font f;
        ASSERT_TRUE(f.CreateFontIndirect(Describe(c.face, 40, DefaultQuality, c.charSet)));
        EXPECT_EQ(f.UsesFigurines(), c.figurines);
        if (c.figurines) {
            EXPECT_EQ(f.FamilyName(), "DejaVu Sans");
            // A figurine is much wider than the letter it stands for.
            Font letters;
            ASSERT_TRUE(letters.CreateFontIndirect(Describe("DejaVu Sans", 40)));
            EXPECT_GT(f.Glyph('p')->width, letters.Glyph('p')->width);
        }
    }
}

TEST(Font, MonochromeGlyphsHaveNoPartialCoverage)
{
    for (int quality : {NonAntialiasedQuality, AntialiasedQuality}) {
        SCOPED_TRACE(quality);
        Font f;
        ASSERT_TRUE(f.CreateFontIndirect(Describe("DejaVu Sans", 40, quality)));
        const GlyphImage* g = f.Glyph('o');
        ASSERT_TRUE(g && !g->coverage.empty());
        const bool partial = std::any_of(g->coverage.begin(), g->coverage.end(),
                                         [](unsigned char v) { return v != 0 && v != 255; });
        EXPECT_EQ(partial, quality == AntialiasedQuality);
    }
}

// The ink of a text drawn in black on white, as its bounding box.
Rect Ink(const Surface& s)
{
    Rect box{1 << 20, 1 << 20, -1, -1};
    for (Point p : s.PixelsOf(RGB(0, 0, 0))) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x + 1);
        box.bottom = std::max(box.bottom, p.y + 1);
    }
    return box;
}

TEST(Font, AlignmentMovesTheTextByItsExtent)
{
    Font f;
    ASSERT_TRUE(f.CreateFontIndirect(Describe("DejaVu Sans", 30, NonAntialiasedQuality)));
    auto draw = [&f](unsigned align, int x, int y) {
        Surface s(200, 100);
        s.dc.SelectObject(&f);
        s.dc.SetBkMode(Transparent);
        s.dc.SetTextAlign(align);
        s.dc.TextOut(x, y, "Hig");
        return Ink(s);
    };
    Surface measure(1, 1);
    measure.dc.SelectObject(&f);
    const Size extent = measure.dc.GetTextExtent("Hig");
    const Rect leftTop = draw(TextAlignLeft | TextAlignTop, 20, 10);
    ASSERT_GT(leftTop.right, 0);
    EXPECT_EQ(draw(TextAlignCenter | TextAlignTop, 20 + extent.cx / 2, 10), leftTop);
    EXPECT_EQ(draw(TextAlignRight | TextAlignTop, 20 + extent.cx, 10), leftTop);
    EXPECT_EQ(draw(TextAlignLeft | TextAlignBaseline, 20, 10 + f.Ascent()), leftTop);
    EXPECT_EQ(draw(TextAlignLeft | TextAlignBottom, 20, 10 + extent.cy), leftTop);
}

TEST(Font, OpaqueModeFillsTheTextCell)
{
    Font f;
    ASSERT_TRUE(f.CreateFontIndirect(Describe("DejaVu Sans", 20)));
    for (int mode : {Opaque, Transparent}) {
        SCOPED_TRACE(mode);
        Surface s(100, 40);
        s.dc.SelectObject(&f);
        s.dc.SetBkMode(mode);
        s.dc.SetBkColor(RGB(255, 0, 0));
        s.dc.TextOut(5, 7, "  ");
        const Size extent = s.dc.GetTextExtent("  ");
        const std::size_t red = s.PixelsOf(RGB(255, 0, 0)).size();
        EXPECT_EQ(red, mode == Opaque ? static_cast<std::size_t>(extent.cx * 20) : 0u);
        if (mode == Opaque) {
            EXPECT_EQ(s.At(5, 7), RGB(255, 0, 0));
            EXPECT_EQ(s.At(5 + extent.cx - 1, 7 + 19), RGB(255, 0, 0));
        }
    }
}

// The piece fonts are not installed in the system: the program registers set-up's folder. A
// lookup made before that (which fell back to the figurines) must not stick.
TEST(Font, RegisteredPieceFolderReplacesTheFigurines)
{
    if (PieceFontFolder().empty()) GTEST_SKIP() << "no piece fonts: scripts/setup.sh unpacks them";
    const FontDesc merida = Describe("Chess Merida", 40, NonAntialiasedQuality, SymbolCharSet);
    Font before;
    ASSERT_TRUE(before.CreateFontIndirect(merida));
    const bool systemHasIt = !before.UsesFigurines();

    const std::vector<std::string> files = RegisterPieceFonts();
    EXPECT_NE(std::find_if(files.begin(), files.end(),
                           [](const std::string& f) { return f.ends_with("/merida.ttf"); }),
              files.end());
    Font after;
    ASSERT_TRUE(after.CreateFontIndirect(merida));
    EXPECT_EQ(after.FamilyName(), "Chess Merida");
    EXPECT_FALSE(after.UsesFigurines());
    if (!systemHasIt) {
        // The font's own glyph for "p" (a white pawn), not DejaVu's figurine.
        const GlyphImage* own = after.Glyph('p');
        const GlyphImage* figurine = before.Glyph('p');
        ASSERT_TRUE(own && figurine);
        EXPECT_NE(own->coverage, figurine->coverage);
    }
    EXPECT_EQ(RegisterPieceFonts(), files);  // once per process
}

TEST(Font, MissingFolderIsRefused)
{
    EXPECT_FALSE(AddFontFolder("/no/such/folder/of/fonts"));
}

}  // namespace
