#pragma once

#include <cstdint>
#include <limits>

// Counts of games (the results in a book's nodes, the import's games, errors and skipped
// games) stop at the largest value of their 32-bit field instead of wrapping to a negative
// number: a count that has reached CounterMax reads "at least this many". The book file keeps
// the counters in 32-bit fields, so they cannot be widened without breaking stored books.
constexpr std::int32_t CounterMax = std::numeric_limits<std::int32_t>::max();

// counter + 1, or CounterMax when it is there already.
constexpr std::int32_t CountedOnce(std::int32_t counter)
{
    return counter == CounterMax ? counter : counter + 1;
}

// Adds one to counter unless it has reached CounterMax.
constexpr void CountOne(std::int32_t& counter)
{
    counter = CountedOnce(counter);
}

// counter + more, stopping at CounterMax (and, for the negative counts a damaged file may
// hold, at the smallest 32-bit value): how the counts of two books add.
constexpr std::int32_t CountedTogether(std::int32_t counter, std::int32_t more)
{
    const std::int64_t sum = std::int64_t{counter} + more;
    return sum > CounterMax           ? CounterMax
           : sum < -CounterMax - 1 ? -CounterMax - 1
                                   : static_cast<std::int32_t>(sum);
}
