// The graphics frame in the terminals' own image formats, straight from its
// palette indices, so that every pixel keeps its exact colour: sixel with
// the 16 colours in its registers, and PNG with them as its palette for
// kitty's graphics commands. Pure: they only produce bytes. Internal to
// platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// A rectangle of palette indices (0-15): `width` x `height` pixels, row r
// beginning at data + r * stride.
struct IndexImage {
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;
};

// Appends one sixel image (DCS q ... ST) of `image`, drawn from the cursor's
// cell: its raster size, the 16 colour registers defined once, then its
// bands. Sixel registers are in percent, so 0x55 and 0xAA are sent as 33 %
// and 67 %, the nearest the format can say.
void AppendSixel(const IndexImage& image, const std::uint32_t palette[16], std::string& out);

// A PNG of `image` with 4-bit indices into `palette`; empty if libpng fails.
std::string PalettePng(const IndexImage& image, const std::uint32_t palette[16]);

// Appends a kitty graphics command: `control` (its keys, "a=T,i=1,...",
// always with q=2: the terminal's answers would only land among the keys)
// with `payload` in base64, cut into the chunks of at most 4,096 bytes
// that the protocol allows.
void AppendKittyCommand(std::string_view control, std::string_view payload, std::string& out);

}  // namespace kx
