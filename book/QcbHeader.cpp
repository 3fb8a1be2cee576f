#include "book/QcbHeader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "book/CompressedBook.h"
#include "core/Endian.h"
#include "core/TextFile.h"

namespace {
bool ReadInt32(TextFile& file, std::int32_t& value, long& consumed)
{
    unsigned char buffer[4];
    if (file.Read(buffer, 1, 4) != 4) return false;
    consumed += 4;
    value = GetLE32(buffer);
    return true;
}
}  // namespace

bool ReadQcbHeader(TextFile& file, QcbHeader& header, long& consumed)
{
    consumed = 0;
    const long size = file.Size();
    if (size < 0) return false;
    for (;;) {
        std::int32_t tag = 0, length = 0;
        if (!ReadInt32(file, tag, consumed)) return false;
        if (tag == QcbEndTag) return true;
        if (!ReadInt32(file, length, consumed)) return false;
        // The length comes from the file: never trust it with an allocation.
        if (length < 0 || length > size - consumed) return false;
        if (tag == QcbAuthorTag || tag == QcbNameTag || tag == QcbVersionTag) {
            std::vector<char> text(static_cast<std::size_t>(length) + 1, 0);
            if (length > 0 && file.Read(text.data(), 1, length) != length) return false;
            consumed += length;
            String value(text.data());  // up to the first zero byte
            if (tag == QcbAuthorTag)
                header.author = value;
            else if (tag == QcbNameTag)
                header.name = value;
            else
                header.version = value;
        } else {
            char skip[512];
            for (std::int32_t left = length; left > 0;) {
                const int chunk = left < 512 ? static_cast<int>(left) : 512;
                if (file.Read(skip, 1, chunk) != chunk) return false;
                consumed += chunk;
                left -= chunk;
            }
        }
    }
}

bool ReadQcbHeader(const String& fileName, QcbHeader& header)
{
    String error;
    return ReadQcbHeader(fileName, header, error);
}

bool ReadQcbHeader(const String& fileName, QcbHeader& header, String& error)
{
    TextFile file;
    String problem; // what is no regular file is refused: a FIFO would make the open wait
    if (!file.OpenRegular(fileName, problem)) {
        std::fprintf(stderr, "Failed to open file: %s\n", problem.c_str());
        error = String("Cannot open the compressed book ") + fileName + ": " + problem;
        return false;
    }
    long consumed = 0;
    if (!ReadQcbHeader(file, header, consumed)) {
        error = fileName + ": the header of the compressed book ends early";
        return false;
    }
    return true;
}
