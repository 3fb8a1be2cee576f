#include "book/HandMoves.h"

#include "chess/Move.h"
#include "chess/SanText.h"

int AddHandMove(MoveTree& tree, const Position& position, int move, std::int32_t weight,
                bool& added)
{
    added = false;
    const int at = tree.FindNode(position);
    if (at == -1) return -1;
    int node = tree.FindChild(at, move);
    if (node == -1) {
        node = tree.AddMove(move, position);
        if (node == -1) return -1;
        tree.Node(node).manualWeight = weight;
        added = true;
    }
    return node;
}

bool AddSanLine(MoveTree& tree, const std::vector<std::string>& sans, std::int32_t weight,
                String& error, const HandMoveStep& onMove)
{
    std::vector<int> moves;
    Position position;
    position.SetStart();
    for (const std::string& san : sans) {
        if (!san.empty() && san.back() == '.') continue; // "1." and the like
        int move = 0;
        if (!ReadSanMove(position, san, move, error)) return false;
        moves.push_back(move);
        position.DoMove(move);
    }

    position.SetStart();
    SearchPath path{1, 0};
    for (int move : moves) {
        bool added = false;
        const int node = AddHandMove(tree, position, move, weight, added);
        if (node == -1) {
            error = String("the position before ") + MoveText(move) + " is not in the book";
            return false;
        }
        path.push_back(node);
        ++path[0];
        if (onMove) onMove(path, move, added);
        position.DoMove(move);
    }
    return true;
}
