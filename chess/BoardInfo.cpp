#include "chess/BoardInfo.h"

int StdBoardInfo::Apply(IMoveInfo* move)
{
    if (move == nullptr) return 0;
    switch (move->Kind()) {
    case 0:
        if (move->PackedMove() == NoMove) return 0;
        position.DoMove(move->PackedMove());
        return 1;
    case 2:
        position.SetStart();
        return 1;
    default:
        return 0;
    }
}

IBoardInfo* StdBoardInfo::Clone() const
{
    auto* copy = new StdBoardInfo;
    copy->position = position;
    return copy;
}
