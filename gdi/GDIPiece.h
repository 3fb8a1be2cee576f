#pragma once

#include <cstdint>

#include "core/String.h"
#include "gdi/GDIObj.h"

// Base of the piece images. state is handed in by the board when it draws the piece on a
// square; a change marks the image dirty.
class GDIPiece : public GDIObj {
public:
    GDIPiece() = default;
    explicit GDIPiece(const Rect& rect) : GDIObj(rect) {}

    void SetState(std::int32_t value);

    std::int32_t state = 1;
};

// A buffered piece image rendered from one glyph of a chess font whose letters are piece
// shapes (by default "Chess Merida"): the glyph in black, 1 pixel in from the top-left corner,
// on squareColor. Its inside stays white where the glyph's outline encloses it (white pieces
// are closed outlines, black pieces solid), because the square colour is flood-filled only
// into the white that surrounds the glyph.
class GDITextPiece : public GDIPiece {
public:
    GDITextPiece(Color piece, Color square, char other, char drawn);
    GDITextPiece(const Rect& rect, Color piece, Color square, char other, char drawn);

    // Same bounds, colours and glyphs; state 1, buffered, no font name.
    GDIObj* Clone() const override;
    // The image is never smaller than 10 x 10.
    void Layout(DC* dc) override;
    void Draw(DC* dc) override;
    // Neither colour setter marks the image dirty.
    virtual void SetPieceColor(Color value) { pieceColor = value; }
    virtual void SetSquareColor(Color value) { squareColor = value; }
    // Stores the face name and marks the image dirty.
    virtual void SetFontName(const String& name);

    Color pieceColor;   // kept and copied, not used in drawing
    Color squareColor;  // behind the glyph
    char otherGlyph;    // the opposite side's glyph of the same kind; kept, not drawn
    char glyph;         // the character drawn
    String fontName;
};
