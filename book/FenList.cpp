#include "book/MoveTree.h"

#include <cerrno>
#include <vector>

#include "core/FileFailure.h"
#include "core/TextFile.h"

namespace {
// Depth-first walk writing the positions that lie exactly depth half-moves below the root and
// were reached by at least minGames games. The lists being walked are held on an explicit
// stack: a book can be deeper than the call stack allows.
class FenWriter {
public:
    FenWriter(const MoveTree& tree, int minGames, TextFile& file)
        : m_tree(tree), m_minGames(minGames), m_file(file)
    {
    }

    void Write(int depth)
    {
        if (depth < 0) return;
        if (depth == 0) {
            if (m_tree.Node(0).Games() >= m_minGames) m_file.WriteLine(m_position.ToFEN());
            return;
        }
        struct Frame {
            int next;       // the next node of the list, -1 when the list is done
            int remaining;  // half-moves still to go below the list's moves
            int made;       // the node whose move leads to the list, -1 for the root
            int oldCastling, oldEpFile;
        };
        std::vector<Frame> stack{{m_tree.FirstChild(0), depth - 1, -1, 0, 0}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == -1) {
                if (top.made != -1)
                    m_position.UndoMove(m_tree.Node(top.made).move, top.oldCastling,
                                        top.oldEpFile);
                stack.pop_back();
                continue;
            }
            const int node = top.next;
            const int remaining = top.remaining;
            top.next = m_tree.NextSibling(node);
            const MoveNode& n = m_tree.Node(node);
            // A move that is not legal in its position has no position, nor anything below it.
            if (n.illegal) continue;
            const int oldCastling = m_position.castling, oldEpFile = m_position.epFile;
            if (remaining > 0) {
                // A transposition node shares its owner's list; the owner's walk writes it.
                if (!n.owner) continue;
                m_position.DoMove(n.move);
                stack.push_back({n.firstChild, remaining - 1, node, oldCastling, oldEpFile});
            } else if (n.Games() >= m_minGames) {
                m_position.DoMove(n.move);
                m_file.WriteLine(m_position.ToFEN());
                m_position.UndoMove(n.move, oldCastling, oldEpFile);
            }
        }
    }

private:
    const MoveTree& m_tree;
    int m_minGames;
    TextFile& m_file;
    Position m_position;  // the start position, moved along the walk
};
}  // namespace

bool MoveTree::GenerateFEN(int depth, int minGames, const String& fileName) const
{
    String error;
    return GenerateFEN(depth, minGames, fileName, error);
}

bool MoveTree::GenerateFEN(int depth, int minGames, const String& fileName, String& error) const
{
    // Written beside the target and renamed over it, so a failed write keeps the old list.
    TextFile file;
    errno = 0;
    if (!file.OpenReplacing(fileName, 0)) {
        error = FileFailure("Cannot write the FEN file ", fileName);
        return false;
    }
    FenWriter writer(*this, minGames, file);
    writer.Write(depth);
    errno = 0;
    if (!file.Commit()) {
        error = FileFailure("Cannot write the FEN file ", fileName);
        return false;
    }
    return true;
}
