#include "platform/cells/cell_art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kx::ArtCell;
using kx::CellLine;

// One cell of 8 x 16 pixels at the frame's top left, white where `in`
// says, on black.
template <typename F>
ArtCell Choose(const CellLine& line, F in) {
    std::vector<std::uint8_t> frame(kx::kFramePixels, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            if (in(x, y))
                frame[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)] = 15;
    return kx::ChooseCell(line, frame.data(), 0, 0, 8, 16);
}

// The half blocks with their colours the other way round show the same.
ArtCell Upright(ArtCell c) {
    const std::u32string halves = U"\u2580\u2584\u258c\u2590";
    const std::size_t i = halves.find(c.ch);
    if (i != std::u32string::npos && c.fg == 0 && c.bg == 15) return {halves[i ^ 1U], 15, 0};
    return c;
}

TEST(CellArt, EachShapeTakesItsSymbolWhereTheFontHasIt) {
    const CellLine fine{CellLine::Symbols::Fine, false, CellLine::Colours::Sixteen};
    const CellLine blocks{CellLine::Symbols::Blocks, false, CellLine::Colours::Sixteen};
    using In = bool (*)(int, int);
    const struct {
        const char* what;
        In in;
        char32_t fine, blocks;  // the symbol in white on black, or a blank (black)
    } cases[] = {
        {"nothing", [](int, int) { return false; }, U' ', U' '},
        {"all", [](int, int) { return true; }, U' ', U' '},  // a blank in white
        {"upper half", [](int, int y) { return y < 8; }, U'\u2580', U'\u2580'},
        {"right half", [](int x, int) { return x >= 4; }, U'\u2590', U'\u2590'},
        {"a quarter", [](int x, int y) { return x < 4 && y < 8; }, U'\u2598', 0},
        {"two quarters across", [](int x, int y) { return (x < 4) == (y < 8); }, U'\u259a', 0},
        {"the lowest quarter", [](int, int y) { return y >= 12; }, U'\u2582', U' '},
        {"the left three eighths", [](int x, int) { return x < 3; }, U'\u258d', 0},
        {"a line across", [](int, int y) { return y == 7 || y == 8; }, U'\u2500', U'\u2500'},
        {"a bar down", [](int x, int) { return x == 3; }, U'\u2502', U'\u2502'},
        {"a square", [](int x, int y) { return x >= 1 && x < 7 && y >= 6 && y < 12; }, U'\u25a0', U'\u25a0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ArtCell f = Upright(Choose(fine, c.in));
        EXPECT_EQ(f.ch, c.fine) << static_cast<unsigned>(f.ch);
        if (f.ch != U' ') {
            EXPECT_EQ(f.fg, 15);
            EXPECT_EQ(f.bg, 0);
        }
        // Without the fine symbols: the one given, or (0) any of the
        // plain ones, never a fine one.
        const ArtCell b = Upright(Choose(blocks, c.in));
        if (c.blocks != 0) {
            EXPECT_EQ(b.ch, c.blocks) << static_cast<unsigned>(b.ch);
        } else {
            const std::u32string plain = U" \u2588\u2580\u2584\u258c\u2590\u2500\u2502\u25a0";
            EXPECT_NE(plain.find(b.ch), std::u32string::npos) << static_cast<unsigned>(b.ch);
        }
    }
}

// An area dithered pixel by pixel in two colours is one colour to the eye:
// every cell of it comes out alike, in those two colours and no other.
TEST(CellArt, ADitheredAreaPaintsEvenly) {
    const CellLine fine{CellLine::Symbols::Fine, false, CellLine::Colours::Direct};
    std::vector<std::uint8_t> frame(kx::kFramePixels);
    for (int y = 0; y < kx::kGraphHeight; ++y)
        for (int x = 0; x < kx::kGraphWidth; ++x)
            frame[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)] =
                (x + y) % 2 == 0 ? 9 : 1;
    const ArtCell first = kx::ChooseCell(fine, frame.data(), 0, 0, 8, 14);
    EXPECT_TRUE((first.fg == 9 || first.fg == 1) && (first.bg == 9 || first.bg == 1));
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            ASSERT_EQ(kx::ChooseCell(fine, frame.data(), col * 8, row * 14, col * 8 + 8, row * 14 + 14),
                      first)
                << col << "," << row;
}

}  // namespace
