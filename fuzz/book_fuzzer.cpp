// libFuzzer target: a book document from arbitrary bytes, through everything the commands
// do with one: load -> add a line -> save -> load -> export -> read the compressed book back.
// Invariants (a violation traps):
// - a load that fails leaves the tree as it was;
// - a book that loads saves, and the saved file loads again, to the same bytes when saved
//   once more;
// - its compressed book is written, and reads back with the record count written.
// The files live in a scratch folder of this process (on /dev/shm where there is one).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "book/HandMoves.h"
#include "book/MoveTree.h"
#include "book/QcbReader.h"
#include "fuzz/FuzzSupport.h"

namespace {
std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)WriteScratchFile("in.book", data, size);
    MoveTree tree;
    String error;
    if (!tree.Load(ScratchFile("in.book").c_str(), error)) {
        Check(!error.IsEmpty());
        Check(tree.NodeCount() == 1 && tree.Node(0).firstChild == -1);
        return 0;
    }

    // A line as the add command plays it; a book whose positions do not take it refuses it.
    (void)AddSanLine(tree, {"e4", "e5", "Nf3", "Nc6", "Bb5"}, 10, error);

    Check(tree.Save(ScratchFile("saved.book").c_str(), error));
    MoveTree loaded;
    Check(loaded.Load(ScratchFile("saved.book").c_str(), error));
    Check(loaded.NodeCount() == tree.NodeCount());
    Check(loaded.Save(ScratchFile("again.book").c_str(), error));
    Check(ReadAll(ScratchFile("again.book")) == ReadAll(ScratchFile("saved.book")));

    int records = -1;
    Check(loaded.Export(ScratchFile("out.qcb").c_str(), "author", "name", "version", 0, &records));
    QcbBook book;
    Check(ReadQcb(ScratchFile("out.qcb").c_str(), book, error));
    Check(static_cast<int>(book.entries.size()) == records);
    return 0;
}
