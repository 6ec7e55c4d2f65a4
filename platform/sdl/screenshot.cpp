/*
 * Picks a free numbered base name, then turns a frame of palette indices into a 4-bit PNG and a
 * cell grid into text. The functions share no state: the caller takes the base first, appends the
 * extension and passes the full path to a writer. Failure comes back as an empty name or false,
 * and a PNG that failed part way is removed.
 */
#include "platform/sdl/screenshot.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/cp437.h"

namespace kx::sdl {

namespace {
bool Exists(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, so a dangling symlink still counts as a taken name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
}  // namespace

std::string NextShotBase(const std::string& dir) {
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "kxapp-%04d", n);
        std::string base = (dir.empty() ? std::string() : dir + "/") + name;
        // Both extensions must be free so that a .png and its .txt share one number: a lone
        // kxapp-0001.txt moves the result on to kxapp-0002. Nothing is reserved here.
        if (!Exists(base + ".png") && !Exists(base + ".txt")) return base;
    }
    return {};
}

bool WritePalettePng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t palette[16]) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    bool ok = false;
    // Rows packed two pixels a byte, built before libpng's error jump can
    // skip a destructor.
    const auto rowBytes = static_cast<std::size_t>(width + 1) / 2;
    std::vector<png_byte> packed(rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = indices[static_cast<std::size_t>(y) * width + x] & 15;
            // The left pixel of each pair takes the high four bits. At width 5 a row has 3 bytes,
            // and pixel 3 lands in the low half of byte 1.
            packed[static_cast<std::size_t>(y) * rowBytes + x / 2] |=
                static_cast<png_byte>((x & 1) != 0 ? v : v << 4);
        }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = &packed[static_cast<std::size_t>(y) * rowBytes];
    png_color colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                      static_cast<png_byte>(palette[i])};
    // A null info covers both failed creations. An error in any libpng call below jumps back here
    // with a nonzero value, leaving ok false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours, 16);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only now.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

std::string ScreenUtf8(const Cell* cells) {
    std::string s;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) s += Cp437ToUtf8(cells[row * kCols + col].ch);
        s += '\n';
    }
    return s;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it runs even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace kx::sdl
