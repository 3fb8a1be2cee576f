#include "book/MoveNode.h"

#include "chess/Move.h"

String MoveNode::MoveText() const { return ::MoveText(move); }

static_assert(sizeof(MoveNode) == 64, "MoveNode grew: the tree's memory per node is budgeted");
