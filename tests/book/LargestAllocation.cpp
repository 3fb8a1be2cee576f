#include "tests/book/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
}

void ResetLargestAllocation()
{
    largest = 0;
}
std::size_t LargestAllocation()
{
    return largest;
}

void* operator new(std::size_t size)
{
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {}
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// std::get_temporary_buffer (std::stable_sort) takes its memory through the nothrow form and
// gives it back through the plain delete above: both must come from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {}
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
