#include "gdi/GDIChessBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "chess/BoardInfo.h"
#include "gdi/GDIPiece.h"
#include "tests/gdi/Surface.h"

namespace {

const Color Black = RGB(0, 0, 0);
const Color White = RGB(255, 255, 255);

// The chess board at the rectangle of the worked example, painted once on a white screen.
struct Painted {
    Surface screen{1100, 600, SystemWindowColor};
    GDIChessBoard board;

    explicit Painted(const char* fen = nullptr)
    {
        if (fen) {
            Position p;
            EXPECT_TRUE(p.SetFEN(fen));
            board.SetPosition(p);
        }
        board.Place(508, 0, 1008, 500);
        Paint();
    }
    void Paint()
    {
        GDIDC guard(&screen.dc, false);
        board.Paint(guard.GetDC());
    }
    Rect SquareRect(int square) const
    {
        const Point o = board.SquarePosition(square);
        const int s = board.SquareSize().cx;
        return Rect{o.x, o.y, o.x + s, o.y + s};
    }
    Color SquareColor(int square) const
    {
        return GDIChessBoard::IsDark(square) ? board.darkColor : board.lightColor;
    }
};

int Square(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(GDIChessBoard, SettlesAsInTheWorkedExample)
{
    GDIChessBoard board;
    board.Place(508, 0, 1008, 500);
    EXPECT_EQ(board.SquareSize().cx, 56);
    EXPECT_EQ(board.cluster.bounds, (Rect{523, 15, 971, 463}));

    Surface screen(1100, 600);
    board.Paint(&screen.dc);
    EXPECT_EQ(board.GetBounds(), (Rect{508, 0, 1024, 516}));
    EXPECT_EQ(board.SquareSize(), (Size{58, 58}));
    EXPECT_EQ(board.SquarePosition(0), (Point{523, 421}));
    EXPECT_EQ(board.SquarePosition(63), (Point{929, 15}));
    EXPECT_EQ(board.cluster.bounds, (Rect{523, 15, 987, 479}));
    EXPECT_EQ(board.frame->GetBounds(), (Rect{518, 10, 991, 483}));
    EXPECT_FALSE(board.layoutNeeded);
}

TEST(GDIChessBoard, PieceCachesSurviveAMoveButNotAResize)
{
    Painted p;
    GDIObj* pawn = p.board.pieces[0].get();
    ASSERT_TRUE(pawn->cacheValid);
    p.board.Place(0, 0, 516, 516);  // the settled size elsewhere: squares stay 58
    EXPECT_EQ(p.board.SquareSize().cx, 58);
    EXPECT_TRUE(pawn->cacheValid);
    p.board.Place(0, 0, 400, 400);
    EXPECT_FALSE(pawn->cacheValid);
}

// Dark text pixels (the labels) inside a rectangle of the screen.
bool HasInk(const Surface& s, const Rect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (GetRValue(s.At(x, y)) < 128) return true;
    return false;
}

TEST(GDIChessBoard, LabelsBelowAndBesideTheSquares)
{
    Painted p;
    // file letters from y = 488 under the middle of their column, rank numbers from x = 996
    EXPECT_TRUE(HasInk(p.screen, Rect{540, 488, 566, 516}));   // A
    EXPECT_TRUE(HasInk(p.screen, Rect{946, 488, 972, 516}));   // H
    EXPECT_FALSE(HasInk(p.screen, Rect{508, 484, 1024, 488}));
    EXPECT_TRUE(HasInk(p.screen, Rect{996, 421, 1024, 479}));  // 1
    EXPECT_TRUE(HasInk(p.screen, Rect{996, 15, 1024, 73}));    // 8
    EXPECT_FALSE(HasInk(p.screen, Rect{992, 0, 996, 516}));
}

TEST(GDIChessBoard, SquareAtEdges)
{
    Painted p;
    struct Case {
        const char* name;
        int x, y, square;
    };
    const Case cases[] = {
        {"top-left pixel of the squares", 523, 15, 56},
        {"left of it", 522, 15, -1},
        {"above it", 523, 14, -1},
        {"last pixel of a8", 580, 72, 56},
        {"first pixel of b8", 581, 15, 57},
        {"bottom-right pixel", 986, 478, 7},
        {"right of the last column", 987, 478, -1},
        {"below the last row", 986, 479, -1},
        {"a1 origin", 523, 421, 0},
        {"far off", 5000, -5000, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(p.board.SquareAt(c.x, c.y), c.square) << c.name;
}

TEST(GDIChessBoard, LightAndDarkSquares)
{
    Painted p("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const Color dark = RGB(185, 100, 40), light = RGB(225, 215, 185);
    struct Case {
        const char* square;
        Color color;
    };
    const Case cases[] = {{"a1", dark}, {"c1", dark}, {"b2", dark}, {"h8", dark},
                          {"b1", light}, {"a2", light}, {"h1", light}, {"a8", light}};
    for (const Case& c : cases) {
        const Rect r = p.SquareRect(Square(c.square));
        for (Point pt : {Point{r.left, r.top}, Point{r.right - 1, r.bottom - 1},
                         Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}})
            EXPECT_EQ(p.screen.At(pt.x, pt.y), c.color) << c.square;
    }
}

TEST(GDIChessBoard, MarkedMoveIsOutlinedWithTwoPixelPens)
{
    Painted p;
    const Color mark = RGB(224, 224, 0);
    EXPECT_TRUE(p.screen.PixelsOf(mark).empty());

    Position start;
    p.board.markedMove = start.PackMove(4, 1, 4, 3, 0, 0);  // e2e4
    p.Paint();
    const int s = 58;
    for (const char* name : {"e2", "e4"}) {
        SCOPED_TRACE(name);
        const Point o = p.board.SquarePosition(Square(name));
        const int mid = s / 2;
        // each side of the outline is 2 pixels: one outside the square, one inside it
        for (Point pt : {Point{o.x - 1, o.y + mid}, Point{o.x, o.y + mid},
                         Point{o.x + s - 1, o.y + mid}, Point{o.x + s, o.y + mid},
                         Point{o.x + mid, o.y - 1}, Point{o.x + mid, o.y},
                         Point{o.x + mid, o.y + s - 1}, Point{o.x + mid, o.y + s}})
            EXPECT_EQ(p.screen.At(pt.x, pt.y), mark) << pt.x << "," << pt.y;
        EXPECT_NE(p.screen.At(o.x + 1, o.y + mid), mark);
        EXPECT_NE(p.screen.At(o.x - 2, o.y + mid), mark);
    }
    // only the two squares: 2 x 4 sides of 2 x 60 pixels, corners shared
    EXPECT_EQ(p.screen.PixelsOf(mark).size(), 2u * (60u * 60u - 56u * 56u));
}

// The bounding box of what differs from the square colour inside a square.
Rect InkBox(const Surface& s, const Rect& square, Color background)
{
    Rect box{square.right, square.bottom, square.left, square.top};
    for (int y = square.top; y < square.bottom; ++y)
        for (int x = square.left; x < square.right; ++x)
            if (s.At(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST(GDITextPiece, WhitePieceHasAWhiteBodyBlackPieceIsSolid)
{
    Painted p;
    struct Case {
        const char* square;
        bool white;
    };
    // Both colours on both square colours. Black pawns only: the figurine font draws white
    // details into its black king, bishops and knights, which a flood fill rightly keeps.
    const Case cases[] = {{"e2", true}, {"d2", true}, {"e1", true}, {"d7", false},
                          {"e7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.square);
        const Rect r = p.SquareRect(Square(c.square));
        const Color background = p.SquareColor(Square(c.square));
        // the square colour surrounds the glyph
        EXPECT_EQ(p.screen.At(r.left, r.top), background);
        EXPECT_EQ(p.screen.At(r.right - 1, r.bottom - 1), background);
        const Rect ink = InkBox(p.screen, r, background);
        ASSERT_FALSE(ink.IsEmpty());
        EXPECT_GT(ink.Height(), 58 / 2);  // a piece, not a letter
        // Down the middle column of the glyph: a white piece shows black, then white, then
        // black again (its body inside the outline); a black piece shows no white at all.
        const int x = (ink.left + ink.right) / 2;
        std::vector<Color> runs;
        for (int y = r.top; y < r.bottom; ++y) {
            Color c2 = p.screen.At(x, y);
            if (c2 != Black && c2 != White) continue;  // square colour and smoothed edges
            if (runs.empty() || runs.back() != c2) runs.push_back(c2);
        }
        if (c.white) {
            ASSERT_GE(runs.size(), 3u);
            EXPECT_EQ(runs.front(), Black);
            EXPECT_EQ(runs.back(), Black);
            EXPECT_NE(std::find(runs.begin(), runs.end(), White), runs.end());
        } else {
            EXPECT_EQ(runs, std::vector<Color>{Black});
        }
        // the white inside never touches the square colour: the outline encloses it
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x2 = r.left + 1; x2 < r.right - 1; ++x2)
                if (p.screen.At(x2, y) == White) {
                    for (Point n :
                         {Point{x2 - 1, y}, Point{x2 + 1, y}, Point{x2, y - 1}, Point{x2, y + 1}}) {
                        ASSERT_NE(p.screen.At(n.x, n.y), background) << x2 << "," << y;
                    }
                }
    }
}

TEST(GDITextPiece, NeverSmallerThanTenPixels)
{
    Surface screen(20, 20);
    GDITextPiece piece(White, RGB(1, 2, 3), 'o', 'p');
    piece.SetFontName("Chess Merida");
    piece.Place(2, 3, 6, 5);
    piece.Paint(&screen.dc);
    EXPECT_EQ(piece.GetBounds(), (Rect{2, 3, 12, 13}));
    EXPECT_EQ(screen.At(11, 12), RGB(1, 2, 3));
}

TEST(GDITextPiece, StateAndFontMarkDirty)
{
    GDITextPiece piece(White, RGB(1, 2, 3), 'o', 'p');
    EXPECT_EQ(piece.state, 1);
    EXPECT_TRUE(piece.buffered);
    piece.dirty = false;
    piece.SetState(1);
    EXPECT_FALSE(piece.dirty);
    piece.SetState(2);
    EXPECT_TRUE(piece.dirty);
    piece.dirty = false;
    piece.SetSquareColor(RGB(9, 9, 9));
    piece.SetPieceColor(RGB(9, 9, 9));
    EXPECT_FALSE(piece.dirty);
    piece.SetFontName("x");
    EXPECT_TRUE(piece.dirty);

    std::unique_ptr<GDIObj> copy(piece.Clone());
    auto* clone = dynamic_cast<GDITextPiece*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->state, 1);
    EXPECT_TRUE(clone->fontName.IsEmpty());
    EXPECT_EQ(clone->glyph, 'p');
    EXPECT_EQ(clone->otherGlyph, 'o');
    EXPECT_EQ(clone->squareColor, RGB(9, 9, 9));
}

TEST(GDIChessBoard, SetFontNameRendersEveryImageThatIsDrawn)
{
    Painted p;
    EXPECT_STREQ(p.board.GetFontName().c_str(), "Chess Merida");
    p.board.SetFontName("Another Font");
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(p.board.pieces[static_cast<std::size_t>(i)]->dirty) << i;
    p.Paint();
    // d1 is light: the white queen's light image is drawn, its dark image is not
    EXPECT_FALSE(p.board.pieces[8]->dirty);
    EXPECT_TRUE(p.board.pieces[20]->dirty);
    EXPECT_FALSE(p.board.pieces[0]->dirty);   // white pawn, light (e2)
    EXPECT_FALSE(p.board.pieces[12]->dirty);  // white pawn, dark (d2)
}

TEST(GDIChessBoard, DragLeavesTheScreenAsItWasApartFromTheTile)
{
    Painted p;
    const std::vector<Color> initial = p.screen.Copy();
    const int from = Square("e2");
    const int piece = p.board.GetBoardInfo()->PieceAt(from);
    ASSERT_EQ(piece, WhitePawn);
    DC* dc = &p.screen.dc;

    p.board.SetSquare(dc, from, piece, 0);
    const Rect e2 = p.SquareRect(from);
    EXPECT_EQ(InkBox(p.screen, e2, p.SquareColor(from)),
              (Rect{e2.right, e2.bottom, e2.left, e2.top}));
    const std::vector<Color> emptied = p.screen.Copy();

    GDIObj* image = p.board.pieces[static_cast<std::size_t>(piece - 1)].get();
    auto checkScreen = [&](const Rect& tile) {
        const std::vector<Color> now = p.screen.Copy();
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1100; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * 1100 + x;
                if (tile.Contains(x, y)) {
                    ASSERT_EQ(now[i], image->cache.Pixel(x - tile.left, y - tile.top))
                        << x << "," << y;
                } else {
                    ASSERT_EQ(now[i], emptied[i]) << x << "," << y;
                }
            }
    };
    p.board.BeginPieceDrag(dc, from, piece);
    checkScreen(e2);
    // over a dark square, over the frame and labels, back onto itself, nearly off the screen
    const Point path[] = {{560, 400},  {580, 380}, {1000, 500},
                          {1000, 500}, {552, 450}, {1090, 590}};
    for (Point m : path) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        p.board.DragPieceTo(dc, m.x, m.y, piece);
        checkScreen(Rect{m.x - 29, m.y - 29, m.x + 29, m.y + 29});
    }
    const int to = p.board.SquareAt(1090, 590);
    EXPECT_EQ(to, -1);
    p.board.EndPieceDrag(dc, from, piece);
    EXPECT_EQ(p.screen.Copy(), emptied);

    // dropped off the board: the piece goes back and the board agrees with its information
    p.board.BeginMove(from, to);
    p.board.SetSquare(dc, from, piece, 1);
    p.board.FlushSquares(dc);
    EXPECT_EQ(p.screen.Copy(), initial);
}

TEST(GDIChessBoard, PendingRecords)
{
    GDIChessBoard board;
    board.RecordSquare(5, WhiteKnight, 0);
    board.RecordSquare(5, BlackQueen, 3);
    ASSERT_EQ(board.pendingCount, 1);
    EXPECT_EQ(board.pending[0].piece, BlackQueen);
    EXPECT_EQ(board.pending[0].state, 3);
    EXPECT_EQ(board.pending.size(), 50u);
    for (int q = 0; q < 51; ++q) board.RecordSquare(q, WhitePawn, 1);
    EXPECT_EQ(board.pendingCount, 51);
    EXPECT_EQ(board.pending.size(), 100u);
    board.ClearSquares();
    EXPECT_EQ(board.pendingCount, 0);
}

TEST(GDIChessBoard, FlushSquaresRedrawsOnlyThePendingSquares)
{
    Painted p;
    const std::vector<Color> initial = p.screen.Copy();
    DC* dc = &p.screen.dc;
    const int e2 = Square("e2"), g1 = Square("g1");

    // after BeginMove the list is empty: the emptied squares stay empty
    p.board.SetSquare(dc, e2, WhitePawn, 0);
    p.board.SetSquare(dc, g1, WhiteKnight, 0);
    const std::vector<Color> emptied = p.screen.Copy();
    EXPECT_NE(emptied, initial);
    p.board.BeginMove(e2, g1);
    p.board.FlushSquares(dc);
    EXPECT_EQ(p.screen.Copy(), emptied);

    // recorded squares are redrawn from the board information
    p.board.SetSquare(dc, e2, WhitePawn, 0);
    p.board.SetSquare(dc, g1, WhiteKnight, 0);
    p.board.FlushSquares(dc);
    EXPECT_EQ(p.board.pendingCount, 0);
    EXPECT_EQ(p.screen.Copy(), initial);
}

TEST(GDIChessBoard, PieceCodesWithoutImagesDrawNoPiece)
{
    Painted p("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    DC* dc = &p.screen.dc;
    const std::vector<Color> before = p.screen.Copy();
    p.board.SetSquare(dc, 0, 13, 1);  // a1 is dark: 13 + 11 would be past the 24 images
    p.board.SetSquare(dc, 1, 25, 1);  // beyond every image
    p.board.SetSquare(dc, 2, 0, 1);   // empty
    EXPECT_EQ(p.screen.Copy(), before);
}

TEST(GDIChessBoard, ApplyMoveShowsTheNewPosition)
{
    Painted p;
    const int e4 = Square("e4");
    const Rect r = p.SquareRect(e4);
    ASSERT_TRUE(InkBox(p.screen, r, p.SquareColor(e4)).IsEmpty());
    Position start;
    MoveInfo move(start.PackMove(4, 1, 4, 3, 0, 0));
    EXPECT_TRUE(p.board.ApplyMove(&p.screen.dc, &move));
    EXPECT_EQ(p.board.GetBoardInfo()->PieceAt(e4), WhitePawn);
    EXPECT_EQ(p.board.GetBoardInfo()->PieceAt(Square("e2")), 0);
    EXPECT_FALSE(InkBox(p.screen, r, p.SquareColor(e4)).IsEmpty());
}

TEST(GDIChessBoard, BoardsAreNotCopiedAndHideTheirClock)
{
    GDIChessBoard board;
    EXPECT_EQ(board.Clone(), nullptr);
    EXPECT_TRUE(board.watchHidden);
    EXPECT_FALSE(board.ReservedQuery1(1, 2));
    EXPECT_FALSE(board.ReservedQuery2(1, 2, 3));
    EXPECT_EQ(board.pieceCount, 24);
    Surface screen(10, 10);
    const std::vector<Color> before = screen.Copy();
    board.SetWhiteTime(&screen.dc, 5000);
    EXPECT_EQ(board.watch.whiteTime, 0);
    EXPECT_EQ(screen.Copy(), before);
}

}  // namespace
