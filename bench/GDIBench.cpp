// The board display's costs: a full repaint from cached piece images, a repaint that renders
// the images afresh from the font, and one step of a piece drag.

#include <benchmark/benchmark.h>

#include "gdi/GDIChessBoard.h"
#include "gdi/GDIObj.h"

namespace {

struct Screen {
    Bitmap pixels;
    DC dc;
    GDIChessBoard board;
    Screen()
    {
        (void)pixels.Create(1100, 600);
        dc.SelectObject(&pixels);
        dc.FillSolidRect(Rect{0, 0, 1100, 600}, SystemWindowColor);
        board.Place(508, 0, 1008, 500);
        Paint();
    }
    void Paint()
    {
        GDIDC guard(&dc, false);
        board.Paint(guard.GetDC());
    }
};

void BoardPaintFromCache(benchmark::State& state)
{
    Screen s;
    for (auto _ : state) s.Paint();
}
BENCHMARK(BoardPaintFromCache)->Unit(benchmark::kMicrosecond);

void BoardPaintRenderingImages(benchmark::State& state)
{
    Screen s;
    for (auto _ : state) {
        s.board.SetFontName("Chess Merida");  // every drawn image is rendered again
        s.Paint();
    }
}
BENCHMARK(BoardPaintRenderingImages)->Unit(benchmark::kMicrosecond);

void PieceDragStep(benchmark::State& state)
{
    Screen s;
    s.board.SetSquare(&s.dc, 12, WhitePawn, 0);
    s.board.BeginPieceDrag(&s.dc, 12, WhitePawn);
    int x = 560;
    for (auto _ : state) {
        x = x >= 950 ? 560 : x + 7;
        s.board.DragPieceTo(&s.dc, x, 300, WhitePawn);
    }
    s.board.EndPieceDrag(&s.dc, 12, WhitePawn);
}
BENCHMARK(PieceDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
