#include "book/MoveTree.h"

#include <cerrno>

#include "core/FileFailure.h"
#include "core/TextFile.h"

namespace {
// Depth-first walk writing the positions that lie exactly `remaining` half-moves below the
// visited node and were reached by at least minGames games.
class FenWriter {
public:
    FenWriter(const MoveTree& tree, int minGames, TextFile& file)
        : m_tree(tree), m_minGames(minGames), m_file(file)
    {
    }

    void Visit(int node, int remaining)
    {
        const MoveNode& n = m_tree.Node(node);
        const int oldCastling = m_position.castling, oldEpFile = m_position.epFile;
        if (node != 0) m_position.DoMove(n.move);
        if (remaining > 0) {
            // A transposition node shares its owner's list; the owner's walk writes it.
            if (n.owner)
                for (int child = n.firstChild; child != -1; child = m_tree.NextSibling(child))
                    Visit(child, remaining - 1);
        } else if (remaining == 0 && n.Games() >= m_minGames) {
            m_file.WriteLine(m_position.ToFEN());
        }
        if (node != 0) m_position.UndoMove(n.move, oldCastling, oldEpFile);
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
    writer.Visit(0, depth);
    errno = 0;
    if (!file.Commit()) {
        error = FileFailure("Cannot write the FEN file ", fileName);
        return false;
    }
    return true;
}
