#include "pgn/PGNReader.h"

#include <cstdint>
#include <string>

String NormaliseName(const String& name)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(name.Length()) + 8);
    for (const char* p = name.c_str(); *p; ++p) {
        // A tag string escapes a double quote or a backslash with a backslash: the escape's
        // backslash goes, the character after it is treated as any other.
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
        switch (*p) {
        case ',':
            out += ", ";
            break;
        case ' ':
        case '"':
        case '.':
            break;
        default:
            out += *p;
            break;
        }
    }
    return String(out.c_str());
}

namespace {
// Small letter of a capital letter's code point in the blocks FoldCase covers; the code
// point itself when it is no such capital.
std::uint32_t SmallLetter(std::uint32_t c)
{
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20; // Latin-1, not the sign ×
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs a capital with the small letter after it; the pairs start on
        // even code points, except in 0x139..0x148 and 0x179..0x17E. İ, ı, ĸ, ŉ and ſ have no
        // pair here.
        if (c == 0x178) return 0xFF; // Ÿ
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool unpaired = c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F;
        if (!unpaired && (c % 2 == 1) == oddCapitals) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20; // Greek
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;               // Cyrillic Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;               // Cyrillic А..Я
    return c;
}
} // namespace

std::string FoldCase(const char* name)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const unsigned char b = *p;
        if (b >= 'A' && b <= 'Z') {
            out += static_cast<char>(b - 'A' + 'a');
            continue;
        }
        // Every letter folded lies below U+0800: a lead byte 0xC2..0xDF and one continuation.
        if (b >= 0xC2 && b <= 0xDF && (p[1] & 0xC0) == 0x80) {
            const std::uint32_t c = static_cast<std::uint32_t>(b & 0x1F) << 6 | (p[1] & 0x3F);
            const std::uint32_t small = SmallLetter(c);
            out += static_cast<char>(0xC0 | (small >> 6));
            out += static_cast<char>(0x80 | (small & 0x3F));
            ++p;
            continue;
        }
        out += static_cast<char>(b);
    }
    return out;
}

bool PGNReader::AcceptGame(int)
{
    white = NormaliseName(white);
    black = NormaliseName(black);
    AddName(white);
    AddName(black);
    return false;
}

void PGNReader::AddName(const String& name)
{
    if (m_seen.insert(FoldCase(name.c_str())).second) list.push_back(name);
}
