// libFuzzer target: a Polyglot book (.bin) on arbitrary bytes: read as a file, told apart from
// a compressed book, walked into a tree as import-polyglot does, and written back. Nothing may
// crash, hang or leak; every entry is accounted for, and the tree writes a sorted book.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "book/BookFormat.h"
#include "book/MoveTree.h"
#include "book/Polyglot.h"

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
                 "/polyglotfuzz." + std::to_string(::getpid()) + ".bin";
        std::atexit(RemoveFile);
    }
    return g_file;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good());
    }
    BookFormat format;
    String error;
    Check(DetectBookFormat(File().c_str(), format, error));
    // Only a file that begins with the author's tag of a compressed book can be taken for one
    // (a few files are both: 16 bytes of an empty header and no records are one entry too).
    const bool authorTag = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    if (!authorTag) Check(format == BookFormat::Polyglot);

    MoveTree tree;
    PolyglotImportCounts counts;
    String damage;
    Check(ImportPolyglotFile(tree, File().c_str(), 0, counts, damage, error));
    Check(counts.added + counts.present + counts.illegal + counts.unreached ==
          size / PolyglotEntryBytes);
    Check(static_cast<std::size_t>(tree.NodeCount()) == 1 + counts.added);
    PolyglotFile book;
    DecodePolyglot(data, size, book);
    Check(damage.IsEmpty() == (book.extraBytes == 0 && book.firstUnsorted == -1));

    // The tree's moves have no games: only book weights write them.
    for (PolyglotWeights weights : {PolyglotWeights::Book, PolyglotWeights::Polyglot}) {
        PolyglotOptions options;
        options.weights = weights;
        const std::vector<PolyglotEntry> entries = PolyglotEntries(tree, options);
        Check(std::is_sorted(entries.begin(), entries.end(),
                             [](const PolyglotEntry& a, const PolyglotEntry& b) {
                                 return a.key < b.key;
                             }));
        Check(entries.size() <= counts.added);
        if (weights == PolyglotWeights::Polyglot) Check(entries.empty());
    }
    return 0;
}
