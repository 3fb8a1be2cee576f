// quarnbook merge: books built apart (parts of a game list imported on several machines, say)
// added into one, as MoveTree::Merge adds them.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "core/FileLock.h"
#include "core/String.h"
#include "core/TextFile.h"
#include "tools/Command.h"

namespace {

// Folds the input books into one tree in memory and writes that tree to OUT at the end. SetUpMerge
// binds the arguments to a shared struct, and the callback it returns passes them to RunMerge. The
// first input becomes the tree, and each later one is loaded, merged into it and dropped before
// the next, so order decides whose options stay. A failed lock or load ends the run before
// anything is saved.
struct MergeArguments {
    std::string out;
    std::vector<std::string> inputs;
};

int RunMerge(const MergeArguments& a)
{
    // Locked before the first load and held until return, as OUT may be among the inputs and must
    // not change between reading and saving.
    FileLock lock;
    if (!LockBook("merge", a.out, lock)) return ExitFailed;
    MoveTree tree;
    if (!LoadBook("merge", a.inputs[0], tree)) return ExitFailed;
    {
        // The nodes added to a large book are made ready on a thread of their own.
        MoveTree::BlocksAhead ahead(tree);
        // Starts at 1 because input 0 already is the tree: for A B C, B goes into A, then C into
        // the result. With one input the loop does nothing and OUT gets that book.
        for (std::size_t i = 1; i < a.inputs.size(); ++i) {
            MoveTree other;
            if (!LoadBook("merge", a.inputs[i], other)) return ExitFailed;
            const MoveTree::MergeResult r = tree.Merge(other);
            // Both warnings leave the exit status at ExitDone; the merge goes on.
            if (r.otherOptions)
                std::fprintf(stderr,
                             "quarnbook merge: warning: %s has other book options than %s; the "
                             "merged book keeps those of %s\n",
                             a.inputs[i].c_str(), a.inputs[0].c_str(), a.inputs[0].c_str());
            if (r.leftOut > 0)
                std::fprintf(stderr,
                             "quarnbook merge: warning: %d nodes of %s lie at or below moves "
                             "that are not legal where they stand; they are left out\n",
                             r.leftOut, a.inputs[i].c_str());
        }
    }
    String error;
    if (!tree.Save(a.out.c_str(), error, ReplaceOptions{false, true}))
        return Fail("merge", error.c_str());
    return ExitDone;
}

CommandRun SetUpMerge(CLI::App& command)
{
    // Shared with the returned callback, since the bound fields must outlive this function.
    auto a = std::make_shared<MergeArguments>();
    AddArgument(command, "OUT", a->out, "the book to write");
    AddArguments(command, "IN", a->inputs, "the books to merge, in order", true);
    return [a] { return RunMerge(*a); };
}

const CommandRegistrar mergeCommand{
    CommandGroup::Books,
    "merge",
    "OUT IN...",
    "merge books into one",
    SetUpMerge,
    std::string("Writes OUT: the first book IN with the games of the others added, in order. A\n"
                "move is found by its position, so transpositions meet as in the import; the\n"
                "counters add, a manual weight comes from the first book that has one, and the\n"
                "options are those of the first book (with a warning for a book whose options\n"
                "differ). Books imported from consecutive parts of one game list with the same\n"
                "settings merge into exactly the book the import of the whole list gives. OUT\n"
                "may be one of the inputs; it is written only once all of them have been read.\n"
                "A move of a book that is not legal where it stands is left out with all below\n"
                "it, with a warning.\n\n") +
        BookLockHelp};

} // namespace
