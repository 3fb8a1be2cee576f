#include "chess/Position.h"

#include <cstring>

namespace {
constexpr int Square(int file, int rank)
{
    return rank * 8 + file;
}

bool IsDigit1To8(char c)
{
    return c >= '1' && c <= '8';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the decimal digits at p into value, moving p past them; false as soon as the value
// exceeds limit (no digits leave value 0).
bool ReadBoundedNumber(const char*& p, int limit, int& value)
{
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > limit) return false;
        ++p;
    }
    return true;
}
// The castling right that a rook of that code on that square keeps: 1 (h1), 2 (a1) for a
// white rook, 4 (h8), 8 (a8) for a black one; 0 for any other code or square.
constexpr int RookRight(int code, int sq)
{
    if (code == WhiteRook) return sq == 7 ? 1 : sq == 0 ? 2 : 0;
    if (code == BlackRook) return sq == 63 ? 4 : sq == 56 ? 8 : 0;
    return 0;
}

// For a king moving two files: the corner square its rook leaves and the square beside the
// king it goes to, on the king's rank. False for any other king move.
bool CastlingRook(int fromFile, int toFile, int rank, int& home, int& beside)
{
    if (toFile - fromFile == 2) {
        home = Square(7, rank);
        beside = Square(5, rank);
        return true;
    }
    if (toFile - fromFile == -2) {
        home = Square(0, rank);
        beside = Square(3, rank);
        return true;
    }
    return false;
}
} // namespace

Position::Position()
{
    for (int i = 0; i < 16; ++i) {
        dirX[i] = DirectionFile[i];
        dirY[i] = DirectionRank[i];
    }
    key.Clear();
    whiteToMove = 1;
    ply = 0;
    castling = 0;
    epFile = -1;
    for (std::int32_t& code : board) code = Empty;
    squares.Clear();
    SetStart();
}

namespace {
// What SetFEN makes of the start text, worked out once: every game read starts here, and
// copying the board is much cheaper than reading the text again.
struct StartFields {
    PositionKey key;
    std::int32_t board[64];
    SquareSets squares;
};

const StartFields& Start()
{
    static const StartFields fields = [] {
        StartFields f{};
        const int back[8] = {WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen,
                             WhiteKing, WhiteBishop, WhiteKnight, WhiteRook};
        for (int file = 0; file < 8; ++file) {
            f.board[Square(file, 0)] = back[file];
            f.board[Square(file, 1)] = WhitePawn;
            f.board[Square(file, 6)] = BlackPawn;
            f.board[Square(file, 7)] = back[file] + 1;
        }
        f.key.Clear();
        f.squares.Clear();
        for (int sq = 0; sq < 64; ++sq) {
            if (f.board[sq] != Empty) f.key.Toggle(sq, f.board[sq]);
            f.squares.Add(sq, f.board[sq]);
        }
        return f;
    }();
    return fields;
}
} // namespace

void Position::SetStart()
{
    // The same fields as SetFEN(StartFEN) gives.
    const StartFields& start = Start();
    key = start.key;
    std::memcpy(board, start.board, sizeof board);
    squares = start.squares;
    whiteToMove = 1;
    ply = 0;
    castling = 15;
    epFile = -1;
}

bool Position::SetFEN(const String& fen)
{
    return SetFEN(fen.c_str(), nullptr);
}

bool Position::SetFEN(const char* fen)
{
    return SetFEN(fen, nullptr);
}

bool Position::SetFEN(const char* fen, const char** why)
{
    const bool accepted = ReadFEN(fen, why);
    RebuildSquares();
    return accepted;
}

void Position::RebuildSquares()
{
    squares.Clear();
    for (int sq = 0; sq < 64; ++sq) squares.Add(sq, board[sq]);
}

bool Position::ReadFEN(const char* fen, const char** why)
{
    auto refused = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    ply = 0;
    epFile = -1;
    castling = 0;
    whiteToMove = 1;
    key.Clear();

    // Board field. Squares the text does not reach keep their codes; `reached` lets a
    // refused text still leave a key that matches the board.
    std::uint64_t reached = 0;
    auto refuse = [&](const char* reason) {
        for (int sq = 0; sq < 64; ++sq)
            if (!(reached >> sq & 1) && board[sq] != Empty) key.Toggle(sq, board[sq]);
        return refused(reason);
    };
    const char* const EightSquares = "a rank of the board does not describe exactly eight squares";

    if (fen == nullptr || fen[0] == 0) return refuse("the text is empty");

    const char* p = fen;
    int rank = 7;
    int file = 0;
    while (rank >= 0 && *p != 0) {
        char c = *p;
        if (c == ' ') break;
        if (c == '/') {
            // A rank must describe all eight squares; a short one would leave squares of
            // the previous position on the board of an accepted text.
            if (file != 8) return refuse(EightSquares);
            file = 0;
            --rank;
        } else if (IsDigit1To8(c)) {
            int count = c - '0';
            if (file + count > 8) return refuse(EightSquares);
            for (int i = 0; i < count; ++i) {
                board[Square(file, rank)] = Empty;
                reached |= std::uint64_t{1} << Square(file, rank);
                ++file;
            }
        } else {
            if (file >= 8) return refuse(EightSquares);
            // A character that is no piece letter stores an empty square, yet its code-0
            // entry still enters the key.
            int code = PieceFromLetter(c);
            board[Square(file, rank)] = code;
            reached |= std::uint64_t{1} << Square(file, rank);
            key.Toggle(Square(file, rank), code);
            ++file;
        }
        ++p;
    }
    if (rank != 0 || file != 8 || *p != ' ')
        return refuse(rank != 0 || *p == '/' ? "the board does not have exactly eight ranks"
                      : file != 8            ? EightSquares
                                             : "no side to move follows the board");
    ++p;

    // Side to move
    if (*p == 'w')
        whiteToMove = 1;
    else if (*p == 'b')
        whiteToMove = 0;
    else
        return refused(*p == 0 ? "the text ends after the board"
                               : "the side to move is neither w nor b");
    ++p;
    if (*p != ' ')
        return refused(*p == 0 ? "the text ends after the side to move"
                               : "the side to move is neither w nor b");
    ++p;

    // Castling rights, in the order K Q k q only, then masked by the board.
    if (*p == 'K') castling |= 1, ++p;
    if (*p == 'Q') castling |= 2, ++p;
    if (*p == 'k') castling |= 4, ++p;
    if (*p == 'q') castling |= 8, ++p;
    if (board[Square(4, 0)] != WhiteKing) castling &= ~3;
    if (board[Square(0, 0)] != WhiteRook) castling &= ~2;
    if (board[Square(7, 0)] != WhiteRook) castling &= ~1;
    if (board[Square(4, 7)] != BlackKing) castling &= ~12;
    if (board[Square(0, 7)] != BlackRook) castling &= ~8;
    if (board[Square(7, 7)] != BlackRook) castling &= ~4;
    if (*p == '-') ++p;
    // A text that ends right after the castling field is complete.
    if (*p == 0) return true;
    if (*p != ' ') return refused("the castling rights are not - or some of KQkq, in that order");
    ++p;
    if (*p == 0) return true;

    // En-passant file; no pawn is required on the board.
    if (*p >= 'a' && *p <= 'h') {
        epFile = *p - 'a';
        ++p;
        if (*p != (whiteToMove ? '6' : '3'))
            return refused("the en-passant square is not on the rank the side to move "
                           "captures on (6 for white, 3 for black)");
    } else if (*p != '-') {
        return refused("the en-passant field is neither - nor a square");
    }
    ++p;
    if (*p == 0 || *p != ' ') return true;
    ++p;
    if (*p == 0) return true;

    // Half-move clock: checked, not kept.
    int halfMoves = 0;
    if (!ReadBoundedNumber(p, 100, halfMoves)) return refused("the half-move clock is above 100");
    if (*p == 0) return true;
    if (*p != ' ') return refused("the half-move clock is not a number");
    ++p;
    if (*p == 0) return true;

    int moveNumber = 0;
    if (!ReadBoundedNumber(p, 10000, moveNumber)) return refused("the move number is above 10000");
    if (moveNumber == 0) moveNumber = 1;
    ply = whiteToMove ? 2 * moveNumber - 2 : 2 * moveNumber - 1;
    return true;
}

String Position::ToFEN() const
{
    // Longest text: 64 squares + 7 slashes + " w KQkq e3 0 10000" and the terminator.
    char text[100];
    int n = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int emptyCount = 0;
        for (int file = 0; file < 8; ++file) {
            int code = board[Square(file, rank)];
            if (code == Empty) {
                ++emptyCount;
                continue;
            }
            if (emptyCount > 0) text[n++] = static_cast<char>('0' + emptyCount);
            emptyCount = 0;
            text[n++] = PieceLetter(code);
        }
        if (emptyCount > 0) text[n++] = static_cast<char>('0' + emptyCount);
        if (rank > 0) text[n++] = '/';
    }
    text[n++] = ' ';
    text[n++] = whiteToMove ? 'w' : 'b';
    text[n++] = ' ';
    if (castling & 1) text[n++] = 'K';
    if (castling & 2) text[n++] = 'Q';
    if (castling & 4) text[n++] = 'k';
    if (castling & 8) text[n++] = 'q';
    if ((castling & 15) == 0) text[n++] = '-';
    text[n++] = ' ';
    if (epFile == -1) {
        text[n++] = '-';
    } else {
        text[n++] = FileLetter(epFile);
        text[n++] = whiteToMove ? '6' : '3';
    }
    text[n++] = ' ';
    text[n++] = '0';
    text[n++] = ' ';
    char number[16];
    int length = 0;
    unsigned moveNumber = static_cast<unsigned>(ply / 2 + 1);
    do {
        number[length++] = static_cast<char>('0' + moveNumber % 10);
        moveNumber /= 10;
    } while (moveNumber != 0 && length < 15);
    while (length > 0) text[n++] = number[--length];
    text[n] = 0;
    return String(text);
}

void Position::RemovePiece(int file, int rank)
{
    int sq = Square(file, rank);
    if (board[sq] != Empty) key.Toggle(sq, board[sq]);
    board[sq] = Empty;
    squares.Vacate(std::uint64_t{1} << sq);
}

void Position::DoMove(int fromFile, int fromRank, int toFile, int toRank, int promotion)
{
    const int from = Square(fromFile, fromRank);
    const int to = Square(toFile, toRank);
    const int mover = board[from];
    const int captured = board[to];

    if (captured != Empty) key.Toggle(to, captured);
    const int placed = promotion != 0 ? promotion : mover;
    board[to] = placed;
    if (placed != Empty) key.Toggle(to, placed);
    if (mover != Empty) key.Toggle(from, mover);
    board[from] = Empty;
    // The sets hold what the board held: each code leaves or enters its sets by an XOR, the
    // mover's move from one square to the other in one.
    const std::uint64_t fromBit = std::uint64_t{1} << from;
    const std::uint64_t toBit = std::uint64_t{1} << to;
    if (to == from) {
        squares.Vacate(toBit);
    } else {
        if (captured != Empty) squares.Toggle(toBit, captured);
        if (placed == mover) {
            if (mover != Empty) squares.Toggle(fromBit | toBit, mover);
        } else {
            if (mover != Empty) squares.Toggle(fromBit, mover);
            if (placed != Empty) squares.Toggle(toBit, placed);
        }
    }

    whiteToMove ^= 1;
    ++ply;
    epFile = -1;

    switch (mover) {
    case WhitePawn:
        if (captured == Empty && toFile != fromFile) RemovePiece(toFile, toRank - 1);
        // The en-passant file is kept only when an enemy pawn could actually take.
        if (toRank - fromRank == 2 &&
            ((toFile > 0 && board[Square(toFile - 1, toRank)] == BlackPawn) ||
             (toFile < 7 && board[Square(toFile + 1, toRank)] == BlackPawn)))
            epFile = toFile;
        break;
    case BlackPawn:
        if (captured == Empty && toFile != fromFile) RemovePiece(toFile, toRank + 1);
        if (fromRank - toRank == 2 &&
            ((toFile > 0 && board[Square(toFile - 1, toRank)] == WhitePawn) ||
             (toFile < 7 && board[Square(toFile + 1, toRank)] == WhitePawn)))
            epFile = toFile;
        break;
    case WhiteKing:
    case BlackKing: {
        castling &= mover == WhiteKing ? ~3 : ~12;
        const int rook = mover == WhiteKing ? WhiteRook : BlackRook;
        int rookFrom = -1;
        int rookTo = -1;
        if (CastlingRook(fromFile, toFile, fromRank, rookFrom, rookTo)) {
            board[rookTo] = rook;
            key.Toggle(rookTo, rook);
            if (board[rookFrom] != Empty) key.Toggle(rookFrom, board[rookFrom]);
            board[rookFrom] = Empty;
            squares.Vacate(std::uint64_t{1} << rookFrom);
            squares.Put(rookTo, rook);
        }
        break;
    }
    default:
        break;
    }

    // A rook leaving its corner, or taken on it, ends the right of that side. Most moves of
    // a game come once no right is left.
    if (castling == 0) return;
    castling &= ~(RookRight(mover, from) | RookRight(captured, to));
}

void Position::UndoMove(int packedMove, int oldCastling, int oldEpFile)
{
    const int ff = MoveFromFile(packedMove);
    const int fr = MoveFromRank(packedMove);
    const int tf = MoveToFile(packedMove);
    const int tr = MoveToRank(packedMove);
    const int promotion = MovePromotion(packedMove);
    const int captured = MoveCaptured(packedMove);
    const int from = Square(ff, fr);
    const int to = Square(tf, tr);

    int piece;
    if (promotion == 0)
        piece = board[to];
    else
        piece = (promotion & 1) ? WhitePawn : BlackPawn;

    castling = oldCastling;
    epFile = oldEpFile;

    if (board[to] != Empty) key.Toggle(to, board[to]);
    board[to] = Empty;
    if (captured != Empty) {
        board[to] = captured;
        key.Toggle(to, captured);
    }
    board[from] = piece;
    if (piece != Empty) key.Toggle(from, piece);
    squares.Vacate(std::uint64_t{1} << from | std::uint64_t{1} << to);
    squares.Add(to, board[to]);
    if (to != from) squares.Add(from, piece);
    whiteToMove ^= 1;
    --ply;

    if (captured == Empty && tf != ff) {
        if (piece == WhitePawn) {
            board[Square(tf, tr - 1)] = BlackPawn;
            key.Toggle(Square(tf, tr - 1), BlackPawn);
            squares.Put(Square(tf, tr - 1), BlackPawn);
        } else if (piece == BlackPawn) {
            board[Square(tf, tr + 1)] = WhitePawn;
            key.Toggle(Square(tf, tr + 1), WhitePawn);
            squares.Put(Square(tf, tr + 1), WhitePawn);
        }
    }
    if (piece == WhiteKing || piece == BlackKing) {
        const int rook = piece == WhiteKing ? WhiteRook : BlackRook;
        int rookHome = -1;
        int rookBeside = -1;
        if (CastlingRook(ff, tf, fr, rookHome, rookBeside)) {
            if (board[rookBeside] != Empty) key.Toggle(rookBeside, board[rookBeside]);
            board[rookBeside] = Empty;
            board[rookHome] = rook;
            key.Toggle(rookHome, rook);
            squares.Vacate(std::uint64_t{1} << rookBeside);
            squares.Put(rookHome, rook);
        }
    }
}

bool Position::SamePosition(const Position& other) const
{
    return epFile == other.epFile && castling == other.castling &&
           whiteToMove == other.whiteToMove && std::memcmp(board, other.board, sizeof board) == 0;
}

int Position::CountDifferences(const Position& other) const
{
    int count = 0;
    for (int sq = 0; sq < 64; ++sq) count += board[sq] != other.board[sq];
    return count;
}

int Position::DifferenceChange(int packedMove, const Position& target) const
{
    const int ff = MoveFromFile(packedMove);
    const int fr = MoveFromRank(packedMove);
    const int tf = MoveToFile(packedMove);
    const int tr = MoveToRank(packedMove);
    const int promotion = MovePromotion(packedMove);
    const int captured = MoveCaptured(packedMove);
    const int from = Square(ff, fr);
    const int to = Square(tf, tr);
    const int mover = board[from];

    int change = 0;
    // +1 when the square matched the target before, -1 when it matches after.
    auto account = [&](int sq, int before, int after) {
        change += (before == target.board[sq]) - (after == target.board[sq]);
    };
    account(from, mover, Empty);
    account(to, captured, promotion != 0 ? promotion : mover);
    if ((mover == WhitePawn || mover == BlackPawn) && captured == Empty && tf != ff) {
        if (mover == WhitePawn)
            account(Square(tf, tr - 1), BlackPawn, Empty);
        else
            account(Square(tf, tr + 1), WhitePawn, Empty);
    }
    if (mover == WhiteKing || mover == BlackKing) {
        const int rook = mover == WhiteKing ? WhiteRook : BlackRook;
        const int homeRank = mover == WhiteKing ? 0 : 7;
        if (tf - ff == 2) {
            account(Square(7, homeRank), rook, Empty);
            account(Square(5, homeRank), Empty, rook);
        } else if (tf - ff == -2) {
            account(Square(0, homeRank), rook, Empty);
            account(Square(3, homeRank), Empty, rook);
        }
    }
    return change;
}

bool Position::PawnsCanReach(const Position& target) const
{
    for (int file = 0; file < 8; ++file) {
        if (target.board[Square(file, 1)] == WhitePawn && board[Square(file, 1)] != WhitePawn)
            return false;
        if (target.board[Square(file, 6)] == BlackPawn && board[Square(file, 6)] != BlackPawn)
            return false;
    }
    return true;
}
