#include "gdi/GDIChessBoard.h"

#include "gdi/GDIPiece.h"
#include "gdi/GDIRectangle.h"

namespace {
// Glyph drawn and the other side's glyph for piece codes 1 to 12.
constexpr char Glyphs[12][2] = {{'p', 'o'}, {'o', 'p'}, {'n', 'm'}, {'m', 'n'},
                                {'b', 'v'}, {'v', 'b'}, {'r', 't'}, {'t', 'r'},
                                {'q', 'w'}, {'w', 'q'}, {'k', 'l'}, {'l', 'k'}};
}  // namespace

GDIChessBoard::GDIChessBoard() : GDIClusterBoard(8, 8, 5, 0)
{
    watchHidden = true;
    boardInfo = std::make_unique<StdBoardInfo>();
    pieceCount = 24;
    pieces.clear();
    for (int dark = 0; dark < 2; ++dark) {
        for (int code = 1; code <= 12; ++code) {
            const Color side = code % 2 == 1 ? whiteColor : blackColor;
            pieces.push_back(std::make_unique<GDITextPiece>(
                side, dark ? darkColor : lightColor, Glyphs[code - 1][1], Glyphs[code - 1][0]));
        }
    }
    SetFontName("Chess Merida");
}

void GDIChessBoard::SetFontName(const String& name)
{
    fontName = name;
    for (auto& image : pieces)
        if (auto* piece = dynamic_cast<GDITextPiece*>(image.get())) piece->SetFontName(name);
}

void GDIChessBoard::SetPosition(const Position& position)
{
    if (auto* info = dynamic_cast<StdBoardInfo*>(boardInfo.get())) info->position = position;
}

bool GDIChessBoard::ReservedQuery2(int /*a*/, int /*b*/, int /*c*/) { return false; }

void GDIChessBoard::DrawSquareBackground(DC* dc, int square)
{
    const Size s = SquareSize();
    const Point o = SquareOrigin(square, s);
    dc->FillSolidRect(Rect{o.x, o.y, o.x + s.cx, o.y + s.cy},
                      IsDark(square) ? darkColor : lightColor);
}

void GDIChessBoard::DrawSquare(DC* dc, int square, int piece, int state)
{
    if (state == 0 || piece == 0) {
        DrawSquareBackground(dc, square);
        return;
    }
    if (piece < 0 || piece - 1 >= pieceCount) return;
    DrawSquareBackground(dc, square);
    // Only codes 1 to 12 have images; a larger code leaves the square empty rather than
    // reaching past the 24 images.
    const int index = IsDark(square) ? piece + 11 : piece - 1;
    if (piece > 12 || index >= pieceCount) return;
    PaintImage(dc, square, pieces[static_cast<std::size_t>(index)].get(), state);
}

void GDIChessBoard::Draw(DC* dc)
{
    GDIClusterBoard::Draw(dc);
    if (markedMove == 0) return;
    const int from = (markedMove % 16) + 8 * ((markedMove / 16) % 16);
    const int to = ((markedMove / 256) % 16) + 8 * ((markedMove / 4096) % 16);
    const int s = SquareSize().cx;
    Pen pen(PenStyle::Solid, 2, markColor);
    const Pen* oldPen = dc->SelectObject(&pen);
    for (int square : {from, to}) {
        const Point o = SquareOrigin(square, Size{s, s});
        GDIRectangle outline(o.x, o.y, o.x + s, o.y + s, true);
        outline.Paint(dc);
    }
    dc->SelectObject(oldPen);
}
