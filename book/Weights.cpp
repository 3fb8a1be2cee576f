// Weights, levels, likeliness and inclusion of moves.
//
// The weight rule is defined on 32-bit signed integers, but counters and options come from
// book files and may be anything. Every step is therefore computed exactly in 64 bits and
// saturated to the 32-bit range: wherever the 32-bit formula does not overflow the result is
// the same, and where it would overflow the result is the nearest representable value instead
// of undefined behaviour (a huge weight stays huge, it does not wrap to a negative one).
#include "book/MoveTree.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
std::int32_t Sat(std::int64_t v)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Mul(std::int32_t a, std::int32_t b)
{
    return Sat(static_cast<std::int64_t>(a) * b);
}

std::int32_t Add(std::int32_t a, std::int32_t b)
{
    return Sat(static_cast<std::int64_t>(a) + b);
}

// Truncating division; the caller guarantees b != 0.
std::int32_t Div(std::int32_t a, std::int32_t b) { return Sat(static_cast<std::int64_t>(a) / b); }
}  // namespace

std::int32_t MoveTree::Weight(int node, bool white) const
{
    const MoveNode& n = Node(node);
    const BookOptions& o = options;

    const bool pgnValid = n.Games() >= o.pgnMinGames;
    std::int32_t pgn = 0;
    if (pgnValid) {
        const std::int32_t won = white ? n.whiteWins : n.blackWins;
        const std::int32_t lost = white ? n.blackWins : n.whiteWins;
        pgn = Add(Add(Mul(won, o.pgnWin), Mul(n.draws, o.pgnDraw)), Mul(lost, o.pgnLoss));
    }

    const std::int32_t wins = white ? n.engineWinsAsWhite : n.engineWinsAsBlack;
    const std::int32_t draws = white ? n.engineDrawsAsWhite : n.engineDrawsAsBlack;
    const std::int32_t losses = white ? n.engineLossesAsWhite : n.engineLossesAsBlack;
    const std::int32_t g = Add(Add(wins, draws), losses);
    const std::int32_t e =
        Add(Add(Mul(wins, o.engineWin), Mul(draws, o.engineDraw)), Mul(losses, o.engineLoss));
    // Without a single engine game there is no average to scale by (and nothing to divide
    // by, should the minimum be 0 or less); the outcome equals treating e ÷ g as 0.
    const bool engineValid = g >= o.engineMinGames && g != 0;

    std::int32_t w = 0;
    if (pgnValid && engineValid)
        w = Div(Mul(pgn, Add(Div(Mul(o.relevance, e), g), 100)), 100);
    else if (pgnValid)
        w = pgn;
    else if (engineValid)
        w = e;

    w = Add(w, n.manualWeight);
    return w < 0 ? 0 : w;
}

std::int32_t MoveTree::SumWeights(int first, bool white) const
{
    std::int32_t sum = 0;
    for (int n = first; n != -1; n = NextSibling(n)) sum = Add(sum, Weight(n, white));
    return sum;
}

std::int32_t MoveTree::MaxWeight(int first, bool white) const
{
    std::int32_t max = 0;
    for (int n = first; n != -1; n = NextSibling(n)) max = std::max(max, Weight(n, white));
    return max;
}

int MoveTree::WeightLevel(int max, int weight) const
{
    if (max == 0) return 0;
    if (static_cast<std::int64_t>(weight) * 100 / max < options.minRelWeight) return 0;
    return Sat(static_cast<std::int64_t>(weight) * 15 / (2 * static_cast<std::int64_t>(max)));
}

int MoveTree::Likeliness(int first, int node, bool white) const
{
    const std::int32_t max = MaxWeight(first, white);
    std::int32_t sum = 0;
    for (int n = first; n != -1; n = NextSibling(n))
        sum = Add(sum, WeightLevel(max, Weight(n, white)));
    if (sum == 0) return 0;
    return Sat(static_cast<std::int64_t>(WeightLevel(max, Weight(node, white))) * 100 / sum);
}

bool MoveTree::IsIncluded(int node, bool white) const
{
    if (Weight(node, white) > 0) return true;
    if (!Node(node).owner) return false;
    // Depth first in list order through owners, as the recursive rule reads, but with an
    // explicit stack: a book can be deeper than the call stack allows.
    struct Cursor {
        int next;
        bool white;
    };
    std::vector<Cursor> stack{{FirstChild(node), !white}};
    while (!stack.empty()) {
        Cursor& top = stack.back();
        if (top.next == -1) {
            stack.pop_back();
            continue;
        }
        const int n = top.next;
        const bool side = top.white;
        top.next = NextSibling(n);
        if (Weight(n, side) > 0) return true;
        if (Node(n).owner && FirstChild(n) != -1) stack.push_back({FirstChild(n), !side});
    }
    return false;
}
