#include "gdi/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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

}  // namespace
