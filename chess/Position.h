#pragma once

#include <cstdint>
#include <type_traits>

#include "chess/Move.h"
#include "chess/PositionKey.h"
#include "core/String.h"

// The one chess position of the system: board of piece codes, side to move, ply, castling
// rights (1 K, 2 Q, 4 k, 8 q), en-passant file (-1 for none) and the incremental board key.
// A plain value: it owns no memory and copies as one block. No move history is kept; taking
// a move back needs the packed move and the castling bits and en-passant file from before it.
//
// Invariant: key is the XOR of the piece-table entries of every non-empty square (plus the
// code-0 entry of a square that SetFEN filled from a character that is no piece letter).
// squares describes board[] exactly, whatever codes it holds: only Position's own functions
// write board[].

// A board as bit sets (bit i = board index i): the squares of each piece kind, both colours
// (kinds[0] pawns .. kinds[5] kings), and the squares of each colour by the parity of their
// code (colours[0] even, colours[1] odd; empty squares in neither). A code that is no piece
// code, should one ever stand on the board, is in its colour's set and in no kind's: it
// blocks a ray and attacks nothing.
struct SquareSets {
    std::uint64_t kinds[6];
    std::uint64_t colours[2];

    std::uint64_t Occupied() const { return colours[0] | colours[1]; }
    // The squares holding exactly that piece code; none for a code that is no piece.
    std::uint64_t OfCode(int code) const
    {
        const unsigned kind = static_cast<unsigned>(code - 1) >> 1;
        return kind < 6 ? kinds[kind] & colours[code & 1] : 0;
    }
    void Clear()
    {
        for (std::uint64_t& k : kinds) k = 0;
        colours[0] = colours[1] = 0;
    }
    // Makes every square of mask empty.
    void Vacate(std::uint64_t mask)
    {
        for (std::uint64_t& k : kinds) k &= ~mask;
        colours[0] &= ~mask;
        colours[1] &= ~mask;
    }
    // Adds code on square sq, which is empty in the sets.
    void Add(int sq, int code)
    {
        if (code == 0) return;
        const std::uint64_t bit = std::uint64_t{1} << sq;
        colours[code & 1] |= bit;
        const unsigned kind = static_cast<unsigned>(code - 1) >> 1;
        if (kind < 6) kinds[kind] |= bit;
    }
    // Adds code on the squares of mask where none of them holds anything, or takes it off
    // where all of them hold it.
    void Toggle(std::uint64_t mask, int code)
    {
        colours[code & 1] ^= mask;
        const unsigned kind = static_cast<unsigned>(code - 1) >> 1;
        if (kind < 6) kinds[kind] ^= mask;
    }
    void Put(int sq, int code)
    {
        Vacate(std::uint64_t{1} << sq);
        Add(sq, code);
    }
};

class Position {
public:
    static constexpr const char* StartFEN =
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

    Position();

    // FEN input/output
    void SetStart();
    // Returns false when the text is not accepted; the fields set so far stay as they are
    // (squares the text did not reach keep their codes, the key still matches the board).
    // Every rank must describe exactly eight squares. The text may end after the castling
    // field; a castling right whose king or rook is not at home is dropped.
    [[nodiscard]] bool SetFEN(const String& fen);
    [[nodiscard]] bool SetFEN(const char* fen);
    // The same; a refused text sets why (when not null) to the reason, in words for the user.
    [[nodiscard]] bool SetFEN(const char* fen, const char** why);
    String ToFEN() const;

    // Doing and undoing moves (no legality test: the moves come from ReadSAN, PackMove or
    // the tree)
    void DoMove(int fromFile, int fromRank, int toFile, int toRank, int promotion);
    void DoMove(int packedMove);
    void UndoMove(int packedMove, int oldCastling, int oldEpFile);
    void RemovePiece(int file, int rank);
    // The moving field comes from the board's from-square.
    int PackMove(int fromFile, int fromRank, int toFile, int toRank, int promotion,
                 int captured) const;

    // Full key of the position (board key plus side, castling and en-passant entries).
    std::uint32_t KeyLow() const { return key.KeyLow(whiteToMove != 0, castling, epFile + 1); }
    std::uint32_t KeyHigh() const { return key.KeyHigh(whiteToMove != 0, castling, epFile + 1); }

    // Comparisons for the tree searches
    // Same board, side, castling and en-passant file (ply and key are not compared).
    bool SamePosition(const Position& other) const;
    int CountDifferences(const Position& other) const;
    // How CountDifferences(target) would change if the move were made here.
    int DifferenceChange(int packedMove, const Position& target) const;
    // False when the target has a white pawn on rank 2 or a black pawn on rank 7 that this
    // position lacks on that square: pawns never go back.
    bool PawnsCanReach(const Position& target) const;

    // Attack tests and legality
    bool IsAttacked(int file, int rank, bool byWhite) const;
    // Raises TextError("Illegal move, king captured") when that side has no king.
    bool KingAttacked(bool white) const;
    // A position a FEN gave that the rules cannot play, told before they raise: "white" or
    // "black" for the first side (White first) whose king the board lacks; nullptr when both
    // have one.
    const char* MissingKing() const;
    // Only tells whether a candidate piece is pinned (no en-passant victim, no castling rook).
    bool LeavesKingAttacked(int fromFile, int fromRank, int toFile, int toRank) const;
    bool CanCastleWhiteShort() const;
    bool CanCastleWhiteLong() const;
    bool CanCastleBlackShort() const;
    bool CanCastleBlackLong() const;
    // piece is the code expected on the from-square; 0 stands for whatever is there, but
    // like every code it must have the colour of the side to move (so 0 passes only with
    // Black to move, and only for a black piece). promotion is a piece code or 0. May raise
    // TextError("Illegal move, king captured") when the mover has no king.
    bool IsLegal(int piece, int fromFile, int fromRank, int toFile, int toRank,
                 int promotion) const;
    // Every legal move of the side to move, found by IsLegal on every from-square of a piece
    // of that side, every to-square and every promotion; written to moves in board order of
    // the from- and to-squares. Returns their number. Raises as IsLegal does.
    static constexpr int MaxLegalMoves = 256;
    int LegalMoves(int (&moves)[MaxLegalMoves]) const;
    // True exactly when LegalMoves would list packedMove: its squares are on the board, its
    // moving and captured fields are what stands on its squares (captured 0 for en passant)
    // and the move is legal for the side to move. A packed move from a file (a book node)
    // must pass this before it is made. Raises nothing: without the mover's king it is false.
    bool IsLegalMove(int packedMove) const;

    // SAN reading. Returns the packed move for the side to move, or raises a TextError
    // carrying the message text. The position is not changed.
    int ReadSAN(const String& san) const;
    int ReadSAN(const char* san) const;
    int SANPieceKind(char c) const;
    int PromotionPiece(char c) const;

    int PieceAt(int file, int rank) const { return board[rank * 8 + file]; }

private:
    // SetFEN's reading; SetFEN then rebuilds squares from the board it leaves.
    bool ReadFEN(const char* fen, const char** why);
    void RebuildSquares();

    // "Illegal Pawn move" .. "Illegal King move" for a code of the kind.
    static const char* IllegalMoveText(int kind);
    // Knight and slider reading: the move of the one candidate square that is not pinned, or
    // raises "Ambigous SAN" or the illegal-move text of the kind.
    int ReadPieceMove(int kind, const int* candidates, int count, int toFile, int toRank) const;
    // The last step of IsLegal, for a move that passed all the others: is the mover's king
    // safe once the move is made. Raises "Illegal move, king captured" when the mover has
    // no king.
    bool KingSafeAfter(int piece, int from, int to) const;
    // The same for a pawn of that code that does not castle, the SAN reader's pawn moves.
    bool PawnKingSafeAfter(int pawn, int from, int to) const;
    // IsLegal for a piece of the side to move that stands on from and whose movement pattern
    // is known to reach to (a SAN candidate that is no pawn and does not castle).
    bool CandidateIsLegal(int piece, int from, int to) const;
    // The SAN reader's move of a king of that code to the target: the one king next to it
    // that agrees with the written from-file and from-rank (-1: not written), or raises
    // "Ambigous SAN" or "Illegal King move".
    int KingMove(int kind, int to, int fromFile, int fromRank) const;
    // The SAN reader's move of a knight, bishop, rook or queen of that code to the target:
    // the candidates agreeing with the written from-file and from-rank (knights: the jumps;
    // sliders: the first piece on each ray of the kind), then ReadPieceMove, to which their
    // order makes no difference. Raises as ReadPieceMove does.
    int PieceMove(int kind, int to, int fromFile, int fromRank) const;

public:
    // Fields, in this order (the direction table is part of every position)
    std::int32_t dirX[16];
    std::int32_t dirY[16];
    PositionKey key;
    std::uint8_t whiteToMove;
    std::int32_t ply;
    std::int32_t castling;
    std::int32_t epFile;
    std::int32_t board[64];
    SquareSets squares;
};

static_assert(std::is_trivially_copyable_v<Position>, "Position must copy as one block");

// Inline: the parser calls these for every move it reads.
inline void Position::DoMove(int packedMove)
{
    DoMove(MoveFromFile(packedMove), MoveFromRank(packedMove), MoveToFile(packedMove),
           MoveToRank(packedMove), MovePromotion(packedMove));
}

inline int Position::PackMove(int fromFile, int fromRank, int toFile, int toRank, int promotion,
                              int captured) const
{
    return MakePackedMove(fromFile, fromRank, toFile, toRank, promotion, captured,
                          board[fromRank * 8 + fromFile]);
}
