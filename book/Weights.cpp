// Weights, levels, likeliness and inclusion of moves.
//
// The weight rule is one formula over 32-bit counters and options, but its intermediate
// products do not fit 32 bits on big books (a PGN part of 12 million with the engine's
// factor of 200 is 2.4 billion before it is divided by 100). So the whole formula is computed
// in 64 bits and clamped to the 32-bit result range once, at the end. With options in the
// ranges the options dialog accepts no step comes near the 64-bit limits; options from a
// tampered file might, and there each step saturates at those limits, which keeps the sign
// and leaves the final clamp with the same answer.
#include "book/MoveTree.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

std::int32_t Sat(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Add(std::int32_t a, std::int32_t b)
{
    return Sat(static_cast<std::int64_t>(a) + b);
}

// 64-bit steps of the weight formula, saturating at the 64-bit limits.
std::int64_t Mul64(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? Min64 : Max64;
}

std::int64_t Add64(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return a < 0 ? Min64 : Max64;
}

// Truncating division; the caller guarantees b != 0.
std::int64_t Div64(std::int64_t a, std::int64_t b)
{
    return a == Min64 && b == -1 ? Max64 : a / b;
}
}  // namespace

std::int32_t MoveTree::Weight(int node, bool white) const
{
    const MoveNode& n = Node(node);
    const BookOptions& o = options;

    const bool pgnValid = n.Games() >= o.pgnMinGames;
    std::int64_t pgn = 0;
    if (pgnValid) {
        const std::int32_t won = white ? n.whiteWins : n.blackWins;
        const std::int32_t lost = white ? n.blackWins : n.whiteWins;
        pgn = Add64(Add64(Mul64(won, o.pgnWin), Mul64(n.draws, o.pgnDraw)), Mul64(lost, o.pgnLoss));
    }

    const std::int32_t wins = white ? n.engineWinsAsWhite : n.engineWinsAsBlack;
    const std::int32_t draws = white ? n.engineDrawsAsWhite : n.engineDrawsAsBlack;
    const std::int32_t losses = white ? n.engineLossesAsWhite : n.engineLossesAsBlack;
    const std::int64_t g = static_cast<std::int64_t>(wins) + draws + losses;
    const std::int64_t e = Add64(Add64(Mul64(wins, o.engineWin), Mul64(draws, o.engineDraw)),
                                 Mul64(losses, o.engineLoss));
    // Without a single engine game there is no average to scale by (and nothing to divide
    // by, should the minimum be 0 or less); the outcome equals treating e ÷ g as 0.
    const bool engineValid = g >= o.engineMinGames && g != 0;

    std::int64_t w = 0;
    if (pgnValid && engineValid)
        w = Div64(Mul64(pgn, Add64(Div64(Mul64(o.relevance, e), g), 100)), 100);
    else if (pgnValid)
        w = pgn;
    else if (engineValid)
        w = e;

    w = Add64(w, n.manualWeight);
    return w < 0 ? 0 : Sat(w);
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
