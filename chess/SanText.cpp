/*
 * Turns a packed move into SAN text, and SAN text into a packed move. Writing builds the text from
 * the position before the move, then plays the move on a copy to find the check or mate mark.
 * Reading leaves the parsing to Position::ReadSAN and turns a thrown TextError into a false result
 * with a message.
 */
#include "chess/SanText.h"

#include <cctype>

#include "chess/Move.h"
#include "core/TextError.h"

namespace {
bool IsPawn(int code) { return code == WhitePawn || code == BlackPawn; }
bool IsKing(int code) { return code == WhiteKing || code == BlackKing; }
}  // namespace

std::string SanText(const Position& position, int move)
{
    const int moving = MoveMoving(move);
    const int ff = MoveFromFile(move), fr = MoveFromRank(move);
    const int tf = MoveToFile(move), tr = MoveToRank(move);
    std::string san;
    // A king that changes file by two is castling: e to g (4 to 6) gives O-O, e to c gives O-O-O.
    if (IsKing(moving) && (ff - tf == 2 || tf - ff == 2)) {
        san = tf > ff ? "O-O" : "O-O-O";
    } else {
        // A pawn moving to another file captures, en passant too (captured is 0 there).
        const bool capture = MoveCaptured(move) != Empty || (IsPawn(moving) && ff != tf);
        if (IsPawn(moving)) {
            if (capture) san += FileLetter(ff);
        } else {
            san += static_cast<char>(std::toupper(static_cast<unsigned char>(PieceLetter(moving))));
            // Other pieces of the kind that can go to the same square.
            bool other = false, sameFile = false, sameRank = false;
            int moves[Position::MaxLegalMoves];
            int count = 0;
            try {
                count = position.LegalMoves(moves);
            } catch (const TextError&) {
                count = 0;  // no king: no other candidates to tell apart
            }
            for (int i = 0; i < count; ++i) {
                const int m = moves[i];
                if (m == move || MoveMoving(m) != moving || MoveToFile(m) != tf ||
                    MoveToRank(m) != tr)
                    continue;
                other = true;
                sameFile = sameFile || MoveFromFile(m) == ff;
                sameRank = sameRank || MoveFromRank(m) == fr;
            }
            // Rooks on a1 and a5 that both reach a3 share the file, so only the rank is added:
            // R1a3. Knights on b1 and f3 going to d2 differ in file, so the file is enough: Nbd2.
            // Both are written when one rival shares the file and another the rank.
            if (other && (!sameFile || sameRank)) san += FileLetter(ff);
            if (other && sameFile) san += RankDigit(fr);
        }
        if (capture) san += 'x';
        san += FileLetter(tf);
        san += RankDigit(tr);
        if (MovePromotion(move) != Empty) {
            san += '=';
            san += static_cast<char>(
                std::toupper(static_cast<unsigned char>(PieceLetter(MovePromotion(move)))));
        }
    }
    Position after = position;
    after.DoMove(move);
    try {
        if (after.KingAttacked(after.whiteToMove != 0)) {
            int replies[Position::MaxLegalMoves];
            // Replies are counted only for a king in check, so stalemate gets no mark.
            san += after.LegalMoves(replies) == 0 ? '#' : '+';
        }
    } catch (const TextError&) {
        // a side without a king is in no check
    }
    return san;
}

bool ReadSanMove(const Position& position, const std::string& san, int& move, String& error)
{
    try {
        // If ReadSAN throws, the assignment is skipped and move keeps the caller's value.
        move = position.ReadSAN(san.c_str());
    } catch (const TextError& e) {
        error = (san + ": " + e.text).c_str();
        return false;
    }
    if (move != 0) return true;
    error = (san + ": no move").c_str();
    return false;
}
