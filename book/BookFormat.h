#pragma once

#include "core/String.h"

class TextFile;

// The two formats of the books the tool writes for engines.
enum class BookFormat {
    Qcb,       // the compressed book of the Quarn engine
    Polyglot,  // a Polyglot .bin
};

// Tells a file's format by its content: a compressed book is a header that reads to its end
// tag, a record count and exactly that many records; a Polyglot book is a whole number of
// 16-byte entries (an empty file too). A file that is neither is taken for what it is
// closer to (a compressed book when it begins with the author's tag, else a Polyglot book),
// so that its reader can say what is wrong with it. Returns false with error set when the
// file cannot be opened.
[[nodiscard]] bool DetectBookFormat(const String& fileName, BookFormat& format, String& error);

// Opens an engine book of either format for reading. Returns false with error set to
// "cannot open NAME: REASON" when it cannot be opened or is no regular file (a FIFO is
// refused rather than waited on).
[[nodiscard]] bool OpenEngineBook(TextFile& file, const String& fileName, String& error);
