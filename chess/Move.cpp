#include "chess/Move.h"

char FileLetter(int file)
{
    return file >= 0 && file <= 7 ? static_cast<char>('a' + file) : ' ';
}

char RankDigit(int rank)
{
    return rank >= 0 && rank <= 7 ? static_cast<char>('1' + rank) : ' ';
}

namespace {
// Index = piece code; code 0 (empty) has no letter.
constexpr char Letters[] = " PpNnBbRrQqKk";
} // namespace

char PieceLetter(int code)
{
    return code >= 1 && code <= 12 ? Letters[code] : ' ';
}

int PieceFromLetter(char letter)
{
    for (int code = 1; code <= 12; ++code)
        if (Letters[code] == letter) return code;
    return 0;
}

int MoveTextTo(int move, char* out)
{
    if (move == NoMove) {
        out[0] = 'n';
        out[1] = 'm';
        out[2] = 0;
        return 2;
    }
    out[0] = FileLetter(MoveFromFile(move));
    out[1] = RankDigit(MoveFromRank(move));
    out[2] = FileLetter(MoveToFile(move));
    out[3] = RankDigit(MoveToRank(move));
    int length = 4;
    // Promotion codes 3..10 of either colour: the suffix is lower case for both.
    switch (MovePromotion(move)) {
    case 3:
    case 4:
        out[length++] = 'n';
        break;
    case 5:
    case 6:
        out[length++] = 'b';
        break;
    case 7:
    case 8:
        out[length++] = 'r';
        break;
    case 9:
    case 10:
        out[length++] = 'q';
        break;
    default:
        break;
    }
    out[length] = 0;
    return length;
}

String MoveText(int move)
{
    char text[8];
    MoveTextTo(move, text);
    return String(text);
}
