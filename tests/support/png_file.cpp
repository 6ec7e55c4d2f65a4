/*
 * Decodes PNGs through libpng's simplified API: the two readers open a file or a block of memory,
 * and Finish turns either into packed RGB.
 */
#include "tests/support/png_file.h"

#include <png.h>

namespace kxtest {

namespace {

std::optional<RgbImage> Finish(png_image& img) {
    img.format = PNG_FORMAT_RGB;
    RgbImage out;
    // The size depends on the format set above: 640 x 350 pixels of 3 bytes make 672000.
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&img);
        return std::nullopt;
    }
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    return out;
}

}  // namespace

std::optional<RgbImage> ReadPng(const std::filesystem::path& png) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // A failed begin leaves nothing for Finish to read.
    if (png_image_begin_read_from_file(&img, png.c_str()) == 0) return std::nullopt;
    return Finish(img);
}

std::optional<RgbImage> ReadPngBytes(const std::string& bytes) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) == 0) return std::nullopt;
    return Finish(img);
}

}  // namespace kxtest
