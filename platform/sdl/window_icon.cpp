/*
 * Decodes the linked-in PNG to RGBA with libpng's simplified API and copies it into a new SDL
 * surface, which passes to the caller to free; a failed decode or allocation gives nullptr.
 */
#include "platform/sdl/window_icon.h"

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {
extern const std::uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;
}  // namespace kx

namespace kx::sdl {

SDL_Surface* WindowIcon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, kWindowIconPng, kWindowIconPngSize) == 0) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return nullptr;
    }
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    // RGBA32 means the bytes R, G, B, A in memory on either endianness, the layout PNG_FORMAT_RGBA
    // gives.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return nullptr;
    const auto row = static_cast<std::size_t>(w) * 4;
    // Row by row, since SDL may pad its rows: pitch can exceed w * 4, and one block copy would
    // then slant the picture.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * row;
        auto* to = static_cast<std::uint8_t*>(icon->pixels) + static_cast<std::ptrdiff_t>(y) * icon->pitch;
        std::copy(from, from + row, to);
    }
    return icon;
}

}  // namespace kx::sdl
