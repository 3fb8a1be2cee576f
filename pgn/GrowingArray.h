#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// An array that grows as indices past its end are written; the parser's list of the current
// game's packed moves. Its capacity is always a multiple of growBy, and at least doubles when
// it grows: growing by a fixed step alone would copy the whole array every step elements, so
// reading a game would cost the square of its length. Elements beyond size are unspecified.
template <typename T> class GrowingArray {
public:
    // capacity is the smallest multiple of step that holds initialSize elements.
    GrowingArray(std::int32_t initialSize, std::int32_t step)
        : size(initialSize), capacity(RoundUp(initialSize, step)),
          data(new T[static_cast<std::size_t>(capacity)]()), growBy(step)
    {
    }
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    virtual ~GrowingArray() = default;

    // Stores value at index (>= 0), growing the array when index is at or past size.
    void SetAt(std::int32_t index, T value)
    {
        if (index >= size) {
            size = index + 1;
            if (size > capacity) Grow(size);
        }
        data[static_cast<std::size_t>(index)] = value;
    }
    // Precondition: 0 <= index < size.
    T At(std::int32_t index) const { return data[static_cast<std::size_t>(index)]; }

    std::int32_t size;
    std::int32_t capacity;
    std::unique_ptr<T[]> data;
    std::int32_t growBy;
    std::int32_t reallocations = 0; // times the array grew, for measuring

private:
    static std::int32_t RoundUp(std::int32_t n, std::int32_t step)
    {
        if (step < 1) step = 1;
        std::int32_t r = (n + step - 1) / step * step;
        return r < step ? step : r;
    }
    void Grow(std::int32_t needed)
    {
        // Doubling stops short of the 32-bit limit; beyond it the array grows as needed.
        const std::int32_t doubled = capacity < (1 << 29) ? 2 * capacity : needed;
        std::int32_t newCapacity = RoundUp(needed > doubled ? needed : doubled, growBy);
        ++reallocations;
        std::unique_ptr<T[]> grown(new T[static_cast<std::size_t>(newCapacity)]());
        std::memcpy(grown.get(), data.get(), static_cast<std::size_t>(capacity) * sizeof(T));
        data = std::move(grown);
        capacity = newCapacity;
    }
};
