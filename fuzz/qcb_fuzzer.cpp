// libFuzzer target: the compressed-book reader on arbitrary bytes, as a whole file (header,
// record count, records) and as a bare record stream. Nothing may crash, hang or leak; a book
// that reads has a tree of entries whose links stay inside it and reach every entry once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "book/QcbReader.h"
#include "core/Endian.h"
#include "fuzz/FuzzSupport.h"

namespace {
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
    const std::string file = WriteScratchFile("in.qcb", data, size);
    QcbBook book;
    String error;
    if (ReadQcb(file.c_str(), book, error))
        CheckTree(book);
    else
        Check(!error.IsEmpty());

    std::vector<std::uint16_t> records(size / 2);
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = GetLE16(data + 2 * i);
    QcbBook decoded;
    if (DecodeQcbRecords(records, decoded, error)) CheckTree(decoded);
    return 0;
}
