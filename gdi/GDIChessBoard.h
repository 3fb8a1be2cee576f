#pragma once

#include "chess/Position.h"
#include "core/String.h"
#include "gdi/GDIGameBoard.h"

// The 8 x 8 chess board, always seen from White's side (a1 = square 0 at the bottom left):
// light and dark squares, 24 glyph piece images and an outline of the marked move.
//
// The images are stored at (piece code - 1) + 12 x (square is dark): 0 to 11 carry the light
// colour as their square colour, 12 to 23 the dark one. A square is dark when its rank plus
// file is even (a1, c1, b2, ...).
class GDIChessBoard : public GDIClusterBoard {
public:
    GDIChessBoard();

    // Squares, then the outlines of the marked move's from- and to-square.
    void Draw(DC* dc) override;
    void DrawSquare(DC* dc, int square, int piece, int state) override;
    void DrawSquareBackground(DC* dc, int square) override;
    bool ReservedQuery2(int a, int b, int c) override;

    // Hands the face name to all 24 images, which marks them dirty; the caller repaints.
    void SetFontName(const String& name);
    String GetFontName() const { return fontName; }
    // Copies the position into the board's StdBoardInfo (nothing when the board information
    // has been replaced by another kind).
    void SetPosition(const Position& position);

    static bool IsDark(int square) { return (square / 8 + square % 8) % 2 == 0; }

    Color lightColor = RGB(225, 215, 185);
    Color darkColor = RGB(185, 100, 40);
    Color whiteColor = RGB(255, 255, 255);
    Color blackColor = RGB(0, 0, 0);
    Color markColor = RGB(224, 224, 0);
    String fontName;
    int markedMove = 0;  // packed move whose squares are outlined; 0 outlines nothing
};
