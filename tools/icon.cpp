/*
 * Cuts the first letter out of a decoded logo and draws it, framed and centred, as a square icon.
 * FirstLetter looks for rows and columns that are not black and copies the box it finds; DrawIcon
 * paints the frame, works out the room inside it, and has the letter enlarged by a whole factor or
 * shrunk by averaging. Pictures stay colour indices from end to end: the palette's RGB values come
 * in only while shrinking, to average samples and return to an index.
 */
#include "tools/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "platform/planar.h"

namespace kxpic {
namespace {

// Indices into kx::kPalette. kBlack is also the background: Blank counts it as nothing drawn.
constexpr std::uint8_t kBlack = 0, kBlue = 1, kLightCyan = 11;

std::uint8_t At(const IndexedImage& im, int x, int y) {
    return im.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width) +
                     static_cast<std::size_t>(x)];
}

void Set(IndexedImage& im, int x, int y, std::uint8_t c) {
    im.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width) +
              static_cast<std::size_t>(x)] = c;
}

// Colours are packed as 0xRRGGBB: a shift of 16 gives red, 8 green and 0 blue.
int Channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

// Of the colours in `used`, the one nearest to an RGB mix: averaging keeps
// to the letter's own colours rather than bringing in greys.
std::uint8_t Nearest(const std::array<bool, 16>& used, int r, int g, int b) {
    std::uint8_t best = 0;
    // -1 means no candidate yet. Only a smaller distance replaces the best, so a tie goes to the
    // lower index.
    int bestDistance = -1;
    for (std::uint8_t i = 0; i < 16; ++i) {
        if (!used[i]) continue;
        const int dr = r - Channel(kx::kPalette[i], 16), dg = g - Channel(kx::kPalette[i], 8),
                  db = b - Channel(kx::kPalette[i], 0);
        const int d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// The letter at `scale` (below 1): each pixel the nearest colour to the
// average of a 4 x 4 grid of samples over the part of the letter it covers.
IndexedImage Shrunk(const IndexedImage& letter, double scale) {
    constexpr int kGrid = 4;
    IndexedImage out;
    out.width = std::max(1, static_cast<int>(std::lround(letter.width * scale)));
    out.height = std::max(1, static_cast<int>(std::lround(letter.height * scale)));
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), kBlack);
    // Taken from the rounded size, not from `scale`, so that the output pixels together span the
    // whole letter. For a letter 40 wide shrunk to 10, sx is 4 and pixel x = 1 samples at 4.5,
    // 5.5, 6.5 and 7.5: columns 4 to 7.
    const double sx = static_cast<double>(letter.width) / out.width;
    const double sy = static_cast<double>(letter.height) / out.height;
    std::array<bool, 16> used{};
    for (const std::uint8_t c : letter.pixels) used[c & 15] = true;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < kGrid; ++j) {
                for (int i = 0; i < kGrid; ++i) {
                    const int px = std::min(letter.width - 1, static_cast<int>((x + (i + 0.5) / kGrid) * sx));
                    const int py =
                        std::min(letter.height - 1, static_cast<int>((y + (j + 0.5) / kGrid) * sy));
                    const std::uint32_t c = kx::kPalette[At(letter, px, py)];
                    r += Channel(c, 16);
                    g += Channel(c, 8);
                    b += Channel(c, 0);
                }
            }
            constexpr int kSamples = kGrid * kGrid;
            Set(out, x, y, Nearest(used, r / kSamples, g / kSamples, b / kSamples));
        }
    }
    return out;
}

// With a factor of 3, output columns 0 to 2 all divide down to letter column 0. The factor must be
// at least 1.
IndexedImage Enlarged(const IndexedImage& letter, int factor) {
    IndexedImage out;
    out.width = letter.width * factor;
    out.height = letter.height * factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) Set(out, x, y, At(letter, x / factor, y / factor));
    return out;
}

// x1 and y1 are exclusive.
bool Blank(const IndexedImage& im, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(im, x, y) != kBlack) return false;
    return true;
}

}  // namespace

std::optional<IndexedImage> FirstLetter(const IndexedImage& logo) {
    // The lettering: the first band of rows with anything drawn in them.
    int top = 0;
    while (top < logo.height && Blank(logo, 0, logo.width, top, top + 1)) ++top;
    // Past this test row `top` has something drawn, so the search for `left` is sure to stop
    // without a bound of its own.
    if (top == logo.height) return std::nullopt;
    int bottom = top;
    while (bottom < logo.height && !Blank(logo, 0, logo.width, bottom, bottom + 1)) ++bottom;
    // Its first letter: the first run of columns with anything drawn in them.
    int left = 0;
    while (Blank(logo, left, left + 1, top, bottom)) ++left;
    // Other letters may reach higher or lower than this one, so the band's rows that are blank
    // within its columns are trimmed afterwards.
    int right = left;
    while (right < logo.width && !Blank(logo, right, right + 1, top, bottom)) ++right;
    while (Blank(logo, left, right, top, top + 1)) ++top;
    while (Blank(logo, left, right, bottom - 1, bottom)) --bottom;

    IndexedImage letter;
    letter.width = right - left;
    letter.height = bottom - top;
    letter.pixels.reserve(static_cast<std::size_t>(letter.width) * static_cast<std::size_t>(letter.height));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) letter.pixels.push_back(At(logo, x, y));
    return letter;
}

IndexedImage DrawIcon(const IndexedImage& letter, int size) {
    IndexedImage icon;
    icon.width = icon.height = size;
    icon.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), kBlack);

    // The plate's frame: light cyan outside, blue within, as on the menu.
    const int ring = std::max(1, size / 64);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance to the nearest side, 0 at the very edge. At size 256 the ring is 4:
            // distances 0 to 3 are light cyan, 4 to 7 blue.
            const int edge = std::min({x, y, size - 1 - x, size - 1 - y});
            if (edge < ring)
                Set(icon, x, y, kLightCyan);
            else if (edge < 2 * ring)
                Set(icon, x, y, kBlue);
        }
    }

    // Two rings on each side, then a margin. At size 256 that leaves 256 - 16 - 16 = 224: a letter
    // 60 high is enlarged 3 times to 180, one 300 high is shrunk to 224. `longest` is a divisor,
    // so the letter must not be empty.
    const int room = size - 4 * ring - 2 * std::max(1, size / 32);
    const int longest = std::max(letter.width, letter.height);
    const IndexedImage drawn = room >= longest ? Enlarged(letter, room / longest)
                                               : Shrunk(letter, static_cast<double>(room) / longest);
    // The drawn letter is no larger than the room, so copying its black pixels too cannot touch
    // the frame.
    const int x0 = (size - drawn.width) / 2, y0 = (size - drawn.height) / 2;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) Set(icon, x0 + x, y0 + y, At(drawn, x, y));
    return icon;
}

}  // namespace kxpic
