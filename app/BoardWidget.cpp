#include "app/BoardWidget.h"

#include <algorithm>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/SelectPromote.h"
#include "chess/BoardInfo.h"
#include "core/TextError.h"
#include "gdi/GDIChessBoard.h"
#include "gdi/GDIObj.h"

namespace {
// A drawing context on the widget's surface, as a window's client-area context: the surface
// selected, the display's guard around it. The guard restores the context before it goes.
class ClientDC {
public:
    explicit ClientDC(Bitmap& surface) { m_dc.SelectObject(&surface); }
    DC* operator->() { return m_guard.GetDC(); }
    operator DC*() { return m_guard.GetDC(); }

private:
    DC m_dc;
    GDIDC m_guard{&m_dc, false};
};

std::size_t Bytes(const Bitmap& b)
{
    return b.IsValid() ? static_cast<std::size_t>(b.Width()) * b.Height() * sizeof(Color) : 0;
}
} // namespace

BoardWidget::BoardWidget(QWidget* parent)
    : QWidget(parent), m_pBoard(std::make_unique<GDIChessBoard>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Board"));
}

BoardWidget::~BoardWidget() = default;

const Position& BoardWidget::Shown() const
{
    static const Position start;
    const auto* info = dynamic_cast<const StdBoardInfo*>(m_pBoard->GetBoardInfo());
    return info ? info->position : start;
}

void BoardWidget::PlaceBoard(int side)
{
    // The same side settles at the same size: nothing to redo (a resize of the window that
    // keeps the board's side, say in height only, would render every piece image again).
    if (side == m_side && m_surface.IsValid()) return;
    m_side = side;
    m_pBoard->Place(0, 0, side, side);
    // The board settles at its preferred size on its first paint: a paint into a scratch
    // surface finds that size before the surface is made.
    Bitmap scratchPixels;
    if (scratchPixels.Create(1, 1)) {
        DC scratch;
        scratch.SelectObject(&scratchPixels);
        GDIDC guard(&scratch, false);
        m_pBoard->Paint(guard.GetDC());
    }
    const Rect settled = m_pBoard->GetBounds();
    const int width = std::max(1, settled.right);
    const int height = std::max(1, settled.bottom);
    if (m_surface.Width() != width || m_surface.Height() != height)
        (void)m_surface.Create(width, height); // a failure leaves nothing to show
    resize(width, height);
    PaintBoard();
}

void BoardWidget::ShowPosition(const Position& position, int markedMove)
{
    m_pBoard->SetPosition(position);
    m_pBoard->markedMove = markedMove;
    PaintBoard();
}

void BoardWidget::SetPieceFont(const String& faceName)
{
    m_pBoard->SetFontName(faceName);
    PaintBoard();
}

void BoardWidget::PaintBoard()
{
    if (!m_surface.IsValid()) return;
    ClientDC dc(m_surface);
    // What the window would erase before the board paints, and the colour of text on it: the
    // board's coordinates stand on the window's colour, so they take the palette's text
    // colour (black on the light default, as the board's own colours are meant; light on a
    // dark palette, where black would hardly show).
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    dc->FillSolidRect(Rect{0, 0, m_surface.Width(), m_surface.Height()},
                      RGB(window.red(), window.green(), window.blue()));
    dc->SetTextColor(RGB(text.red(), text.green(), text.blue()));
    m_pBoard->Paint(dc);
    update();
}

void BoardWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) PaintBoard();
}

std::size_t BoardWidget::MemoryBytes() const
{
    std::size_t bytes = sizeof *this + sizeof(GDIChessBoard) + Bytes(m_surface);
    for (const auto& piece : m_pBoard->pieces)
        if (piece)
            bytes +=
                Bytes(piece->cache) + Bytes(piece->savedBackground) + Bytes(piece->composeBuffer);
    return bytes;
}

void BoardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_surface.IsValid()) return;
    // The surface's pixels are the bytes red, green, blue, 0: Qt reads them in place.
    const QImage image(reinterpret_cast<const uchar*>(m_surface.Row(0)), m_surface.Width(),
                       m_surface.Height(), m_surface.Width() * static_cast<int>(sizeof(Color)),
                       QImage::Format_RGBX8888);
    painter.drawImage(0, 0, image);
}

void BoardWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragging) return;
    const QPoint p = event->position().toPoint();
    m_dragFrom = m_pBoard->SquareAt(p.x(), p.y());
    if (m_dragFrom == -1 || !m_surface.IsValid()) return;
    m_dragPiece = m_pBoard->GetBoardInfo()->PieceAt(m_dragFrom);
    if (m_dragPiece == 0) return;
    m_dragging = true;
    ClientDC dc(m_surface);
    m_pBoard->SetSquare(dc, m_dragFrom, m_dragPiece, 0); // the origin shows empty
    m_pBoard->BeginPieceDrag(dc, m_dragFrom, m_dragPiece);
    update();
}

void BoardWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) return;
    const QPoint p = event->position().toPoint();
    ClientDC dc(m_surface);
    m_pBoard->DragPieceTo(dc, p.x(), p.y(), m_dragPiece);
    update();
}

void BoardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    // Qt keeps sending the mouse to the widget that took the press, so a release outside the
    // board arrives here too, off the squares.
    const QPoint p = event->position().toPoint();
    const int from = m_dragFrom;
    const int piece = m_dragPiece;
    const int to = m_pBoard->SquareAt(p.x(), p.y());
    // A copy: answering the move changes the board's position.
    const Position position = Shown();

    ClientDC dc(m_surface);
    m_pBoard->EndPieceDrag(dc, from, piece);
    // A pawn reaching the last rank is tried as a queen; the user chooses the piece after.
    int promotion = 0;
    if ((piece == 1 && to >= 56) || (piece == 2 && to >= 0 && to <= 7)) promotion = piece + 8;
    m_pBoard->BeginMove(from, to);
    bool played = false;
    if (to != -1) {
        bool legal = false;
        try {
            legal = position.IsLegal(piece, from % 8, from / 8, to % 8, to / 8, promotion);
        } catch (const TextError&) {
            legal = false; // a side without its king plays nothing
        }
        if (legal && promotion != 0) {
            // The drag has ended in the surface; the screen shows it before the question, or
            // the pawn's image would stay over the target while the user chooses.
            repaint();
            SelectPromote choice(this);
            choice.m_piece = piece == 1 ? 0 : 1;
            // Escape or the close box cancels the drop.
            if (choice.exec() == QDialog::Accepted)
                promotion = choice.m_piece;
            else
                legal = false;
        }
        if (legal) {
            const int move = position.PackMove(from % 8, from / 8, to % 8, to / 8, promotion,
                                               position.PieceAt(to % 8, to / 8));
            m_pBoard->SetSquare(dc, to, piece, 1);
            played = true;
            emit MovePlayed(move, position);
        }
    }
    if (!played) m_pBoard->SetSquare(dc, from, piece, 1); // the piece goes back
    m_pBoard->FlushSquares(dc);
    m_dragging = false;
    m_dragFrom = -1;
    m_dragPiece = 0;
    // The marked move's outline straddles the edges of its squares, so the squares just
    // redrawn have cut into it (the destination's own outline, a neighbour's edge): a whole
    // paint, from the caches, shows it complete again.
    PaintBoard();
}
