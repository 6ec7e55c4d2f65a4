// The desktop icon, drawn from the menu's own logo picture.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kxpic {

// width * height colour indices (0-15), row by row.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The sizes the icon is drawn at; others are refused.
constexpr int kIconMinSize = 16;
constexpr int kIconMaxSize = 1024;

// The logo's first letter: in the first band of rows with anything drawn,
// the first run of columns with anything drawn. Nothing for a blank logo.
std::optional<IndexedImage> FirstLetter(const IndexedImage& logo);

// A size x size icon in the 16 screen colours: the letter on the screen's
// black, framed the way the menu's item plates are. The letter is scaled by
// whole pixels where it fits that way, and averaged down where it does not.
IndexedImage DrawIcon(const IndexedImage& letter, int size);

}  // namespace kxpic
