#include "pgn/PGNInput.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

PGNInput::~PGNInput() = default;

namespace {

constexpr int RawBlock = 1 << 16;

bool EndsWith(const char* name, const char* ending)
{
    std::size_t n = std::strlen(name);
    std::size_t e = std::strlen(ending);
    return n >= e && std::memcmp(name + n - e, ending, e) == 0;
}

// The file underneath every kind: a descriptor read in large blocks.
class RawFile {
public:
    explicit RawFile(int fd) : m_fd(fd) {}
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile() { ::close(m_fd); }

    // Returns the number of bytes read, 0 at the end, -1 on a read error.
    int Read(char* out, int size)
    {
        for (;;) {
            ssize_t n = ::read(m_fd, out, static_cast<std::size_t>(size));
            if (n >= 0) return static_cast<int>(n);
            if (errno != EINTR) return -1;
        }
    }

private:
    int m_fd;
};

class PlainInput : public PGNInput {
public:
    PlainInput(int fd, const String& name) : m_file(fd), m_name(name) {}
    int Read(char* out, int size) override
    {
        if (m_damaged) return 0;
        int n = m_file.Read(out, size);
        if (n < 0) {
            std::fprintf(stderr, "Failed to read file: %s: %s\n", m_name.c_str(),
                         std::strerror(errno));
            m_damaged = true;
            return 0;
        }
        m_rawBytes += n;
        return n;
    }

private:
    RawFile m_file;
    String m_name;
};

// Shared part of the decoders: a block of compressed bytes and the end/damage bookkeeping.
class CompressedInput : public PGNInput {
public:
    CompressedInput(int fd, const String& name) : m_file(fd), m_name(name), m_in(RawBlock) {}

protected:
    // Refills the compressed block when it is used up. Returns false at the end of the file
    // (m_atEnd) or after a read error (then damaged).
    bool Refill()
    {
        if (m_inPos < m_inCount) return true;
        if (m_atEnd) return false;
        int n = m_file.Read(m_in.data(), RawBlock);
        if (n < 0) {
            Damage("read error");
            return false;
        }
        m_inPos = 0;
        m_inCount = n;
        m_rawBytes += n;
        if (n == 0) m_atEnd = true;
        return n > 0;
    }
    void Damage(const char* what)
    {
        if (!m_damaged)
            std::fprintf(stderr, "Damaged compressed file: %s: %s\n", m_name.c_str(), what);
        m_damaged = true;
    }

    RawFile m_file;
    String m_name;
    std::vector<char> m_in;
    int m_inPos = 0;
    int m_inCount = 0;
    bool m_atEnd = false;
    bool m_finished = false; // the decoder delivered its last byte
};

// gzip (also several members in a row, as concatenated .gz files are).
class GzipInput : public CompressedInput {
public:
    GzipInput(int fd, const String& name) : CompressedInput(fd, name)
    {
        std::memset(&m_z, 0, sizeof m_z);
        m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK;
        if (!m_ok) Damage("decoder could not be set up");
    }
    ~GzipInput() override
    {
        if (m_ok) inflateEnd(&m_z);
    }
    int Read(char* out, int size) override
    {
        if (!m_ok || m_damaged || m_finished) return 0;
        m_z.next_out = reinterpret_cast<Bytef*>(out);
        m_z.avail_out = static_cast<uInt>(size);
        while (m_z.avail_out == static_cast<uInt>(size)) {
            if (!Refill()) {
                if (!m_damaged && m_inMember) Damage("unexpected end of data");
                m_finished = true;
                break;
            }
            m_z.next_in = reinterpret_cast<Bytef*>(m_in.data() + m_inPos);
            m_z.avail_in = static_cast<uInt>(m_inCount - m_inPos);
            m_inMember = true;
            int rc = inflate(&m_z, Z_NO_FLUSH);
            m_inPos = m_inCount - static_cast<int>(m_z.avail_in);
            if (rc == Z_STREAM_END) {
                m_inMember = false;
                if (inflateReset(&m_z) != Z_OK) {
                    Damage("decoder reset failed");
                    break;
                }
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                Damage(m_z.msg ? m_z.msg : "bad data");
                break;
            }
        }
        return size - static_cast<int>(m_z.avail_out);
    }

private:
    z_stream m_z;
    bool m_ok = false;
    bool m_inMember = false;
};

class Bzip2Input : public CompressedInput {
public:
    Bzip2Input(int fd, const String& name) : CompressedInput(fd, name) { Init(); }
    ~Bzip2Input() override
    {
        if (m_ok) BZ2_bzDecompressEnd(&m_bz);
    }
    int Read(char* out, int size) override
    {
        if (!m_ok || m_damaged || m_finished) return 0;
        m_bz.next_out = out;
        m_bz.avail_out = static_cast<unsigned>(size);
        while (m_bz.avail_out == static_cast<unsigned>(size)) {
            if (!Refill()) {
                if (!m_damaged && m_inStream) Damage("unexpected end of data");
                m_finished = true;
                break;
            }
            m_bz.next_in = m_in.data() + m_inPos;
            m_bz.avail_in = static_cast<unsigned>(m_inCount - m_inPos);
            m_inStream = true;
            int rc = BZ2_bzDecompress(&m_bz);
            m_inPos = m_inCount - static_cast<int>(m_bz.avail_in);
            if (rc == BZ_STREAM_END) {
                // Several streams in a row (pbzip2, cat a.bz2 b.bz2): start a new one.
                m_inStream = false;
                char* nextOut = m_bz.next_out;
                unsigned availOut = m_bz.avail_out;
                BZ2_bzDecompressEnd(&m_bz);
                Init();
                if (!m_ok) return size - static_cast<int>(availOut);
                m_bz.next_out = nextOut;
                m_bz.avail_out = availOut;
            } else if (rc != BZ_OK) {
                Damage("bad data");
                break;
            }
        }
        return size - static_cast<int>(m_bz.avail_out);
    }

private:
    void Init()
    {
        std::memset(&m_bz, 0, sizeof m_bz);
        m_ok = BZ2_bzDecompressInit(&m_bz, 0, 0) == BZ_OK;
        if (!m_ok) Damage("decoder could not be set up");
    }
    bz_stream m_bz;
    bool m_ok = false;
    bool m_inStream = false;
};

class XzInput : public CompressedInput {
public:
    XzInput(int fd, const String& name) : CompressedInput(fd, name)
    {
        m_ok = lzma_stream_decoder(&m_lz, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
        if (!m_ok) Damage("decoder could not be set up");
    }
    ~XzInput() override { lzma_end(&m_lz); }
    int Read(char* out, int size) override
    {
        if (!m_ok || m_damaged || m_finished) return 0;
        m_lz.next_out = reinterpret_cast<std::uint8_t*>(out);
        m_lz.avail_out = static_cast<std::size_t>(size);
        while (m_lz.avail_out == static_cast<std::size_t>(size)) {
            lzma_action action = LZMA_RUN;
            if (!Refill()) {
                if (m_damaged) break;
                action = LZMA_FINISH;
            }
            m_lz.next_in = reinterpret_cast<const std::uint8_t*>(m_in.data() + m_inPos);
            m_lz.avail_in = static_cast<std::size_t>(m_inCount - m_inPos);
            lzma_ret rc = lzma_code(&m_lz, action);
            m_inPos = m_inCount - static_cast<int>(m_lz.avail_in);
            if (rc == LZMA_STREAM_END) {
                m_finished = true;
                break;
            }
            if (rc != LZMA_OK) {
                Damage(rc == LZMA_BUF_ERROR ? "unexpected end of data" : "bad data");
                break;
            }
        }
        return size - static_cast<int>(m_lz.avail_out);
    }

private:
    lzma_stream m_lz = LZMA_STREAM_INIT;
    bool m_ok = false;
};

class ZstdInput : public CompressedInput {
public:
    ZstdInput(int fd, const String& name) : CompressedInput(fd, name), m_z(ZSTD_createDStream())
    {
        if (!m_z) Damage("decoder could not be set up");
    }
    ~ZstdInput() override { ZSTD_freeDStream(m_z); }
    int Read(char* out, int size) override
    {
        if (!m_z || m_damaged || m_finished) return 0;
        ZSTD_outBuffer output = {out, static_cast<std::size_t>(size), 0};
        while (output.pos == 0) {
            if (!Refill()) {
                if (!m_damaged && m_inFrame) Damage("unexpected end of data");
                m_finished = true;
                break;
            }
            ZSTD_inBuffer input = {m_in.data() + m_inPos,
                                   static_cast<std::size_t>(m_inCount - m_inPos), 0};
            std::size_t rc = ZSTD_decompressStream(m_z, &output, &input);
            m_inPos += static_cast<int>(input.pos);
            if (ZSTD_isError(rc)) {
                Damage(ZSTD_getErrorName(rc));
                break;
            }
            m_inFrame = rc != 0; // 0: a frame has just been completed
        }
        return static_cast<int>(output.pos);
    }

private:
    ZSTD_DStream* m_z;
    bool m_inFrame = false;
};

class MemoryInput : public PGNInput {
public:
    MemoryInput(const char* data, std::size_t size) : m_data(data), m_size(size) {}
    int Read(char* out, int size) override
    {
        std::size_t n = m_size - m_pos;
        if (n > static_cast<std::size_t>(size)) n = static_cast<std::size_t>(size);
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        m_rawBytes += static_cast<std::int64_t>(n);
        return static_cast<int>(n);
    }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

std::unique_ptr<PGNInput> OpenPGNInput(const String& name)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Failed to open file: %s: %s\n", name.c_str(), std::strerror(errno));
        return nullptr;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
#endif
    if (EndsWith(name, ".gz")) return std::make_unique<GzipInput>(fd, name);
    if (EndsWith(name, ".bz2")) return std::make_unique<Bzip2Input>(fd, name);
    if (EndsWith(name, ".xz")) return std::make_unique<XzInput>(fd, name);
    if (EndsWith(name, ".zst")) return std::make_unique<ZstdInput>(fd, name);
    return std::make_unique<PlainInput>(fd, name);
}

std::unique_ptr<PGNInput> MemoryPGNInput(const char* data, std::size_t size)
{
    return std::make_unique<MemoryInput>(data, size);
}
