#include "core/TextFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void ReportOpenFailure(int error)
{
    std::fprintf(stderr, "Failed to open file: %s\n", std::strerror(error));
}

std::string ModeText(int kind, int mode)
{
    std::string text;
    if (mode == 1) text = "r";
    else if (mode == 2) text = "w";
    else if (mode == 3) text = "r+";
    else if (mode >= 4 && mode <= 7) text = "w+";
    if (kind == 0) text += "t";
    else if (kind == 1) text += "b";
    return text;
}
}  // namespace

TextFile::TextFile() = default;

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const String& name, int kind, int mode)
{
    Close();
    m_name = name;
    std::string modeText = ModeText(kind, mode);
    // The C library reads no text/binary distinction on this platform; "t" is dropped so that
    // an otherwise valid mode is not refused. An empty mode still fails, as it must.
    if (!modeText.empty() && modeText.back() == 't') modeText.pop_back();
    if (modeText.empty() || (modeText[0] != 'r' && modeText[0] != 'w')) {
        ReportOpenFailure(EINVAL);
        return false;
    }
    m_file = std::fopen(name.c_str(), modeText.c_str());
    if (!m_file) {
        ReportOpenFailure(errno);
        return false;
    }
    return true;
}

bool TextFile::OpenReplacing(const String& name, int kind)
{
    (void)kind;  // text and binary streams are the same here
    Close();
    m_name = name;
    std::string pattern = std::string(name.c_str()) + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        ReportOpenFailure(errno);
        return false;
    }
    // mkstemp creates the file for its owner only; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    m_file = fdopen(fd, "w+b");
    if (!m_file) {
        int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        ReportOpenFailure(error);
        return false;
    }
    m_tempName = pattern.c_str();
    return true;
}

bool TextFile::Commit()
{
    if (!m_file) return false;
    bool ok = !m_writeFailed && std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (ok && !m_tempName.IsEmpty()) ok = fsync(fileno(m_file)) == 0;
    int error = errno;
    if (std::fclose(m_file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    m_file = nullptr;
    if (!m_tempName.IsEmpty()) {
        if (ok && std::rename(m_tempName.c_str(), m_name.c_str()) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) ::unlink(m_tempName.c_str());
        m_tempName = "";
    }
    if (!ok) std::fprintf(stderr, "Failed to write file: %s\n", std::strerror(error));
    m_writeFailed = false;
    return ok;
}

void TextFile::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempName.IsEmpty()) {
        ::unlink(m_tempName.c_str());
        m_tempName = "";
    }
    m_writeFailed = false;
}

void TextFile::WriteLine(const String& text)
{
    if (!m_file) return;
    if (std::fputs(text.c_str(), m_file) == EOF || std::fputc('\n', m_file) == EOF)
        m_writeFailed = true;
}

int TextFile::Write(const void* data, int size, int count)
{
    if (!m_file || size <= 0 || count <= 0) return 0;
    std::size_t n = std::fwrite(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_file);
    if (n != static_cast<std::size_t>(count)) m_writeFailed = true;
    return static_cast<int>(n);
}

int TextFile::Read(void* data, int size, int count)
{
    if (!m_file || size <= 0 || count <= 0) return 0;
    return static_cast<int>(
        std::fread(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_file));
}

bool TextFile::AtEnd() const { return !m_file || std::feof(m_file); }

long TextFile::Size() const
{
    if (!m_file) return -1;
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0) return -1;
    return static_cast<long>(info.st_size);
}
