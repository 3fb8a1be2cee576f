#include "book/MoveNode.h"

#include <initializer_list>

#include "chess/Move.h"

String MoveNode::MoveText() const { return ::MoveText(move); }

static_assert(sizeof(MoveNode) == 64, "MoveNode grew: the tree's memory per node is budgeted");

bool MoveNode::Saturated() const
{
    for (std::int32_t counter :
         {whiteWins, draws, blackWins, engineWinsAsWhite, engineWinsAsBlack, engineDrawsAsWhite,
          engineDrawsAsBlack, engineLossesAsWhite, engineLossesAsBlack})
        if (counter == CounterMax) return true;
    return false;
}
