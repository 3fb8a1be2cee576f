#pragma once

#include <cstdint>
#include <cstring>

// Little-endian encoding of the fixed-width fields of our binary files.
inline void PutLE32(unsigned char* out, std::int32_t value)
{
    auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

inline std::int32_t GetLE32(const unsigned char* in)
{
    std::uint32_t v = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                      (static_cast<std::uint32_t>(in[2]) << 16) |
                      (static_cast<std::uint32_t>(in[3]) << 24);
    return static_cast<std::int32_t>(v);
}

inline void PutLE16(unsigned char* out, std::uint16_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

inline std::uint16_t GetLE16(const unsigned char* in)
{
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}
