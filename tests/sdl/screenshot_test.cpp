/*
 * Checks the numbering of screenshot files, the PNG written from palette indices and the text form
 * of the screen. File tests work in a temporary directory of their own that goes away with its
 * TempDir, and the PNG is read back through libpng, so the pixels are judged by an independent
 * decoder.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/planar.h"
#include "platform/sdl/screenshot.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string.
        std::string t = (fs::temp_directory_path() / "kxshotXXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

void Touch(const fs::path& p) {
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // number is looked up.
    std::ofstream(p).put('x');
}

TEST(Screenshot, NextFreeNumberFromOne) {
    TempDir d;
    const std::string dir = d.path.string();
    EXPECT_EQ(kx::sdl::NextShotBase(dir), dir + "/kxapp-0001");
    Touch(d.path / "kxapp-0001.png");
    EXPECT_EQ(kx::sdl::NextShotBase(dir), dir + "/kxapp-0002");
    Touch(d.path / "kxapp-0002.txt");  // a text file alone takes its number too
    EXPECT_EQ(kx::sdl::NextShotBase(dir), dir + "/kxapp-0003");
}

TEST(Screenshot, PngHoldsTheIndicesInPaletteColours) {
    TempDir d;
    const int w = 5, h = 3;  // odd width: the last byte of a row is half used
    std::vector<std::uint8_t> idx(static_cast<std::size_t>(w) * h);
    // Steps of 7 modulo 16 give the 15 pixels 15 different indices (0, 7, 14, 5, ...), so swapped
    // or shifted pixels show up.
    for (int i = 0; i < w * h; ++i) idx[i] = static_cast<std::uint8_t>((i * 7) % 16);
    const std::string path = (d.path / "x.png").string();
    ASSERT_TRUE(kx::sdl::WritePalettePng(path, w, h, idx.data(), kx::kPalette));

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&img, path.c_str()), 0);
    EXPECT_EQ(img.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(img.height, static_cast<png_uint_32>(h));
    // Set between the two read calls, this has libpng expand the palette to three bytes a pixel;
    // PNG_IMAGE_SIZE depends on it too, giving 5 * 3 * 3 = 45 bytes.
    img.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_NE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr), 0);
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t c = kx::kPalette[idx[i]];
        EXPECT_EQ(rgb[static_cast<std::size_t>(i) * 3], (c >> 16) & 0xFF) << i;
        EXPECT_EQ(rgb[i * 3 + 1], (c >> 8) & 0xFF) << i;
        EXPECT_EQ(rgb[i * 3 + 2], c & 0xFF) << i;
    }
    // The parent directory does not exist, so the file cannot be created.
    EXPECT_FALSE(
        kx::sdl::WritePalettePng((d.path / "no/such/dir.png").string(), w, h, idx.data(), kx::kPalette));
}

TEST(Screenshot, ScreenTextIs25LinesOfUtf8) {
    std::array<kx::Cell, static_cast<std::size_t>(kx::kCols) * kx::kRows> cells{};
    cells[0].ch = 0xF0;
    cells[1].ch = 'A';
    cells[kx::kCols * 24 + 79].ch = 0xFA;
    const std::string s = kx::sdl::ScreenUtf8(cells.data());
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(s.substr(at, nl - at));
    // Holds only if the last line ends in a newline as well.
    EXPECT_EQ(at, s.size());
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "\u2261A" + std::string(78, ' '));
    // Untouched cells hold character 0, which must come out as a space.
    EXPECT_EQ(lines[12], std::string(80, ' '));
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\u00B7");
}

}  // namespace
