// Reads a PNG file, such as a screenshot the window writes, as RGB bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// The picture once the file is whole; nothing while it is missing, being
// written, or not a PNG.
std::optional<RgbImage> ReadPng(const std::filesystem::path& png);

// The same of a PNG held in memory.
std::optional<RgbImage> ReadPngBytes(const std::string& bytes);

}  // namespace kxtest
