// libFuzzer target: arbitrary bytes through the scanner, the parser and the import filter
// (games are added to a tree, so replay and tree building are exercised too). Nothing may
// crash, hang or leak; per-game failures are ordinary results here.

#include <cstddef>
#include <cstdint>

#include "pgn/PGNFilter.h"
#include "pgn/PGNReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    {
        PGNFilter filter;
        filter.settings.minGameDepth = 0;
        filter.settings.loadDepth = 0;
        filter.SetEngineName("Quarn");
        filter.settings.sides = Sides::All;
        filter.scanner.SetMemoryInput(text, size, "fuzz.pgn");
        filter.Parse(); // on this thread: no window, nothing posted
        const MoveNode& root = filter.tree.Node(0);
        if (root.whiteWins + root.draws + root.blackWins > filter.games) __builtin_trap();
    }
    {
        PGNReader reader;
        reader.scanner.SetMemoryInput(text, size, "fuzz.pgn");
        reader.Parse();
    }
    return 0;
}
