// libFuzzer target: the compressed-book reader on arbitrary bytes, as a whole file (header,
// record count, records) and as a bare record stream. Nothing may crash, hang or leak; a book
// that reads has a tree of entries whose links stay inside it and reach every entry once.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "book/QcbReader.h"
#include "core/Endian.h"

namespace {
void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

std::string g_file;

void RemoveFile() { std::remove(g_file.c_str()); }

const std::string& File()
{
    if (g_file.empty()) {
        g_file = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                 "/qcbfuzz." + std::to_string(::getpid()) + ".qcb";
        std::atexit(RemoveFile);
    }
    return g_file;
}

// Every entry is reached exactly once from entry 0 through the reply and sibling links.
void CheckTree(const QcbBook& book)
{
    const auto count = static_cast<int>(book.entries.size());
    if (count == 0) return;
    std::vector<char> seen(book.entries.size(), 0);
    std::vector<int> stack{0};
    int reached = 0;
    while (!stack.empty()) {
        int entry = stack.back();
        stack.pop_back();
        for (; entry != -1; entry = book.entries[static_cast<std::size_t>(entry)].nextSibling) {
            Check(entry >= 0 && entry < count && !seen[static_cast<std::size_t>(entry)]);
            seen[static_cast<std::size_t>(entry)] = 1;
            ++reached;
            const int reply = book.entries[static_cast<std::size_t>(entry)].firstReply;
            if (reply != -1) stack.push_back(reply);
        }
    }
    Check(reached == count);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good());
    }
    QcbBook book;
    String error;
    if (ReadQcb(File().c_str(), book, error))
        CheckTree(book);
    else
        Check(!error.IsEmpty());

    std::vector<std::uint16_t> records(size / 2);
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = GetLE16(data + 2 * i);
    QcbBook decoded;
    if (DecodeQcbRecords(records, decoded, error)) CheckTree(decoded);
    return 0;
}
