#include "book/QcbReader.h"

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

bool DecodeQcbRecords(const std::vector<std::uint16_t>& records, QcbBook& book, String& error)
{
    book.entries.clear();
    if (records.empty()) return true;
    book.entries.reserve(records.size());

    // The reply lists being read, innermost last. Explicit, since a damaged stream may nest as
    // deep as it has records.
    struct Level {
        int parent;  // entry whose replies these are, -1 for the start position
        int last;    // last entry read in this list, -1 before the first
        int oldCastling;
        int oldEpFile;
    };
    std::vector<Level> levels;
    levels.push_back({-1, -1, 0, 0});
    Position position;
    std::size_t index = 0;
    for (;;) {
        if (index >= records.size()) {
            error = RecordError(index - 1, "it promises a record after the last one");
            return false;
        }
        const std::uint16_t record = records[index];
        const int move = DecodeQcbMove(position, QcbRecordCode(record));
        if (move == 0) {
            error = RecordError(index, "no piece can make its move here");
            return false;
        }
        const int entry = static_cast<int>(index);
        book.entries.push_back({record, move, -1, -1});
        Level& level = levels.back();
        if (level.last != -1)
            book.entries[static_cast<std::size_t>(level.last)].nextSibling = entry;
        else if (level.parent != -1)
            book.entries[static_cast<std::size_t>(level.parent)].firstReply = entry;
        level.last = entry;
        ++index;

        if (record & QcbHasReplies) {
            levels.push_back({entry, -1, position.castling, position.epFile});
            position.DoMove(move);
            continue;
        }
        // Close every list whose last move this was, back to one that continues.
        int done = entry;
        while (!(book.entries[static_cast<std::size_t>(done)].record & QcbHasSibling)) {
            const Level closed = levels.back();
            levels.pop_back();
            if (closed.parent == -1) {
                if (index != records.size()) {
                    error = RecordError(index, "it follows the end of the book");
                    return false;
                }
                return true;
            }
            position.UndoMove(book.entries[static_cast<std::size_t>(closed.parent)].move,
                              closed.oldCastling, closed.oldEpFile);
            done = closed.parent;
        }
    }
}

bool ReadQcb(const String& fileName, QcbBook& book, String& error)
{
    book = QcbBook();
    TextFile file;
    if (!file.Open(fileName, 1, 1)) {
        error = String("cannot open ") + fileName;  // the reason is already on stderr
        return false;
    }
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
