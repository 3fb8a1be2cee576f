#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "book/BlockSupply.h"

// A growable array kept in fixed blocks of BlockSize elements, for the tree's per-node
// arrays. Growing adds one block and never moves the elements already stored, so a large
// array is never held twice while it grows (a std::vector holds old and new storage together
// at every reallocation). Element i is block i >> Shift, slot i & Mask: one extra load beside
// a plain array.
//
// Every block but the last holds BlockSize elements. While the array is small, a new last
// block starts smaller (MinLastBlock, or the next power of two from a sixteenth of the
// array) and doubles up to BlockSize as it fills, copying at most one block, so that a small
// array keeps little spare room too. Once the array holds sixteen blocks, new blocks are
// full-size from the start: no copying, and no trail of freed small blocks in the heap.
//
// A new block is allocated and not written: its memory is first touched by whoever writes its
// elements, so that several threads can fill a large array (and take its page faults) at
// once. Every element below size() has been written by PushBack, Resize, Assign or, after
// ResizeUnwritten, by the caller. The elements are plain data (trivially copyable and
// destructible): a block is raw storage for them.
//
// A supply (SetSupply) hands the array full-size blocks whose pages another thread has
// already written, while it is set; the contents are the same either way.
//
// ShiftBits sets the block size, 2^ShiftBits elements: arrays that are read at random all the
// time take large blocks, so that their table of blocks stays small enough for the fastest
// cache.
template <typename T, std::size_t ShiftBits = 12> class BlockArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a block holds plain data");

public:
    static constexpr std::size_t Shift = ShiftBits;
    static constexpr std::size_t BlockSize = std::size_t{1} << Shift;
    static constexpr std::size_t Mask = BlockSize - 1;
    static constexpr std::size_t MinLastBlock = 256;

    BlockArray() = default;
    BlockArray(const BlockArray& other) { CopyFrom(other); }
    BlockArray& operator=(const BlockArray& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    BlockArray(BlockArray&& other) noexcept { Swap(other); }
    BlockArray& operator=(BlockArray&& other) noexcept
    {
        BlockArray(std::move(other)).Swap(*this);
        return *this;
    }

    T& operator[](std::size_t i) { return m_blocks[i >> Shift][i & Mask]; }
    const T& operator[](std::size_t i) const { return m_blocks[i >> Shift][i & Mask]; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void PushBack(const T& value)
    {
        if (m_size == Capacity()) Grow();
        (*this)[m_size++] = value;
    }

    // New elements (from size() to n) get fill; blocks beyond n are given back.
    void Resize(std::size_t n, const T& fill)
    {
        while (Capacity() < n) Grow();
        for (std::size_t i = m_size; i < n; ++i) (*this)[i] = fill;
        m_size = n;
        FreeUnused();
    }

    // n elements, of which those from size() on are not written here: the caller writes each
    // of them before it is read (distinct elements may be written by several threads at once).
    void ResizeUnwritten(std::size_t n)
    {
        while (Capacity() < n) Grow();
        m_size = n;
        FreeUnused();
    }

    // n elements, all equal to fill.
    void Assign(std::size_t n, const T& fill)
    {
        m_size = 0;
        FreeUnused();
        Resize(n, fill);
    }

    // Empty, with every block given back.
    void Clear()
    {
        std::vector<Storage>().swap(m_blocks);
        m_size = 0;
        m_lastCapacity = 0;
    }

    // Takes new full-size blocks from supply (nullptr: none) when it has one ready, until
    // set otherwise; supply must outlive that. A supply of other blocks is not used. The
    // supply belongs to this array, not to its contents: copies, moves and Swap leave it.
    void SetSupply(BlockSupply* supply)
    {
        const bool fits = supply && supply->BlockBytes() == BlockSize * sizeof(T) &&
                          supply->Alignment() == alignof(T);
        m_supply = fits ? supply : nullptr;
    }

    void Swap(BlockArray& other) noexcept
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_size, other.m_size);
        std::swap(m_lastCapacity, other.m_lastCapacity);
    }

    // Bytes allocated: the blocks and the table of block pointers.
    std::size_t Bytes() const
    {
        return Capacity() * sizeof(T) + m_blocks.capacity() * sizeof(Storage);
    }

private:
    struct Free {
        void operator()(T* p) const { ::operator delete (p, std::align_val_t{alignof(T)}); }
    };
    using Storage = std::unique_ptr<T[], Free>;

    // Storage for capacity elements, not written (the elements are implicit-lifetime types).
    static Storage Allocate(std::size_t capacity)
    {
        return Storage(
            static_cast<T*>(::operator new (capacity * sizeof(T), std::align_val_t{alignof(T)})));
    }

    std::size_t Capacity() const
    {
        return m_blocks.empty() ? 0 : ((m_blocks.size() - 1) << Shift) + m_lastCapacity;
    }

    // Room for one more element at least: the last block doubles, or a new one is added.
    void Grow()
    {
        if (!m_blocks.empty() && m_lastCapacity < BlockSize) {
            const std::size_t capacity = std::min(BlockSize, 2 * m_lastCapacity);
            Storage block = Allocate(capacity);
            const std::size_t base = (m_blocks.size() - 1) << Shift;
            const std::size_t used = std::min(m_size - std::min(m_size, base), m_lastCapacity);
            std::copy(m_blocks.back().get(), m_blocks.back().get() + used, block.get());
            m_blocks.back() = std::move(block);
            m_lastCapacity = capacity;
        } else {
            std::size_t capacity = MinLastBlock;
            while (capacity < BlockSize && 16 * capacity < Capacity()) capacity *= 2;
            void* ready = capacity == BlockSize && m_supply ? m_supply->Take() : nullptr;
            Storage block = ready ? Storage(static_cast<T*>(ready)) : Allocate(capacity);
            m_blocks.push_back(std::move(block));
            m_lastCapacity = capacity;
        }
    }

    void FreeUnused()
    {
        const std::size_t needed = (m_size + Mask) >> Shift;
        if (m_blocks.size() > needed) {
            m_blocks.resize(needed);
            m_lastCapacity = needed == 0 ? 0 : BlockSize; // the new last block is a full one
        }
    }

    void CopyFrom(const BlockArray& other)
    {
        // Blocks of exactly other's sizes; this array's own are given back first, so old and
        // new contents are not held together.
        Clear();
        m_blocks.reserve(other.m_blocks.size());
        for (std::size_t b = 0; b < other.m_blocks.size(); ++b) {
            const bool last = b + 1 == other.m_blocks.size();
            const std::size_t capacity = last ? other.m_lastCapacity : BlockSize;
            const std::size_t count = last ? other.m_size - (b << Shift) : BlockSize;
            m_blocks.push_back(Allocate(capacity));
            std::copy(other.m_blocks[b].get(), other.m_blocks[b].get() + count, m_blocks[b].get());
        }
        m_size = other.m_size;
        m_lastCapacity = other.m_lastCapacity;
    }

    std::vector<Storage> m_blocks;
    std::size_t m_size = 0;
    std::size_t m_lastCapacity = 0; // elements the last block holds room for
    BlockSupply* m_supply = nullptr;
};
