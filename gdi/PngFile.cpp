#include "gdi/PngFile.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/TextFile.h"

namespace {

struct File {
    std::FILE* f = nullptr;
    ~File()
    {
        if (f) std::fclose(f);
    }
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
    if (reason) *reason = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's output goes into the replacing write; a failed write is kept by the file and
// reported by its Commit.
void WriteToFile(png_structp png, png_bytep data, std::size_t length)
{
    auto* file = static_cast<TextFile*>(png_get_io_ptr(png));
    while (length > 0) {
        const std::size_t piece = std::min<std::size_t>(length, INT_MAX);
        if (file->Write(data, 1, static_cast<int>(piece)) != static_cast<int>(piece)) return;
        data += piece;
        length -= piece;
    }
}

void FlushNothing(png_structp) {} // Commit flushes and syncs the whole file

// The libpng calls that may jump back on an error live in functions that hold no C++ object
// with a destructor, so the jump skips nothing.
bool WriteRows(TextFile* file, const Bitmap& bitmap, png_bytep* rows, std::string* reason)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, WriteToFile, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()),
                 static_cast<png_uint_32>(bitmap.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadRows(std::FILE* f, std::vector<unsigned char>& data, int& width, int& height,
              std::string* reason)
{
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t stride = png_get_rowbytes(png, info);
    if (width <= 0 || height <= 0 || stride != static_cast<std::size_t>(width) * 3) {
        *reason = "unsupported PNG layout";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    data.resize(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        png_read_row(png, &data[stride * static_cast<std::size_t>(y)], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::string SavePNG(const Bitmap& bitmap, const std::string& path)
{
    if (!bitmap.IsValid()) return "empty picture";
    const int w = bitmap.Width(), h = bitmap.Height();
    std::vector<unsigned char> data(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        unsigned char* out = &data[static_cast<std::size_t>(y) * w * 3];
        rows[static_cast<std::size_t>(y)] = out;
        for (int x = 0; x < w; ++x) {
            const Color c = bitmap.Pixel(x, y);
            out[3 * x] = static_cast<unsigned char>(GetRValue(c));
            out[3 * x + 1] = static_cast<unsigned char>(GetGValue(c));
            out[3 * x + 2] = static_cast<unsigned char>(GetBValue(c));
        }
    }
    // The one replacing writer of the system: links followed, a device or FIFO written into,
    // the file's permissions kept, and an older picture intact when the write fails.
    TextFile file;
    errno = 0;
    if (!file.OpenReplacing(path.c_str(), 1)) {
        const int error = errno;
        return "cannot write " + path + (error != 0 ? ": " + std::string(std::strerror(error)) : "");
    }
    std::string reason;
    if (!WriteRows(&file, bitmap, rows.data(), &reason)) {
        file.Close();
        return "cannot write " + path + ": " + (reason.empty() ? "the PNG encoder failed" : reason);
    }
    errno = 0;
    if (!file.Commit()) {
        const int error = errno;
        return "cannot write " + path + (error != 0 ? ": " + std::string(std::strerror(error)) : "");
    }
    return {};
}

std::string LoadPNG(const std::string& path, Bitmap& bitmap)
{
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) return "cannot open " + path + ": " + std::strerror(errno);
    std::vector<unsigned char> data;
    int w = 0, h = 0;
    std::string reason = "not a PNG file";
    if (!ReadRows(file.f, data, w, h, &reason)) return reason;
    Bitmap loaded;
    if (!loaded.Create(w, h)) return "empty picture";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &data[(static_cast<std::size_t>(y) * w + x) * 3];
            loaded.Row(y)[x] = RGB(p[0], p[1], p[2]);
        }
    bitmap = std::move(loaded);
    return {};
}
