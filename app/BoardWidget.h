#pragma once

// The chess board of the view: the widget owns the GDIChessBoard, paints it into a surface of
// the widget's size and shows that surface. All drawing (a whole paint, single squares, the
// image that follows the mouse) goes into the surface through the board display, as it would
// go to a window's client area; a paint event only copies the surface to the screen.
//
// A piece is played by dragging it: a press on a piece starts the drag (the square shows
// empty, the piece image follows the mouse), the release ends it. A drop off the squares or
// on a square the move may not go to puts the piece back. A legal move (after the promotion
// choice for a pawn reaching the last rank) shows the piece on its target and is announced by
// MovePlayed; the squares touched are then redrawn from the board's position, which by then
// is the position the owner selected in answer.

#include <memory>

#include <QWidget>

#include "chess/Position.h"
#include "core/String.h"
#include "gdi/DC.h"

class GDIChessBoard;

class BoardWidget : public QWidget {
    Q_OBJECT

public:
    explicit BoardWidget(QWidget* parent = nullptr);
    ~BoardWidget() override;

    GDIChessBoard& Board() const { return *m_pBoard; }

    // Places the board at (0, 0) with side side; it settles at its preferred size, slightly
    // larger, which the widget takes as its own. Paints it.
    void PlaceBoard(int side);
    // Shows the position, with the from- and to-square of markedMove outlined (0 outlines
    // nothing), and paints the board.
    void ShowPosition(const Position& position, int markedMove);
    // Draws the pieces from the font of that face name and paints the board.
    void SetPieceFont(const String& faceName);
    // Paints the whole board over the window's background, which the board leaves in its
    // margins.
    void PaintBoard();

    // Bytes held by the surface and the piece images' caches.
    std::size_t MemoryBytes() const;

signals:
    // A legal move was dropped: the packed move at the position shown.
    void MovePlayed(int move, const Position& position);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The board's position (its StdBoardInfo).
    const Position& Shown() const;

    std::unique_ptr<GDIChessBoard> m_pBoard;
    Bitmap m_surface;
    int m_side = -1; // the side the board was placed at
    bool m_dragging = false;
    int m_dragFrom = -1;
    int m_dragPiece = 0;
};
