#include "book/QcbReader.h"

#include <string>
#include <utility>

#include "book/BookFormat.h"
#include "book/CompressedBook.h"
#include "chess/Move.h"
#include "core/Endian.h"
#include "core/TextFile.h"

namespace {
bool OnBoard(int file, int rank)
{
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Kind of a piece code regardless of colour, as the white code (1 pawn .. 11 king).
int Kind(int code)
{
    return code & 1 ? code : code - 1;
}

String RecordError(std::size_t index, const char* what)
{
    return String("damaged at record ") + String(static_cast<std::int32_t>(index)) + ": " + what;
}
}  // namespace

int DecodeQcbMove(const Position& position, int code)
{
    if (code < 0 || code > 1023) return 0;
    const bool white = position.whiteToMove != 0;
    const int toFile = code & 7, toRank = (code >> 3) & 7, direction = code >> 6;
    const int captured = position.PieceAt(toFile, toRank);
    auto own = [white](int piece) { return piece != Empty && (piece & 1) == (white ? 1 : 0); };
    if (own(captured) || Kind(captured) == WhiteKing) return 0;

    if (direction < 8) {
        const int fromFile = toFile + DirectionFile[direction];
        const int fromRank = toRank + DirectionRank[direction];
        if (!OnBoard(fromFile, fromRank)) return 0;
        const int piece = position.PieceAt(fromFile, fromRank);
        if (!own(piece) || Kind(piece) != WhiteKnight) return 0;
        return MakePackedMove(fromFile, fromRank, toFile, toRank, 0, captured, piece);
    }

    // Walk back along the ray to the first occupied square: the only piece that can arrive.
    const int stepFile = DirectionFile[direction], stepRank = DirectionRank[direction];
    int fromFile = toFile - stepFile, fromRank = toRank - stepRank, distance = 1;
    while (OnBoard(fromFile, fromRank) && position.PieceAt(fromFile, fromRank) == Empty) {
        fromFile -= stepFile;
        fromRank -= stepRank;
        ++distance;
    }
    if (!OnBoard(fromFile, fromRank)) return 0;
    const int piece = position.PieceAt(fromFile, fromRank);
    if (!own(piece)) return 0;
    const bool straight = direction < 12;
    const int forward = white ? 1 : -1;
    int promotion = 0;
    switch (Kind(piece)) {
    case WhitePawn: {
        if (stepRank != forward) return 0;
        if (straight) {
            const int homeRank = white ? 1 : 6;
            if (captured != Empty) return 0;
            if (distance != 1 && !(distance == 2 && fromRank == homeRank)) return 0;
        } else {
            if (distance != 1) return 0;
            // En passant: the square behind the pawn that just made a double step.
            const bool enPassant =
                captured == Empty && position.epFile == toFile && toRank == (white ? 5 : 2) &&
                position.PieceAt(toFile, fromRank) == (white ? BlackPawn : WhitePawn);
            if (captured == Empty && !enPassant) return 0;
        }
        if (toRank == (white ? 7 : 0)) promotion = white ? WhiteQueen : BlackQueen;
        break;
    }
    case WhiteKnight:
        return 0;
    case WhiteBishop:
        if (straight) return 0;
        break;
    case WhiteRook:
        if (!straight) return 0;
        break;
    case WhiteQueen:
        break;
    case WhiteKing: {
        if (distance == 1) break;
        // Castling: two files along the home rank, with the right, the rook in its corner and
        // every square between king and rook empty.
        const int homeRank = white ? 0 : 7;
        if (distance != 2 || stepRank != 0 || fromFile != 4 || fromRank != homeRank) return 0;
        const bool kingSide = stepFile > 0;
        const int right = (kingSide ? 1 : 2) << (white ? 0 : 2);
        const int rookFile = kingSide ? 7 : 0;
        if ((position.castling & right) == 0 || captured != Empty) return 0;
        if (position.PieceAt(rookFile, homeRank) != (white ? WhiteRook : BlackRook)) return 0;
        if (!kingSide && position.PieceAt(1, homeRank) != Empty) return 0;
        break;
    }
    default:
        return 0;
    }
    return MakePackedMove(fromFile, fromRank, toFile, toRank, promotion, captured, piece);
}

namespace {
// The kinds a promoted piece may be, as bits, in the order they are preferred.
constexpr unsigned AsQueen = 1, AsRook = 2, AsBishop = 4, AsKnight = 8;
constexpr unsigned AnyKind = AsQueen | AsRook | AsBishop | AsKnight;

// A piece promoted by a record with replies, whose kind is still open: every record below
// the promotion that the piece makes narrows its kinds to those that can make it. Until it is
// settled it stands on the board as a queen.
struct OpenPromotion {
    int entry;      // the promoting record's entry
    unsigned kinds; // AsQueen | ... still possible
    bool white;
    // Entries whose packed move names the piece: as the mover (true) or as the captured piece.
    std::vector<std::pair<int, bool>> uses;
};

int KindCode(unsigned kind, bool white)
{
    const int code = kind == AsQueen    ? WhiteQueen
                     : kind == AsRook   ? WhiteRook
                     : kind == AsBishop ? WhiteBishop
                                        : WhiteKnight;
    return white ? code : code + 1;
}

const char* KindName(unsigned kind)
{
    return kind == AsQueen    ? "a queen"
           : kind == AsRook   ? "a rook"
           : kind == AsBishop ? "a bishop"
                              : "a knight";
}

// The square a record's move starts from, as the decoder finds it (the knight step, or the
// first occupied square on the ray behind the destination); -1 when there is none. Sets
// kinds to the kinds of piece that could travel that way.
int OriginOf(const Position& position, int code, unsigned& kinds)
{
    kinds = 0;
    if (code < 0 || code > 1023) return -1;  // bit 15 set: no direction of the sixteen
    const int toFile = code & 7, toRank = (code >> 3) & 7, direction = code >> 6;
    if (direction < 8) {
        kinds = AsKnight;
        const int f = toFile + DirectionFile[direction], r = toRank + DirectionRank[direction];
        return OnBoard(f, r) ? r * 8 + f : -1;
    }
    kinds = AsQueen | (direction < 12 ? AsRook : AsBishop);
    int f = toFile - DirectionFile[direction], r = toRank - DirectionRank[direction];
    while (OnBoard(f, r) && position.PieceAt(f, r) == Empty) {
        f -= DirectionFile[direction];
        r -= DirectionRank[direction];
    }
    return OnBoard(f, r) ? r * 8 + f : -1;
}
} // namespace

bool DecodeQcbRecords(const std::vector<std::uint16_t>& records, QcbBook& book, String& error)
{
    book.entries.clear();
    book.notes.clear();
    if (records.empty()) return true;
    book.entries.reserve(records.size());

    // The reply lists being read, innermost last. Explicit, since a damaged stream may nest as
    // deep as it has records.
    struct Level {
        int parent;  // entry whose replies these are, -1 for the start position
        int last;    // last entry read in this list, -1 before the first
        int oldCastling;
        int oldEpFile;
        int openFrom, openTo; // open promotions on the parent move's squares before it
    };
    std::vector<Level> levels;
    levels.push_back({-1, -1, 0, 0, -1, -1});
    Position position;
    std::vector<OpenPromotion> open;
    int openOn[64]; // per square: index into open of the piece standing there, or -1
    for (int& o : openOn) o = -1;

    // Settles every open promotion on the first kind left to it and writes that kind into the
    // moves that name it.
    auto settle = [&] {
        for (const OpenPromotion& p : open) {
            unsigned kind = 1;
            while (!(p.kinds & kind)) kind <<= 1;
            const int code = KindCode(kind, p.white);
            QcbEntry& promoting = book.entries[static_cast<std::size_t>(p.entry)];
            promoting.move = (promoting.move & ~(15 << 16)) | (code << 16);
            for (const auto& [entry, asMover] : p.uses) {
                int& m = book.entries[static_cast<std::size_t>(entry)].move;
                m = asMover ? (m & 0x00ffffff) | (code << 24) : (m & ~(15 << 20)) | (code << 20);
            }
            if ((p.kinds & (p.kinds - 1)) != 0) {
                std::string fits;
                for (unsigned k = AsQueen; k <= AsKnight; k <<= 1) {
                    if (!(p.kinds & k)) continue;
                    if (!fits.empty()) fits += (p.kinds & ~(2 * k - 1)) != 0 ? ", " : " or ";
                    fits += KindName(k);
                }
                book.notes.push_back(
                    String("record ") + String(static_cast<std::int32_t>(p.entry)) + " (" +
                    MoveText(promoting.move) + "): its replies read as well after " +
                    "a promotion to " + fits.c_str() + "; read as " + KindName(kind));
            }
        }
    };
    auto fail = [&](std::size_t index, const char* what) {
        settle();
        error = RecordError(index, what);
        return false;
    };

    std::size_t index = 0;
    for (;;) {
        if (index >= records.size())
            return fail(index - 1, "it promises a record after the last one");
        const std::uint16_t record = records[index];
        const int code = QcbRecordCode(record);
        int move = DecodeQcbMove(position, code);
        unsigned kinds = 0;
        const int from = OriginOf(position, code, kinds);
        const int piece = from == -1 ? -1 : openOn[from];
        const bool ownOpen = piece != -1 && open[static_cast<std::size_t>(piece)].white ==
                                                (position.whiteToMove != 0);
        if (ownOpen) {
            // The promoted piece makes this move if one of its kinds still open can, and the
            // destination holds nothing of its own side and no king.
            OpenPromotion& p = open[static_cast<std::size_t>(piece)];
            const int target = position.PieceAt(code & 7, (code >> 3) & 7);
            const bool blocked =
                target != Empty && ((target & 1) == (p.white ? 1 : 0) || Kind(target) == WhiteKing);
            if (blocked || (p.kinds & kinds) == 0)
                return fail(index, "no piece can make its move here");
            p.kinds &= kinds;
            move = MakePackedMove(from & 7, from >> 3, code & 7, (code >> 3) & 7, 0, target,
                                  p.white ? WhiteQueen : BlackQueen);
        }
        if (move == 0) return fail(index, "no piece can make its move here");
        const int entry = static_cast<int>(index);
        book.entries.push_back({record, move, -1, -1});
        if (ownOpen) open[static_cast<std::size_t>(piece)].uses.push_back({entry, true});
        const int to = MoveToFile(move) + 8 * MoveToRank(move);
        if (openOn[to] != -1)
            open[static_cast<std::size_t>(openOn[to])].uses.push_back({entry, false});
        Level& level = levels.back();
        if (level.last != -1)
            book.entries[static_cast<std::size_t>(level.last)].nextSibling = entry;
        else if (level.parent != -1)
            book.entries[static_cast<std::size_t>(level.parent)].firstReply = entry;
        level.last = entry;
        ++index;

        if (record & QcbHasReplies) {
            const int moveFrom = MoveFromFile(move) + 8 * MoveFromRank(move);
            levels.push_back(
                {entry, -1, position.castling, position.epFile, openOn[moveFrom], openOn[to]});
            position.DoMove(move);
            openOn[to] = openOn[moveFrom];
            openOn[moveFrom] = -1;
            if (MovePromotion(move) != 0) {
                open.push_back({entry, AnyKind, MovePromotion(move) == WhiteQueen, {}});
                openOn[to] = static_cast<int>(open.size()) - 1;
            }
            continue;
        }
        // Close every list whose last move this was, back to one that continues.
        int done = entry;
        while (!(book.entries[static_cast<std::size_t>(done)].record & QcbHasSibling)) {
            const Level closed = levels.back();
            levels.pop_back();
            if (closed.parent == -1) {
                if (index != records.size()) return fail(index, "it follows the end of the book");
                settle();
                return true;
            }
            const int parentMove = book.entries[static_cast<std::size_t>(closed.parent)].move;
            position.UndoMove(parentMove, closed.oldCastling, closed.oldEpFile);
            openOn[MoveFromFile(parentMove) + 8 * MoveFromRank(parentMove)] = closed.openFrom;
            openOn[MoveToFile(parentMove) + 8 * MoveToRank(parentMove)] = closed.openTo;
            done = closed.parent;
        }
    }
}

bool ReadQcb(const String& fileName, QcbBook& book, String& error)
{
    book = QcbBook();
    TextFile file;
    if (!OpenEngineBook(file, fileName, error)) return false;
    long consumed = 0;
    if (!ReadQcbHeader(file, book.header, consumed)) {
        error = "damaged header: it ends before its end tag";
        return false;
    }
    unsigned char buffer[4];
    if (file.Read(buffer, 1, 4) != 4) {
        error = "damaged: the record count is missing";
        return false;
    }
    consumed += 4;
    const std::int32_t count = GetLE32(buffer);
    // The count comes from the file: check it against the file before taking memory for it.
    if (count < 0 || count > (file.Size() - consumed) / 2) {
        error = String("damaged: ") + String(count) + " records announced, the file holds fewer";
        return false;
    }
    std::vector<unsigned char> bytes(2 * static_cast<std::size_t>(count));
    if (count > 0 && file.Read(bytes.data(), 2, count) != count) {
        error = "damaged: the records are cut short";
        return false;
    }
    std::vector<std::uint16_t> records(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = GetLE16(&bytes[2 * i]);
    return DecodeQcbRecords(records, book, error);
}
