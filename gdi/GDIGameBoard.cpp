#include "gdi/GDIGameBoard.h"

#include <algorithm>
#include <cstdio>

#include "gdi/GDIPiece.h"
#include "gdi/GDIRectangle.h"

// ---------------------------------------------------------------- GDIGameBoard

GDIGameBoard::GDIGameBoard() = default;
GDIGameBoard::~GDIGameBoard() = default;

Point GDIGameBoard::ContentOrigin() const
{
    if (watchHidden) return Point{bounds.left + margin, bounds.top + margin};
    return Point{bounds.left + margin, bounds.top + margin + watchGap + watch.Height()};
}

void GDIGameBoard::SetBounds(int left, int top, int right, int bottom)
{
    GDIObj::SetBounds(left, top, right, bottom);
    background.Place(bounds.left, bounds.top, bounds.right, bounds.bottom);
    const Point origin = ContentOrigin();
    if (frame) frame->Place(origin.x, origin.y, bounds.right - margin, bounds.bottom - margin);
    if (!watchHidden) {
        const int x = bounds.left + margin, y = bounds.top + margin;
        watch.Place(x, y, x + watch.Width(), y + watch.Height());
    }
}

void GDIGameBoard::Layout(DC* dc)
{
    if (!watchHidden) watch.Layout(dc);
    const Size preferred = PreferredSize(dc);
    Place(bounds.left, bounds.top, bounds.left + preferred.cx, bounds.top + preferred.cy);
}

void GDIGameBoard::Draw(DC* dc)
{
    if (!watchHidden) {
        watch.Paint(dc);
        ExcludeFromBackground(watch.bounds);
    }
    if (frame) ExcludeFromBackground(frame->bounds);
    DrawDecorations(dc);
}

void GDIGameBoard::SetFrame(GDIObj* newFrame)
{
    frame.reset(newFrame ? newFrame->Clone() : nullptr);
}

void GDIGameBoard::DrawDecorations(DC* dc)
{
    if (frame) frame->Paint(dc);
}

void GDIGameBoard::ExcludeFromBackground(const Rect& rect) { background.Exclude(rect); }

void GDIGameBoard::SetBoardInfo(IBoardInfo* info)
{
    boardInfo.reset(info ? info->Clone() : nullptr);
}

void GDIGameBoard::SetWhiteTime(DC* dc, std::int32_t ms)
{
    if (!watchHidden) watch.SetWhiteTime(dc, ms);
}

void GDIGameBoard::SetBlackTime(DC* dc, std::int32_t ms)
{
    if (!watchHidden) watch.SetBlackTime(dc, ms);
}

// ---------------------------------------------------------------- GDIGameBoard2D

GDIGameBoard2D::GDIGameBoard2D() : pending(PendingGrowth) {}

void GDIGameBoard2D::SetBounds(int left, int top, int right, int bottom)
{
    GDIGameBoard::SetBounds(left, top, right, bottom);
    const Size s = SquareSize();
    for (int i = 0; i < pieceCount; ++i)
        pieces[static_cast<std::size_t>(i)]->Place(0, 0, s.cx, s.cy);
}

void GDIGameBoard2D::Draw(DC* dc)
{
    const int count = boardInfo ? boardInfo->SquareCount() : 0;
    for (int q = 0; q < count; ++q) {
        const AniPiece* record = nullptr;
        for (int i = 0; i < pendingCount; ++i)
            if (pending[static_cast<std::size_t>(i)].square == q)
                record = &pending[static_cast<std::size_t>(i)];
        if (record)
            DrawSquare(dc, q, record->piece, record->state);
        else
            DrawSquare(dc, q, boardInfo->PieceAt(q), 1);
    }
    GDIGameBoard::Draw(dc);
}

void GDIGameBoard2D::RecordSquare(int square, int piece, int state)
{
    for (int i = 0; i < pendingCount; ++i) {
        AniPiece& record = pending[static_cast<std::size_t>(i)];
        if (record.square == square) {
            record.piece = piece;
            record.state = state;
            return;
        }
    }
    if (pendingCount == static_cast<int>(pending.size()))
        pending.resize(pending.size() + PendingGrowth);
    pending[static_cast<std::size_t>(pendingCount++)] = AniPiece{square, piece, state};
}

bool GDIGameBoard2D::ApplyMove(DC* dc, IMoveInfo* move)
{
    if (boardInfo) boardInfo->Apply(move);
    if (dc) Paint(dc);
    return true;
}

bool GDIGameBoard2D::ReservedQuery1(int /*a*/, int /*b*/) { return false; }

void GDIGameBoard2D::BeginMove(int from, int to)
{
    moveFrom = from;
    moveTo = to;
    pendingCount = 0;
}

void GDIGameBoard2D::FlushSquares(DC* dc)
{
    for (int i = 0; i < pendingCount; ++i) {
        const int square = pending[static_cast<std::size_t>(i)].square;
        DrawSquare(dc, square, boardInfo ? boardInfo->PieceAt(square) : 0, 1);
    }
    pendingCount = 0;
}

void GDIGameBoard2D::ClearSquares() { pendingCount = 0; }

void GDIGameBoard2D::SetSquare(DC* dc, int square, int piece, int state)
{
    RecordSquare(square, piece, state);
    DrawSquare(dc, square, piece, state);
}

GDIObj* GDIGameBoard2D::DragImage(int piece) const
{
    if (piece <= 0 || piece > pieceCount) return nullptr;
    return pieces[static_cast<std::size_t>(piece - 1)].get();
}

void GDIGameBoard2D::BeginPieceDrag(DC* dc, int square, int piece)
{
    GDIObj* image = DragImage(piece);
    if (!image) return;
    image->BeginDrag(dc);  // where it last stood: its image is already there
    const Point origin = SquareOrigin(square, SquareSize());
    image->MoveDrag(dc, origin.x, origin.y);
}

void GDIGameBoard2D::DragPieceTo(DC* dc, int x, int y, int piece)
{
    GDIObj* image = DragImage(piece);
    if (!image) return;
    const Size s = SquareSize();
    image->MoveDrag(dc, x - s.cx / 2, y - s.cy / 2);
}

void GDIGameBoard2D::EndPieceDrag(DC* dc, int /*square*/, int piece)
{
    if (GDIObj* image = DragImage(piece)) image->EndDrag(dc);
}

// ---------------------------------------------------------------- GDIClusterBoard

GDIClusterBoard::GDIClusterBoard(int columnCount, int rowCount, int borderWidth, int gap)
    : columns(columnCount), rows(rowCount), border(borderWidth), spacing(gap)
{
    GDIOuterFrame bevel;
    bevel.SetHighlightWidth(border - 1);
    bevel.SetShadowWidth(border - 1);
    SetFrame(&bevel);  // the stored clone has an open outline
    cluster.SetColumns(columns);
    cluster.SetRows(rows);
    cluster.SetSpacing(spacing);
    SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
}

int GDIClusterBoard::ExtraWidth() const
{
    return rightGap + labelSpace + 2 * (border + margin) - spacing;
}

int GDIClusterBoard::ExtraHeight() const
{
    // A clock above the content takes its height and gap from the squares too.
    const int clock = watchHidden ? 0 : watchGap + watch.Height();
    return bottomGap + labelSpace + 2 * (border + margin) - spacing + clock;
}

Size GDIClusterBoard::SquareSize() const
{
    const int byWidth = (bounds.Width() - ExtraWidth()) / columns + 1;
    const int byHeight = (bounds.Height() - ExtraHeight()) / rows + 1;
    const int s = std::min(byWidth, byHeight) - spacing;
    return Size{s, s};
}

Point GDIClusterBoard::SquareOrigin(int square, Size size) const
{
    const Point origin = ContentOrigin();
    const int column = square % columns;
    const int row = square / columns;
    return Point{origin.x + border + column * (size.cx + spacing),
                 origin.y + border + (rows - 1 - row) * (size.cy + spacing)};
}

Point GDIClusterBoard::SquarePosition(int square) const
{
    return SquareOrigin(square, SquareSize());
}

Rect GDIClusterBoard::SquaresArea(int s) const
{
    const Point origin = ContentOrigin();
    const int x = origin.x + border, y = origin.y + border;
    return Rect{x, y, x + columns * (s + spacing) - spacing, y + rows * (s + spacing) - spacing};
}

void GDIClusterBoard::SetBounds(int left, int top, int right, int bottom)
{
    GDIGameBoard2D::SetBounds(left, top, right, bottom);
    const Rect squares = SquaresArea(SquareSize().cx);
    cluster.Place(squares.left, squares.top, squares.right, squares.bottom);
    const Rect c = cluster.bounds;
    if (frame)
        frame->Place(c.left - border, c.top - border, c.right + border - 1, c.bottom + border - 1);
}

int GDIClusterBoard::SquareAt(int x, int y) const
{
    const int s = SquareSize().cx;
    const Point origin = ContentOrigin();
    const int dx = x - (origin.x + border);
    const int dy = y - (origin.y + border);
    if (dx < 0 || dy < 0 || dx >= columns * s || dy >= rows * s) return -1;
    const int pitch = s + spacing;
    if (pitch <= 0) return -1;
    const int column = dx / pitch;
    // Only a point in the gap between columns and rows at once belongs to no square; in one
    // gap alone it belongs to the square before it.
    if (dx % pitch >= s && dy % pitch >= s) return -1;
    const int row = rows - 1 - dy / pitch;
    if (column < 0 || column >= columns || row < 0 || row >= rows) return -1;
    return row * columns + column;
}

Size GDIClusterBoard::PreferredSize(DC* dc)
{
    cluster.Layout(dc);
    int sc = std::min(cluster.Width() / columns - spacing, cluster.Height() / rows - spacing);
    if (pieceCount > 0) {
        GDIObj* first = pieces[0].get();
        first->Place(0, 0, sc + 1, sc + 1);
        first->Layout(dc);  // a glyph piece is never smaller than 10 x 10
        sc = first->Width();
    }
    return Size{(spacing + sc) * columns + ExtraWidth(), (spacing + sc) * rows + ExtraHeight()};
}

void GDIClusterBoard::DrawDecorations(DC* dc)
{
    if (frame) frame->Paint(dc);
    const Pen* oldPen = dc->SelectObject(StockWhitePen());
    const int oldMode = dc->SetBkMode(Transparent);
    dc->SetTextAlign(TextAlignCenter | TextAlignTop);
    const int s = SquareSize().cx;
    for (int k = 0; k < columns; ++k) {
        const char letter[2] = {static_cast<char>('A' + k), 0};
        dc->TextOut(SquareOrigin(k, Size{s, s}).x + s / 2,
                    bounds.bottom - labelSpace - bottomGap + 2, letter, 1);
    }
    dc->SetTextAlign(TextAlignLeft | TextAlignTop);
    const TextMetrics tm = dc->GetTextMetrics();
    for (int k = 0; k < rows; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", k + 1);
        dc->TextOut(bounds.right - labelSpace - rightGap + 2,
                    SquareOrigin(k * columns, Size{s, s}).y + (s - tm.height) / 2, number);
    }
    dc->SetBkMode(oldMode);
    cluster.Paint(dc);
    dc->SelectObject(oldPen);
}

void GDIClusterBoard::DrawSquareBackground(DC* dc, int square)
{
    const Size s = SquareSize();
    const Point o = SquareOrigin(square, s);
    dc->FillSolidRect(Rect{o.x, o.y, o.x + s.cx, o.y + s.cy}, RGB(192, 192, 192));
}

void GDIClusterBoard::PaintImage(DC* dc, int square, GDIObj* image, int state)
{
    const Point o = SquareOrigin(square, SquareSize());
    image->Place(o.x, o.y, o.x + image->Width(), o.y + image->Height());
    if (auto* piece = dynamic_cast<GDIPiece*>(image)) piece->SetState(state);
    Paint(dc, image);  // an unbuffered board paints only the image
}

void GDIClusterBoard::DrawSquare(DC* dc, int square, int piece, int state)
{
    if (state == 0 || piece == 0) {
        DrawSquareBackground(dc, square);
        return;
    }
    if (piece < 0 || piece - 1 >= pieceCount) return;
    PaintImage(dc, square, pieces[static_cast<std::size_t>(piece - 1)].get(), state);
}
