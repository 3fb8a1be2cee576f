// quarnbook board: the chess board of the display, drawn headless into a PNG picture.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "gdi/GDIChessBoard.h"
#include "gdi/GDIObj.h"
#include "gdi/PieceFonts.h"
#include "gdi/PngFile.h"
#include "tools/Command.h"

namespace {

const char* const Name = "board";

// The largest picture side: a surface of MaxSide x MaxSide pixels takes 1 GB.
constexpr int MaxSide = 16384;

// "a,b,c,d" into four integers, each within -MaxSide..MaxSide, so that no sum of them
// overflows and the board they place can be measured.
bool ParseRect(const std::string& text, Rect& out)
{
    int values[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', start);
        if ((i < 3) != (comma != std::string::npos)) return false;
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!ParseInt(part, values[i]) || values[i] < -MaxSide || values[i] > MaxSide) return false;
        start = comma + 1;
    }
    out = Rect{values[0], values[1], values[2], values[3]};
    return true;
}

// "WxH" with both sides positive.
bool ParseSize(const std::string& text, Size& out)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide) return false;
    out = Size{w, h};
    return true;
}

// Long algebraic e2e4 or e7e8q into a packed move on the position; 0 when the text is not
// one (the squares need not hold a legal move: the board only outlines them).
int ParseMove(const std::string& text, const Position& position)
{
    if (text.size() != 4 && text.size() != 5) return 0;
    const int ff = text[0] - 'a', fr = text[1] - '1', tf = text[2] - 'a', tr = text[3] - '1';
    for (int v : {ff, fr, tf, tr})
        if (v < 0 || v > 7) return 0;
    int promotion = 0;
    if (text.size() == 5) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
        if (std::string("nbrq").find(letter) == std::string::npos) return 0;
        promotion = PieceFromLetter(position.whiteToMove ? static_cast<char>(std::toupper(
                                                               static_cast<unsigned char>(letter)))
                                                         : letter);
    }
    return position.PackMove(ff, fr, tf, tr, promotion, position.PieceAt(tf, tr));
}

struct BoardArguments {
    std::string fen, move, output, font, place, size;
};

int RunBoard(const BoardArguments& a)
{
    const std::string& fen = a.fen;
    const std::string& move = a.move;
    const std::string& font = a.font;
    const std::string& output = a.output;
    Rect place{0, 0, 500, 500};
    Size size;
    const bool haveSize = !a.size.empty();
    if (!a.place.empty() && !ParseRect(a.place, place))
        return Fail(Name, "--place wants L,T,R,B, each from -" + std::to_string(MaxSide) + " to " +
                              std::to_string(MaxSide) + ", not " + a.place,
                    ExitUsage);
    if (haveSize && !ParseSize(a.size, size))
        return Fail(Name, "--size wants WxH, each from 1 to " + std::to_string(MaxSide) +
                              ", not " + a.size,
                    ExitUsage);

    Position position;
    if (!fen.empty() && !position.SetFEN(fen.c_str())) return Fail(Name, "invalid FEN: " + fen);
    int packed = 0;
    if (!move.empty() && (packed = ParseMove(move, position)) == 0)
        return Fail(Name, "--move wants a move like e2e4, not " + move);

    (void)RegisterPieceFonts();  // without them the figurines stand in
    GDIChessBoard board;
    board.SetPosition(position);
    if (!font.empty()) board.SetFontName(font.c_str());
    board.markedMove = packed;
    board.Place(place.left, place.top, place.right, place.bottom);

    // The board settles at its preferred size on its first paint; a paint into a scratch
    // surface finds that size before the picture is made, and a board that would not fit
    // the picture is refused before the picture takes any memory. (The scratch paint itself
    // takes little: the board has no image of its own, its pieces have one of a square's
    // size, and the bounds on --place keep squares small.)
    DC scratch;
    Bitmap scratchPixels;
    if (!scratchPixels.Create(1, 1)) return Fail(Name, "out of memory");
    scratch.SelectObject(&scratchPixels);
    {
        GDIDC guard(&scratch, false);
        board.Paint(guard.GetDC());
    }
    const Rect settled = board.GetBounds();
    const Size surface = haveSize ? size : Size{MaxSide, MaxSide};
    if (settled.left < 0 || settled.top < 0 || settled.right > surface.cx ||
        settled.bottom > surface.cy) {
        const auto text = [](int v) { return std::to_string(v); };
        return Fail(Name, "the board settles at " + text(settled.left) + "," + text(settled.top) +
                              "," + text(settled.right) + "," + text(settled.bottom) +
                              ", which does not fit a picture of " + (haveSize ? "" : "at most ") +
                              text(surface.cx) + "x" + text(surface.cy));
    }
    if (!haveSize) size = Size{std::max(1, settled.right), std::max(1, settled.bottom)};

    Bitmap picture;
    if (!picture.Create(size.cx, size.cy)) return Fail(Name, "cannot make the picture");
    DC screen;
    screen.SelectObject(&picture);
    screen.FillSolidRect(Rect{0, 0, size.cx, size.cy}, SystemWindowColor);
    {
        GDIDC guard(&screen, false);
        board.Paint(guard.GetDC());
    }
    screen.SelectObject(static_cast<Bitmap*>(nullptr));
    OutputFile file;
    if (!file.Open(Name, output)) return 1;
    const std::string failure = SavePNG(picture, file.Path());
    if (!failure.empty()) return Fail(Name, failure);
    return file.Finish(Name) ? 0 : 1;
}

CommandRun SetUpBoard(CLI::App& command)
{
    auto a = std::make_shared<BoardArguments>();
    AddValue(command, "--fen", "FEN", a->fen, "the position (default: the start position)");
    AddValue(command, "--move", "e2e4", a->move, "outline the two squares of this move");
    AddValue(command, "--place", "L,T,R,B", a->place,
             "where the board is placed (0,0,500,500); it\nsettles at its preferred size there");
    AddValue(command, "--size", "WxH", a->size, "the picture's size (default: the board's)");
    AddValue(command, "--font", "NAME", a->font, "the piece font (Chess Merida)");
    AddValue(command, "-o", "FILE.png", a->output, "the picture to write; -: standard output")->required();
    return [a] { return RunBoard(*a); };
}

const CommandRegistrar boardCommand{
    CommandGroup::Output, Name,
    "[--fen FEN] [--move e2e4] [--place L,T,R,B] [--size WxH] [--font NAME] -o FILE.png",
    "draw the chess board of a position into a PNG picture", SetUpBoard,
    "The pieces are drawn from the chess font Chess Merida, which set-up unpacks\n"
    "into fonts/; without it they are drawn as figurines from DejaVu Sans."};

}  // namespace
