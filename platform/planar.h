// The image block's pixel layout, shared by the graphics service and the
// picture tool: two little-endian words W-1 and H-1, then for each of the
// H rows four strips of ceil(W / 8) bytes (colour bits 3, 2, 1, 0), the most
// significant bit leftmost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kx {

struct ImageHeader {
    int width = 0;   // W + 1
    int height = 0;  // H + 1
    [[nodiscard]] std::size_t StripBytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    // Header plus pixel bytes.
    [[nodiscard]] std::size_t BytesNeeded() const {
        return 4 + static_cast<std::size_t>(height) * 4 * StripBytes();
    }
};

// The header of a block, or nothing when it is shorter than 4 bytes.
std::optional<ImageHeader> ReadImageHeader(const std::uint8_t* data, std::size_t size);

// Colour index (0-15) of pixel (x, y); the block must hold BytesNeeded().
std::uint8_t PlanarPixel(const std::uint8_t* block, const ImageHeader& h, int x, int y);

// Decodes a whole block into width*height indices; nothing when short.
std::optional<std::vector<std::uint8_t>> DecodePlanar(const std::uint8_t* data, std::size_t size,
                                                      ImageHeader* header = nullptr);

// Encodes width*height indices (0-15) into a block. Needs 1 <= width, height <= 65536.
std::vector<std::uint8_t> EncodePlanar(const std::vector<std::uint8_t>& pixels, int width, int height);

// The 16 colours, 0xRRGGBB, of the EGA's default palette.
extern const std::uint32_t kPalette[16];

}  // namespace kx
