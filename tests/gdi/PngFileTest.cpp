#include "gdi/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path TempPath(const char* name)
{
    return std::filesystem::temp_directory_path() / name;
}

TEST(PngFile, RoundTripKeepsEveryPixel)
{
    Bitmap picture;
    ASSERT_TRUE(picture.Create(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) picture.Row(y)[x] = RGB(x * 50, y * 100, 255 - x * y);
    const std::string path = TempPath("gdi_png_roundtrip.png").string();
    ASSERT_EQ(SavePNG(picture, path), "");
    Bitmap back;
    ASSERT_EQ(LoadPNG(path, back), "");
    ASSERT_EQ(back.Width(), 5);
    ASSERT_EQ(back.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Pixel(x, y), picture.Pixel(x, y));
    std::filesystem::remove(path);
}

TEST(PngFile, FailuresAreReportedAndLoseNothing)
{
    Bitmap picture;
    ASSERT_TRUE(picture.Create(2, 2));
    EXPECT_NE(SavePNG(picture, (TempPath("no_such_dir_for_gdi") / "x.png").string()), "");
    EXPECT_NE(SavePNG(Bitmap{}, TempPath("gdi_png_empty.png").string()), "");

    const std::string junk = TempPath("gdi_png_junk.png").string();
    std::ofstream(junk) << "not a picture";
    Bitmap kept;
    ASSERT_TRUE(kept.Create(1, 1));
    EXPECT_NE(LoadPNG(junk, kept), "");
    EXPECT_EQ(kept.Width(), 1);
    EXPECT_NE(LoadPNG(TempPath("gdi_png_missing.png").string(), kept), "");
    std::filesystem::remove(junk);
}

// The picture is written as every file of the system is replaced: nothing stands at a fixed
// temporary name (a link planted there once led the picture over a book), a link at the
// name stays and its file gets the picture, a FIFO is written into and the file's
// permissions are kept.
TEST(PngFile, SavingKeepsWhatStandsAtTheName)
{
    namespace fs = std::filesystem;
    Bitmap picture;
    ASSERT_TRUE(picture.Create(2, 2));
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto isPicture = [](const std::string& bytes) { return bytes.rfind("\x89PNG\r\n", 0) == 0; };
    int fifoReader = -1;
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path&)> setUp; // returns the name to save to
        std::function<void(const fs::path&)> check;
        long entries; // in the folder afterwards: nothing is left beside the picture
    };
    const Case cases[] = {
        {"a link at the old temporary name leads nowhere",
         [](const fs::path& d) {
             std::ofstream(d / "victim.book") << "the book";
             fs::create_symlink("victim.book", d / "out.png.part");
             return d / "out.png";
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read(d / "victim.book"), "the book");
             EXPECT_TRUE(fs::is_symlink(d / "out.png.part"));
             EXPECT_TRUE(isPicture(read(d / "out.png")));
         },
         3},
        {"a link's file gets the picture, the link stays",
         [](const fs::path& d) {
             std::ofstream(d / "real.png") << "old";
             fs::create_symlink("real.png", d / "out.png");
             return d / "out.png";
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out.png"));
             EXPECT_TRUE(isPicture(read(d / "real.png")));
         },
         2},
        {"the permission bits are kept",
         [](const fs::path& d) {
             std::ofstream(d / "out.png") << "old";
             fs::permissions(d / "out.png", fs::perms(0600));
             return d / "out.png";
         },
         [&](const fs::path& d) {
             EXPECT_EQ(fs::status(d / "out.png").permissions(), fs::perms(0600));
             EXPECT_TRUE(isPicture(read(d / "out.png")));
         },
         1},
        {"a FIFO is written into",
         [&](const fs::path& d) {
             EXPECT_EQ(mkfifo((d / "out.png").c_str(), 0600), 0);
             // Held open for reading and writing: the save need not wait for a reader.
             fifoReader = open((d / "out.png").c_str(), O_RDWR | O_NONBLOCK);
             EXPECT_GE(fifoReader, 0);
             return d / "out.png";
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_fifo(d / "out.png"));
             char bytes[4096];
             const ssize_t got = ::read(fifoReader, bytes, sizeof bytes);
             close(fifoReader);
             EXPECT_TRUE(got > 0 && isPicture(std::string(bytes, static_cast<std::size_t>(got))));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = TempPath("gdi_png_safe");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path name = c.setUp(dir);
        EXPECT_EQ(SavePNG(picture, name.string()), "");
        c.check(dir);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.entries);
        fs::remove_all(dir);
    }
}

}  // namespace
