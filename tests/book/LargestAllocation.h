#pragma once

#include <cstddef>

// The book tests replace the global operator new to see the largest single request, so that a
// length read from a damaged file can be shown not to reach the allocator.
void ResetLargestAllocation();
std::size_t LargestAllocation();
