#include "tests/support/png_file.h"

#include <png.h>

namespace kxtest {

std::optional<RgbImage> ReadPng(const std::filesystem::path& png) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&img, png.c_str()) == 0) return std::nullopt;
    img.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&img);
        return std::nullopt;
    }
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    return out;
}

}  // namespace kxtest
