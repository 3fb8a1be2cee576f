#include "pgn/PGNInput.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

PGNInput::~PGNInput() = default;

void PGNInput::Fail(const char* kind, const char* what)
{
    if (m_damaged) return;
    m_damaged = true;
    m_failure = String(kind) + ": " + what;
}

namespace {

constexpr int RawBlock = 1 << 16;

// The file underneath every kind: a descriptor read in large blocks. The first bytes, read
// ahead to tell the kind of data, are handed out again before the rest.
class RawFile {
public:
    explicit RawFile(int fd) : m_fd(fd) {}
    // A pipe opened without waiting: its reads wait in poll, looking at cancel in between.
    RawFile(int fd, const std::atomic<bool>* cancel) : m_fd(fd), m_pipe(true), m_cancel(cancel)
    {
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile() { ::close(m_fd); }

    // Reads up to size bytes ahead into head; returns the number read, -1 on a read error
    // (kept, and reported again by the first Read).
    int ReadAhead(unsigned char* head, int size)
    {
        int n = 0;
        while (n < size) {
            const int got = ReadFd(reinterpret_cast<char*>(m_ahead) + n, size - n);
            if (got < 0) {
                m_aheadError = errno;
                break;
            }
            if (got == 0) break;
            n += got;
        }
        m_aheadCount = n;
        std::memcpy(head, m_ahead, static_cast<std::size_t>(n));
        return m_aheadError ? -1 : n;
    }

    // Returns the number of bytes read, 0 at the end, -1 on a read error (errno tells).
    int Read(char* out, int size)
    {
        if (m_aheadPos < m_aheadCount) {
            const int n = std::min(size, m_aheadCount - m_aheadPos);
            std::memcpy(out, m_ahead + m_aheadPos, static_cast<std::size_t>(n));
            m_aheadPos += n;
            return n;
        }
        if (m_aheadError) {
            errno = m_aheadError;
            return -1;
        }
        return ReadFd(out, size);
    }

private:
    int ReadFd(char* out, int size)
    {
        if (m_pipe) return ReadPipe(out, size);
        for (;;) {
            ssize_t n = ::read(m_fd, out, static_cast<std::size_t>(size));
            if (n >= 0) return static_cast<int>(n);
            if (errno != EINTR) return -1;
        }
    }

    // A pipe ends when its writer has gone (poll tells POLLHUP and nothing is left) or when
    // the reader is cancelled. A pipe no writer has opened yet reports nothing, as a blocking
    // open would wait for the writer; a read that finds nothing (EAGAIN) waits again.
    int ReadPipe(char* out, int size)
    {
        // How long one wait lasts before cancel is looked at again.
        constexpr int WaitMilliseconds = 50;
        for (;;) {
            if (m_cancel && m_cancel->load(std::memory_order_acquire)) return 0;
            pollfd ready{m_fd, POLLIN, 0};
            const int events = ::poll(&ready, 1, WaitMilliseconds);
            if (events < 0 && errno != EINTR) return -1;
            if (events <= 0) continue;
            const ssize_t n = ::read(m_fd, out, static_cast<std::size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0 && (ready.revents & POLLHUP)) return 0;
            if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
        }
    }

    int m_fd;
    bool m_pipe = false;
    const std::atomic<bool>* m_cancel = nullptr;
    unsigned char m_ahead[8] = {};
    int m_aheadCount = 0;
    int m_aheadPos = 0;
    int m_aheadError = 0;
};

class PlainInput : public PGNInput {
public:
    explicit PlainInput(std::unique_ptr<RawFile> file) : m_file(std::move(file)) {}
    int Read(char* out, int size) override
    {
        if (m_damaged) return 0;
        int n = m_file->Read(out, size);
        if (n < 0) {
            Fail("Failed to read file", std::strerror(errno));
            return 0;
        }
        m_rawBytes += n;
        return n;
    }

private:
    std::unique_ptr<RawFile> m_file;
};

// Shared part of the decoders: a block of compressed bytes and the end/damage bookkeeping.
class CompressedInput : public PGNInput {
public:
    explicit CompressedInput(std::unique_ptr<RawFile> file)
        : m_file(std::move(file)), m_in(RawBlock)
    {
    }

    void CheckRest() override
    {
        std::vector<char> discard(RawBlock);
        while (Read(discard.data(), RawBlock) > 0) {
        }
    }
    bool ChecksRest() const override { return true; }

protected:
    // Refills the compressed block when it is used up. Returns false at the end of the file
    // (m_atEnd) or after a read error (then damaged).
    bool Refill()
    {
        if (m_inPos < m_inCount) return true;
        if (m_atEnd) return false;
        int n = m_file->Read(m_in.data(), RawBlock);
        if (n < 0) {
            Fail("Failed to read file", std::strerror(errno));
            return false;
        }
        m_inPos = 0;
        m_inCount = n;
        m_rawBytes += n;
        if (n == 0) m_atEnd = true;
        return n > 0;
    }
    void Damage(const char* what) { Fail("Damaged compressed file", what); }

    std::unique_ptr<RawFile> m_file;
    std::vector<char> m_in;
    int m_inPos = 0;
    int m_inCount = 0;
    bool m_atEnd = false;
    bool m_finished = false; // the decoder delivered its last byte
};

// gzip (also several members in a row, as concatenated .gz files are).
class GzipInput : public CompressedInput {
public:
    explicit GzipInput(std::unique_ptr<RawFile> file) : CompressedInput(std::move(file))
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
    explicit Bzip2Input(std::unique_ptr<RawFile> file) : CompressedInput(std::move(file))
    {
        Init();
    }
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
    explicit XzInput(std::unique_ptr<RawFile> file) : CompressedInput(std::move(file))
    {
        m_ok = lzma_stream_decoder(&m_lz, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
        if (!m_ok) Damage("decoder could not be set up");
    }
    ~XzInput() override { lzma_end(&m_lz); }
    void DecodeOnThreads(int threads) override
    {
        if (threads <= 1 || !m_ok || m_lz.total_in != 0 || m_lz.total_out != 0) return;
        // liblzma's threaded decoder: the blocks of a file whose block headers give their
        // sizes are decoded side by side; any other file is decoded as before, on this thread.
        // Without LZMA_FAIL_FAST it hands out everything before a damaged place first, as the
        // plain decoder does. A quarter of the machine's memory is set aside for decoding,
        // shared by as many files as threads; where its threads would need more than that
        // share, it uses one.
        lzma_mt mt{};
        mt.flags = LZMA_CONCATENATED;
        mt.threads = static_cast<std::uint32_t>(threads);
        const std::uint64_t memory = lzma_physmem();
        mt.memlimit_threading = (memory > 0 ? memory / 4 : std::uint64_t{1} << 30) /
                                static_cast<std::uint64_t>(threads);
        mt.memlimit_stop = UINT64_MAX;
        lzma_stream threaded = LZMA_STREAM_INIT;
        if (lzma_stream_decoder_mt(&threaded, &mt) != LZMA_OK) {
            lzma_end(&threaded);
            return; // the plain decoder stays
        }
        lzma_end(&m_lz);
        m_lz = threaded;
    }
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
    explicit ZstdInput(std::unique_ptr<RawFile> file)
        : CompressedInput(std::move(file)), m_z(ZSTD_createDStream())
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

std::unique_ptr<PGNInput> OpenPGNInput(const String& name, String& failure,
                                       const std::atomic<bool>* cancel)
{
    // A blocking open of a pipe waits for its writer, for ever if none comes.
    struct stat st;
    const bool pipe = ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
    if (fd < 0) {
        failure = String("Failed to open file: ") + std::strerror(errno);
        return nullptr;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (!pipe) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
#endif
    auto file = pipe ? std::make_unique<RawFile>(fd, cancel) : std::make_unique<RawFile>(fd);
    unsigned char head[6];
    const int n = file->ReadAhead(head, 6);
    auto starts = [&](std::initializer_list<unsigned char> magic) {
        return n >= static_cast<int>(magic.size()) &&
               std::memcmp(head, magic.begin(), magic.size()) == 0;
    };
    if (starts({0x1F, 0x8B})) return std::make_unique<GzipInput>(std::move(file));
    if (starts({'B', 'Z', 'h'})) return std::make_unique<Bzip2Input>(std::move(file));
    if (starts({0xFD, '7', 'z', 'X', 'Z', 0x00})) return std::make_unique<XzInput>(std::move(file));
    if (starts({0x28, 0xB5, 0x2F, 0xFD})) return std::make_unique<ZstdInput>(std::move(file));
    // A read error while looking ahead comes back from the first read of the plain stream.
    return std::make_unique<PlainInput>(std::move(file));
}

std::unique_ptr<PGNInput> MemoryPGNInput(const char* data, std::size_t size)
{
    return std::make_unique<MemoryInput>(data, size);
}
