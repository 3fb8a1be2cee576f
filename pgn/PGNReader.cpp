#include "pgn/PGNReader.h"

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
    // Case is ignored for ASCII letters only, as the list box's comparison does.
    std::string key(name.c_str());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (m_seen.insert(std::move(key)).second) list.push_back(name);
}
