/*
 * Decides a book's format from its leading tag, structure and size, trying the strict
 * compressed-book match first and falling back to size and tag when it fails.
 */
#include "book/BookFormat.h"

#include "book/CompressedBook.h"
#include "book/Polyglot.h"
#include "book/QcbHeader.h"
#include "core/Endian.h"
#include "core/TextFile.h"

bool OpenEngineBook(TextFile& file, const String& fileName, String& error)
{
    String problem;
    if (file.OpenRegular(fileName, problem)) return true;
    error = String("cannot open ") + fileName + ": " + problem;
    return false;
}

bool DetectBookFormat(const String& fileName, BookFormat& format, String& error)
{
    TextFile file;
    if (!OpenEngineBook(file, fileName, error)) return false;
    const long size = file.Size();
    unsigned char first[4] = {0, 0, 0, 0};
    const bool authorTag = size >= 4 && file.ReadAt(first, 4, 0) == 4 &&
                           GetLE32(first) == QcbAuthorTag;
    if (authorTag) {
        QcbHeader header;
        long consumed = 0;
        unsigned char count[4];
        // Records take 2 bytes each after the 4-byte count, so a 100-byte header with 10 records
        // needs exactly 124 bytes; one byte more or less fails the match.
        if (ReadQcbHeader(file, header, consumed) && file.Read(count, 1, 4) == 4 &&
            GetLE32(count) >= 0 && size == consumed + 4 + 2 * static_cast<long>(GetLE32(count))) {
            format = BookFormat::Qcb;
            return true;
        }
    }
    // Size outranks the tag here: a tagged file that failed above is Polyglot at 32 bytes but Qcb
    // at 33.
    const bool entries = size % static_cast<long>(PolyglotEntryBytes) == 0;
    format = entries || !authorTag ? BookFormat::Polyglot : BookFormat::Qcb;
    return true;
}
