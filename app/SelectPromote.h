#pragma once

// "Select Piece": the piece a pawn promotes to. The caller presets m_piece with the pawn's
// colour (0 White, 1 Black); a button adds its piece's value and closes the dialog with OK,
// so m_piece becomes the piece code: queen 9/10, rook 7/8, bishop 5/6, knight 3/4.
// Escape and the close box cancel the choice (m_piece keeps the colour, the result is
// Rejected): the caller then puts the pawn back.

#include <QDialog>

class QPushButton;

class SelectPromote : public QDialog {
    Q_OBJECT

public:
    explicit SelectPromote(QWidget* parent = nullptr);

    std::int32_t m_piece = 0;

    // The buttons are named "queen", "rook", "bishop" and "knight".
};
