#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chess/BoardInfo.h"
#include "gdi/GDIBackground.h"
#include "gdi/GDICluster.h"
#include "gdi/GDIObj.h"
#include "gdi/GDIText.h"

// How the view drives a board: moves, pending square changes, piece drags, hit tests.
class IGDIBoard {
public:
    virtual ~IGDIBoard() = default;
    // Hands the move to the board information; with a context, paints the whole board into
    // it. Answers true.
    virtual bool ApplyMove(DC* dc, IMoveInfo* move) = 0;
    virtual bool ReservedQuery1(int a, int b) = 0;          // answers false
    virtual bool ReservedQuery2(int a, int b, int c) = 0;   // answers false
    // Stores the move's squares and empties the list of pending square changes.
    virtual void BeginMove(int from, int to) = 0;
    // Redraws every pending square from the board information, then empties the list.
    virtual void FlushSquares(DC* dc) = 0;
    virtual void ClearSquares() = 0;
    // Replaces the board information with a copy of info; the caller keeps info.
    virtual void SetBoardInfo(IBoardInfo* info) = 0;
    virtual void SetWhiteTime(DC* dc, std::int32_t ms) = 0;
    virtual void SetBlackTime(DC* dc, std::int32_t ms) = 0;
    // The square under the point, or -1 off the squares.
    virtual int SquareAt(int x, int y) const = 0;
    virtual void DrawSquareBackground(DC* dc, int square) = 0;
    // Records the change (state 0 shows the square empty) and draws the square at once.
    virtual void SetSquare(DC* dc, int square, int piece, int state) = 0;
    // The three drag operations leave the screen exactly as it was apart from the dragged
    // image; piece 0 does nothing.
    virtual void BeginPieceDrag(DC* dc, int square, int piece) = 0;
    virtual void EndPieceDrag(DC* dc, int square, int piece) = 0;
    // Centres the dragged image on (x, y).
    virtual void DragPieceTo(DC* dc, int x, int y, int piece) = 0;
};

// One square change not yet taken back from the board information. state 0 shows the square
// empty; any other value shows the piece and is handed to its image.
struct AniPiece {
    std::int32_t square = 0;
    std::int32_t piece = 0;
    std::int32_t state = 0;
};

// A board: content origin and margins, the frame, the board information, the clock and the
// background. It never paints its background or margins: what lies there is what the window
// erased.
class GDIGameBoard : public GDIObj, public IGDIBoard {
public:
    GDIGameBoard();
    ~GDIGameBoard() override;

    GDIObj* Clone() const override { return nullptr; }  // boards are not copied
    // Lays out the clock, then places the board at its preferred size (keeping left and top).
    void Layout(DC* dc) override;
    void SetBounds(int left, int top, int right, int bottom) override;
    // Clock, exclusions, decorations.
    void Draw(DC* dc) override;
    // Stores a copy of frame; the caller keeps frame.
    virtual void SetFrame(GDIObj* newFrame);
    virtual void DrawDecorations(DC* dc);
    virtual void ExcludeFromBackground(const Rect& rect);
    virtual Size PreferredSize(DC* dc) = 0;

    void SetBoardInfo(IBoardInfo* info) override;
    IBoardInfo* GetBoardInfo() const { return boardInfo.get(); }
    void SetWhiteTime(DC* dc, std::int32_t ms) override;
    void SetBlackTime(DC* dc, std::int32_t ms) override;

    // Where the content starts: inside the margin, below the clock when it shows.
    Point ContentOrigin() const;

    std::unique_ptr<GDIObj> frame;
    std::unique_ptr<IBoardInfo> boardInfo;
    GDIGameWatch watch;
    bool watchHidden = false;
    GDIBackground background{RGB(192, 192, 192)};
    int margin = 10;
    int watchGap = 10;
};

// Adds the piece images, the pending square changes, drawing all squares and piece drags.
class GDIGameBoard2D : public GDIGameBoard {
public:
    GDIGameBoard2D();

    // Every piece image gets the square size.
    void SetBounds(int left, int top, int right, int bottom) override;
    // Every square (a pending record overrides the board information), then the base.
    void Draw(DC* dc) override;
    virtual Point SquareOrigin(int square, Size size) const = 0;
    virtual Size SquareSize() const = 0;
    virtual void DrawSquare(DC* dc, int square, int piece, int state) = 0;
    // Replaces the pending record of the square, or appends one.
    virtual void RecordSquare(int square, int piece, int state);

    bool ApplyMove(DC* dc, IMoveInfo* move) override;
    bool ReservedQuery1(int a, int b) override;
    void BeginMove(int from, int to) override;
    void FlushSquares(DC* dc) override;
    void ClearSquares() override;
    void SetSquare(DC* dc, int square, int piece, int state) override;
    void BeginPieceDrag(DC* dc, int square, int piece) override;
    void EndPieceDrag(DC* dc, int square, int piece) override;
    void DragPieceTo(DC* dc, int x, int y, int piece) override;

    static constexpr int PendingGrowth = 50;
    std::vector<AniPiece> pending;  // starts with 50 zeroed records, grows by 50
    int pendingCount = 0;           // valid records at the front of pending
    std::vector<std::unique_ptr<GDIObj>> pieces;
    int pieceCount = 0;
    int moveFrom = 0;
    int moveTo = 0;

protected:
    // The image of a piece code for a drag, or null for 0 and codes beyond the images.
    GDIObj* DragImage(int piece) const;
};

// A grid of columns x rows equal squares with border, spacing and labels: all geometry and
// hit testing. Row 0 is drawn at the bottom, column 0 at the left.
class GDIClusterBoard : public GDIGameBoard2D {
public:
    GDIClusterBoard(int columnCount, int rowCount, int borderWidth, int gap);

    void SetBounds(int left, int top, int right, int bottom) override;
    // Frame, labels (letters A... under the columns, numbers 1... beside the rows), cluster.
    void DrawDecorations(DC* dc) override;
    // The size at which the squares are as large as the piece images laid out for them.
    Size PreferredSize(DC* dc) override;
    Point SquareOrigin(int square, Size size) const override;
    Size SquareSize() const override;
    // State 0 or piece 0: the square background; otherwise the piece image painted over the
    // board at the square. A piece code beyond the images draws nothing.
    void DrawSquare(DC* dc, int square, int piece, int state) override;
    virtual Point SquarePosition(int square) const;
    int SquareAt(int x, int y) const override;
    void DrawSquareBackground(DC* dc, int square) override;

    // Room the board needs besides its squares.
    int ExtraWidth() const;
    int ExtraHeight() const;
    // The rectangle the squares cover at square size s.
    Rect SquaresArea(int s) const;

    int columns;
    int rows;
    int border;
    int spacing;
    int labelSpace = 20;
    int rightGap = 10;
    int bottomGap = 10;
    GDICluster cluster;

protected:
    // Paints image at the square's origin over this board.
    void PaintImage(DC* dc, int square, GDIObj* image, int state);
};
