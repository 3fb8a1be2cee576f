// libFuzzer target: a Polyglot book (.bin) on arbitrary bytes: read as a file, told apart from
// a compressed book, walked into a tree as import-polyglot does, and written back. Nothing may
// crash, hang or leak; every entry is accounted for, and the tree writes a sorted book.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "book/BookFormat.h"
#include "book/MoveTree.h"
#include "book/Polyglot.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = WriteScratchFile("in.bin", data, size);
    BookFormat format;
    String error;
    Check(DetectBookFormat(file.c_str(), format, error));
    // Only a file that begins with the author's tag of a compressed book can be taken for one
    // (a few files are both: 16 bytes of an empty header and no records are one entry too).
    const bool authorTag = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    if (!authorTag) Check(format == BookFormat::Polyglot);

    MoveTree tree;
    PolyglotImportCounts counts;
    String damage;
    Check(ImportPolyglotFile(tree, file.c_str(), 0, counts, damage, error));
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
