/*
 * Converts between one colour index per byte and a block that splits each row into four bit
 * strips. Decoding reads the header, checks the block's length once and then gathers pixels one by
 * one; encoding is the inverse and sets bits in a zeroed buffer. Both take strip width and total
 * length from ImageHeader, so they agree on row padding.
 */
#include "platform/planar.h"

namespace kx {

const std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::optional<ImageHeader> ReadImageHeader(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 4) return std::nullopt;
    ImageHeader h;
    // The words hold size minus one: bytes 3F 01 give 0x013F + 1 = 320. A size of zero cannot be
    // expressed, and the largest is 65536.
    h.width = (data[0] | (data[1] << 8)) + 1;
    h.height = (data[2] | (data[3] << 8)) + 1;
    return h;
}

std::uint8_t PlanarPixel(const std::uint8_t* block, const ImageHeader& h, int x, int y) {
    const std::size_t strip = h.StripBytes();
    // At width 10 a strip is 2 bytes and a row 8, so row 3 starts at 4 + 3 * 8 = 28.
    const std::uint8_t* row = block + 4 + static_cast<std::size_t>(y) * 4 * strip;
    const std::size_t byte = static_cast<std::size_t>(x) / 8;
    // Pixel 10 is bit 5 of byte 1.
    const int bit = 7 - (x % 8);
    std::uint8_t colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
        // Strips run from colour bit 3 down to bit 0.
        if ((row[static_cast<std::size_t>(plane) * strip + byte] >> bit) & 1) colour |= static_cast<std::uint8_t>(8 >> plane);
    }
    return colour;
}

std::optional<std::vector<std::uint8_t>> DecodePlanar(const std::uint8_t* data, std::size_t size,
                                                      ImageHeader* header) {
    auto h = ReadImageHeader(data, size);
    // Covers all reads of the loop below, since PlanarPixel checks no bounds. Extra bytes are
    // ignored, and on failure *header stays untouched.
    if (!h || size < h->BytesNeeded()) return std::nullopt;
    if (header != nullptr) *header = *h;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(h->width) * static_cast<std::size_t>(h->height));
    for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(h->width) + static_cast<std::size_t>(x)] =
                PlanarPixel(data, *h, x, y);
    return out;
}

std::vector<std::uint8_t> EncodePlanar(const std::vector<std::uint8_t>& pixels, int width, int height) {
    ImageHeader h{width, height};
    // The zero fill matters: the loop below only sets bits, and padding bits at a row's end keep
    // this 0.
    std::vector<std::uint8_t> out(h.BytesNeeded(), 0);
    out[0] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    out[1] = static_cast<std::uint8_t>(((width - 1) >> 8) & 0xFF);
    out[2] = static_cast<std::uint8_t>((height - 1) & 0xFF);
    out[3] = static_cast<std::uint8_t>(((height - 1) >> 8) & 0xFF);
    const std::size_t strip = h.StripBytes();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.data() + 4 + static_cast<std::size_t>(y) * 4 * strip;
        for (int x = 0; x < width; ++x) {
            // Bits above the low four are dropped, as the planes test 8, 4, 2 and 1.
            const std::uint8_t c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            for (int plane = 0; plane < 4; ++plane)
                if (c & (8 >> plane))
                    row[static_cast<std::size_t>(plane) * strip + static_cast<std::size_t>(x) / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

}  // namespace kx
