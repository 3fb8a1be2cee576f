#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "core/String.h"
#include "pgn/PGNParser.h"

// The one name normalisation of the import, shared by the player scan and the player filter
// so that a scanned name compares equal to the name the filter tests: a "," becomes ", ", and
// blanks, double quotes (the raw tag value keeps its quotes) and full stops are dropped, and
// so is the backslash that escapes a double quote or a backslash inside a tag string.
String NormaliseName(const String& name);

// The form in which names are compared without regard to case: A-Z become a-z, and so do the
// capital letters of UTF-8 text in the Latin-1 Supplement, Latin Extended-A, Greek and
// Cyrillic blocks. Every other byte, invalid UTF-8 included, stays as it is.
std::string FoldCase(const char* name);

// Collects the player names of all games (the scan of the import dialog). Commits nothing:
// every game read to its end counts as skipped.
class PGNReader : public PGNParser {
public:
    // Adds the normalised White and Black names to list, each name once regardless of case.
    bool AcceptGame(int plies) override;

    // The names found, in the order they were first seen.
    std::vector<String> list;

private:
    void AddName(const String& name);
    std::unordered_set<std::string> m_seen; // FoldCase forms of the names in list
};
