#pragma once

#include "core/String.h"

class TextFile;

// The three texts at the start of a compressed book.
struct QcbHeader {
    String author;
    String name;
    String version;
};

// Reads the header texts of an existing compressed book, as the create-book dialog offers
// them for a chosen file. Records are {int32 tag, int32 length, length bytes}; tag 0 ends the
// header; tags 1, 2 and 3 set author, name and version to the record's bytes up to the first
// zero byte; other tags are skipped. Reading stops at a record that cannot be read whole (the
// end of the file, or a length beyond what is left of the file, which is refused before any
// memory is taken); the texts read until then stay. A file that cannot be opened leaves all
// three texts unchanged (and is reported on stderr).
// Returns true when the header was read up to its end tag; false when the file could not be
// opened or the header ended early.
bool ReadQcbHeader(const String& fileName, QcbHeader& header);
// The same; when false, error says why: "Cannot open the compressed book NAME: REASON" or
// "NAME: the header of the compressed book ends early".
bool ReadQcbHeader(const String& fileName, QcbHeader& header, String& error);

// The same on a file opened for binary reading and standing at its start. consumed receives
// the number of bytes read, so the caller knows where the records begin.
bool ReadQcbHeader(TextFile& file, QcbHeader& header, long& consumed);
