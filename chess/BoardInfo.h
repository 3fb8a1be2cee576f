#pragma once

#include "chess/Position.h"

// A move handed to IBoardInfo::Apply.
class IMoveInfo {
public:
    virtual ~IMoveInfo() = default;
    virtual int PackedMove() const = 0;
    // 0 a move, 2 a reset to the start position.
    virtual int Kind() const = 0;
};

class MoveInfo : public IMoveInfo {
public:
    explicit MoveInfo(int packedMove, int kind = 0) : m_move(packedMove), m_kind(kind) {}
    int PackedMove() const override { return m_move; }
    int Kind() const override { return m_kind; }

private:
    int m_move;
    int m_kind;
};

// How the board display reads the position it shows: piece codes by board index.
class IBoardInfo {
public:
    virtual ~IBoardInfo() = default;
    virtual int Apply(IMoveInfo* move) = 0;
    virtual IBoardInfo* Clone() const = 0;  // the caller owns the copy
    virtual int PieceAt(int square) const = 0;
    virtual int SquareCount() const = 0;
};

class StdBoardInfo : public IBoardInfo {
public:
    StdBoardInfo() = default;
    // Kind 0: DoMove of the packed move; kind 2: SetStart; others change nothing. Returns
    // 1 when the position changed, else 0.
    int Apply(IMoveInfo* move) override;
    IBoardInfo* Clone() const override;
    int PieceAt(int square) const override { return position.board[square]; }
    int SquareCount() const override { return 64; }

    Position position;
};
