#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// An array that grows in steps of growBy elements as indices past its end are written; the
// parser's list of the current game's packed moves. Elements beyond size are unspecified.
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

private:
    static std::int32_t RoundUp(std::int32_t n, std::int32_t step)
    {
        if (step < 1) step = 1;
        std::int32_t r = (n + step - 1) / step * step;
        return r < step ? step : r;
    }
    void Grow(std::int32_t needed)
    {
        std::int32_t newCapacity = RoundUp(needed, growBy);
        std::unique_ptr<T[]> grown(new T[static_cast<std::size_t>(newCapacity)]());
        std::memcpy(grown.get(), data.get(), static_cast<std::size_t>(capacity) * sizeof(T));
        data = std::move(grown);
        capacity = newCapacity;
    }
};
