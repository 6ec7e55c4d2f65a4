// PNG files in and out of memory for the picture tool, over libpng and the
// C++ streams only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kxpic {

// 8-bit RGBA pixels, row by row.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Called once the header is known, before any pixel is decoded; a non-empty
// answer refuses the image with that message (so huge images are never
// expanded just to be rejected).
using SizeCheck = std::function<std::string(std::uint32_t width, std::uint32_t height)>;

// Reads any PNG (indexed, grey or RGB, with or without alpha, any depth)
// as RGBA. On failure returns false and says why in `error`.
bool ReadPng(const std::string& path, const SizeCheck& check, RgbaImage& out, std::string& error);

// Writes width*height colour indices (0-15) as a 4-bit indexed PNG with the
// 16-colour palette. Writes only `path`: the caller picks a temporary name.
bool WriteIndexedPng(const std::string& path, const std::vector<std::uint8_t>& indices, std::uint32_t width,
                     std::uint32_t height, std::string& error);

}  // namespace kxpic
