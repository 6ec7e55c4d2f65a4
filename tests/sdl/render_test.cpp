#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sdl/render.h"

namespace {

using kx::Cell;
using kx::Rect;
using namespace kx::sdl;

int Bits(std::uint8_t b) {
    return __builtin_popcount(b);
}

TEST(Font, GlyphsAreInCodePage437Order) {
    auto glyph = [](int b) { return &kFont8x16[static_cast<std::size_t>(b) * 16]; };
    // 0x00 and the space are blank, 0xDB the full block.
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(glyph(0x00)[r], 0);
        EXPECT_EQ(glyph(0x20)[r], 0);
        EXPECT_EQ(glyph(0xDB)[r], 0xFF);
    }
    // 0xF0, the triple bar: three identical wide bars with gaps between.
    std::vector<int> bars;
    for (int r = 0; r < 16; ++r)
        if (glyph(0xF0)[r] != 0) bars.push_back(r);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_GT(bars[1], bars[0] + 1);
    EXPECT_GT(bars[2], bars[1] + 1);
    for (int r : bars) {
        EXPECT_EQ(glyph(0xF0)[r], glyph(0xF0)[bars[0]]);
        EXPECT_GE(Bits(glyph(0xF0)[r]), 6);
    }
    // 0xFA, the middle dot: one small dot near the middle; 0xF9 is bigger.
    int dotRows = 0, dotBits = 0, bulletBits = 0;
    for (int r = 0; r < 16; ++r) {
        if (glyph(0xFA)[r] != 0) {
            ++dotRows;
            EXPECT_GE(r, 5);
            EXPECT_LE(r, 10);
        }
        dotBits += Bits(glyph(0xFA)[r]);
        bulletBits += Bits(glyph(0xF9)[r]);
    }
    EXPECT_EQ(dotRows, 1);
    EXPECT_LE(dotBits, 2);
    EXPECT_GT(bulletBits, dotBits);
    // Distinct glyphs for letters (a font in another order fails here too).
    EXPECT_NE(std::vector<std::uint8_t>(glyph('A'), glyph('A') + 16),
              std::vector<std::uint8_t>(glyph('B'), glyph('B') + 16));
}

TEST(RenderText, ColoursBlinkAndCursor) {
    std::array<Cell, static_cast<std::size_t>(kx::kCols) * kx::kRows> cells{};
    cells[0] = {0xDB, 0x9E};  // full block, blinking, yellow on blue
    cells[1] = {0x20, 0x70};  // grey background
    cells[2] = {0xDB, 0xF4};  // background bit 6-4 = 7 with blink: background stays 7
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = 100 + static_cast<std::uint32_t>(i);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kTextWidth) * kTextHeight, 0);
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * kTextWidth + x]; };

    TextView v;
    v.cells = cells.data();
    v.cursorX = 1;
    v.cursorY = 0;
    RenderText(v, colours, px.data(), kTextWidth, Rect{0, 0, 24, 16});
    EXPECT_EQ(at(3, 3), 114u);            // the block in yellow
    EXPECT_EQ(at(12, 3), 107u);           // grey background
    EXPECT_EQ(at(12, kCursorTop), 100u);  // cursor in the cell's foreground (black)
    EXPECT_EQ(at(12, kCursorBottom), 100u);
    EXPECT_EQ(at(12, kCursorBottom + 1), 107u);
    EXPECT_EQ(at(12, kCursorTop - 1), 107u);
    EXPECT_EQ(at(20, 3), 104u);

    v.blinkShown = false;
    v.cursorX = -1;
    RenderText(v, colours, px.data(), kTextWidth, Rect{0, 0, 24, 16});
    EXPECT_EQ(at(3, 3), 101u);  // hidden: all background (blue)
    EXPECT_EQ(at(20, 3), 107u);
    EXPECT_EQ(at(12, kCursorTop), 107u);
    // Only the cells asked for are drawn.
    EXPECT_EQ(at(30, 3), 0u);
}

// What a blink's turn redraws: exactly the cells whose attribute blinks.
TEST(RenderText, TheBlinksTurnMarksTheBlinkingCells) {
    std::array<Cell, static_cast<std::size_t>(kx::kCols) * kx::kRows> cells{};
    Rect dirty;
    EXPECT_FALSE(AddBlinkingCells(cells.data(), dirty));
    EXPECT_TRUE(dirty.Empty());

    cells[3 * kx::kCols + 5] = {'a', 0x8F};
    cells[7 * kx::kCols + 79] = {'b', 0x9E};
    EXPECT_TRUE(AddBlinkingCells(cells.data(), dirty));
    EXPECT_EQ(dirty.x0, 5 * kCellW);
    EXPECT_EQ(dirty.y0, 3 * kCellH);
    EXPECT_EQ(dirty.x1, kTextWidth);
    EXPECT_EQ(dirty.y1, 8 * kCellH);
}

}  // namespace
