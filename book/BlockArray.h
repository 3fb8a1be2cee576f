#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// A growable array kept in fixed blocks of BlockSize elements, for the tree's per-node
// arrays. Growing adds one block and never moves the elements already stored, so a large
// array is never held twice while it grows (a std::vector holds old and new storage together
// at every reallocation) and never keeps more than one block of spare room. Element i is
// block i >> Shift, slot i & Mask: one extra load beside a plain array.
//
// Elements of a new block are default-initialised; every element below size() has been
// written by PushBack, Resize or Assign.
template <typename T>
class BlockArray {
public:
    static constexpr std::size_t Shift = 12;
    static constexpr std::size_t BlockSize = std::size_t{1} << Shift;
    static constexpr std::size_t Mask = BlockSize - 1;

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
        if (m_size == m_blocks.size() << Shift) AddBlock();
        (*this)[m_size++] = value;
    }

    // New elements (from size() to n) get fill; blocks beyond n are given back.
    void Resize(std::size_t n, const T& fill)
    {
        while (m_blocks.size() << Shift < n) AddBlock();
        for (std::size_t i = m_size; i < n; ++i) (*this)[i] = fill;
        m_size = n;
        FreeUnused();
    }

    // n elements, all equal to fill.
    void Assign(std::size_t n, const T& fill)
    {
        m_size = 0;
        Resize(n, fill);
    }

    // Empty, with every block given back.
    void Clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(m_blocks);
        m_size = 0;
    }

    void Swap(BlockArray& other) noexcept
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_size, other.m_size);
    }

    // Bytes allocated: the blocks and the table of block pointers.
    std::size_t Bytes() const
    {
        return m_blocks.size() * BlockSize * sizeof(T) +
               m_blocks.capacity() * sizeof(std::unique_ptr<T[]>);
    }

private:
    void AddBlock() { m_blocks.emplace_back(new T[BlockSize]); }

    void FreeUnused()
    {
        const std::size_t needed = (m_size + Mask) >> Shift;
        if (m_blocks.size() > needed) m_blocks.resize(needed);
    }

    void CopyFrom(const BlockArray& other)
    {
        // Blocks already held are reused; the table shrinks or grows to other's block count.
        const std::size_t blocks = (other.m_size + Mask) >> Shift;
        m_size = 0;
        m_blocks.resize(std::min(m_blocks.size(), blocks));
        while (m_blocks.size() < blocks) AddBlock();
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t count = std::min(BlockSize, other.m_size - (b << Shift));
            std::copy(other.m_blocks[b].get(), other.m_blocks[b].get() + count,
                      m_blocks[b].get());
        }
        m_size = other.m_size;
    }

    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::size_t m_size = 0;
};
