#include "gdi/GDIPiece.h"

#include <algorithm>

#include "gdi/Font.h"

void GDIPiece::SetState(std::int32_t value)
{
    if (value == state) return;
    state = value;
    dirty = true;
}

GDITextPiece::GDITextPiece(Color piece, Color square, char other, char drawn)
    : GDITextPiece(Rect{}, piece, square, other, drawn)
{
}

GDITextPiece::GDITextPiece(const Rect& rect, Color piece, Color square, char other, char drawn)
    : GDIPiece(rect), pieceColor(piece), squareColor(square), otherGlyph(other), glyph(drawn)
{
    SetBuffered(true);
}

GDIObj* GDITextPiece::Clone() const
{
    return new GDITextPiece(bounds, pieceColor, squareColor, otherGlyph, glyph);
}

void GDITextPiece::Layout(DC* /*dc*/)
{
    Place(bounds.left, bounds.top, std::max(bounds.right, bounds.left + 10),
          std::max(bounds.bottom, bounds.top + 10));
}

void GDITextPiece::SetFontName(const String& name)
{
    fontName = name;
    dirty = true;
}

void GDITextPiece::Draw(DC* dc)
{
    const int w = bounds.Width();
    const int h = bounds.Height();
    const Color oldTextColor = dc->GetTextColor();
    const Color oldBkColor = dc->GetBkColor();  // taken before the fills, which change it
    dc->FillSolidRect(bounds, squareColor);

    FontDesc desc;
    desc.height = std::min(w, h);  // positive: the cell height
    desc.weight = 100;
    desc.charSet = SymbolCharSet;
    desc.outPrecision = OutTrueTypeOnlyPrecision;
    desc.quality = NonAntialiasedQuality;
    desc.faceName = fontName.c_str();
    Font sharp;
    if (!sharp.CreateFontIndirect(desc)) {
        dc->SetBkColor(oldBkColor);
        return;  // the image stays the plain square
    }

    const Font* oldFont = dc->SelectObject(&sharp);
    const int oldMode = dc->SetBkMode(Transparent);
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextAlign(TextAlignLeft | TextAlignTop);

    const char text[2] = {glyph, 0};
    dc->FillSolidRect(bounds, RGB(255, 255, 255));
    dc->SetBkColor(RGB(0, 0, 0));  // the fill above took the background colour with it
    dc->SetTextColor(RGB(0, 0, 0));
    dc->TextOut(bounds.left + 1, bounds.top + 1, text, 1);

    const Brush square(squareColor);
    const Brush* oldBrush = dc->SelectObject(&square);
    dc->FloodFill(1, 1, RGB(255, 255, 255));
    dc->SelectObject(oldBrush);

    // The antialiased glyph over the filled result smooths its edges; without it the sharp
    // glyph stays. The context gets its settings back either way: the fonts die here.
    desc.quality = AntialiasedQuality;
    Font smooth;
    if (smooth.CreateFontIndirect(desc)) {
        dc->SelectObject(&smooth);
        dc->TextOut(bounds.left + 1, bounds.top + 1, text, 1);
    }
    dc->SetBkColor(oldBkColor);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldTextColor);
    dc->SelectObject(oldFont);
}
