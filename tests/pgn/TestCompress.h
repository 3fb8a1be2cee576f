#pragma once

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>

// The same text compressed by each library, as a downloaded database would come.
inline std::string Gzip(const std::string& text)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Bzip2(const std::string& text)
{
    std::string out(text.size() + text.size() / 100 + 700, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), 9, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

inline std::string Xz(const std::string& text)
{
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t pos = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

// xz in blocks of blockSize bytes of text, each with its sizes in its header, as
// multi-threaded xz writes a file (one block only when the text fits in one).
inline std::string XzBlocks(const std::string& text, std::uint64_t blockSize)
{
    lzma_mt mt{};
    mt.threads = 2;
    mt.block_size = blockSize;
    mt.preset = 6;
    mt.check = LZMA_CHECK_CRC64;
    lzma_stream z = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_stream_encoder_mt(&z, &mt), LZMA_OK);
    std::string out(lzma_stream_buffer_bound(text.size()) + (text.size() / blockSize + 1) * 64,
                    '\0');
    z.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
    z.avail_in = text.size();
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    z.avail_out = out.size();
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK) rc = lzma_code(&z, LZMA_FINISH);
    EXPECT_EQ(rc, LZMA_STREAM_END);
    out.resize(z.total_out);
    lzma_end(&z);
    return out;
}

inline std::string Zstd(const std::string& text)
{
    std::string out(ZSTD_compressBound(text.size()), '\0');
    std::size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}
