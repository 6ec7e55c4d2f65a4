// The graphics screen: planar decoding, clipping, short blocks, the error
// line without graphics mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/planar.h"
#include "tests/support/harness.h"

using kx::M;
using kxtest::RunScripted;

namespace {

// 10 x 2 pixels, worked out by hand. Row 0 has colours 0 to 9; row 1 is
// white but for a light red last pixel, and its strips carry junk in their
// unused low bits. Two bytes of trailer follow.
const std::vector<std::uint8_t> kFixture = {
    0x09, 0x00, 0x01, 0x00,                          // W = 9, H = 1
    0x00, 0xC0, 0x0F, 0x00, 0x33, 0x00, 0x55, 0x40,  // row 0: bits 3, 2, 1, 0
    0xFF, 0xFF, 0xFF, 0xD5, 0xFF, 0xAA, 0xFF, 0x81,  // row 1
    0xEE, 0xEE,
};

// The frame holds one byte per pixel, row after row, so (5, 7) is byte 7 * kGraphWidth + 5.
// Nothing checks the coordinates; callers must keep them on the screen.
std::uint8_t Px(int x, int y) {
    return M().frame[static_cast<std::size_t>(y) * kx::kGraphWidth + x];
}

// InitGraph takes both arguments by reference and reports failure through the first, so they need
// to be variables. The outcome is dropped here; a test that cares calls InitGraph itself.
void EnterGraphics() {
    std::int16_t family = 3, mode = 1;
    InitGraph(family, mode, "");
}

// Draws from a heap copy of exactly `size` bytes, so that a read past the
// block's end is caught by the address sanitizer.
void Draw(int x, int y, const std::vector<std::uint8_t>& block, std::size_t size, int mode = 0) {
    // `size` must not exceed the block's own length, or this copy would itself read past the end.
    std::vector<std::uint8_t> exact(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
    DrawImage(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
              exact.empty() ? nullptr : exact.data(), static_cast<std::uint16_t>(size),
              static_cast<std::int16_t>(mode));
}

// A solid block of colour `c`.
std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t c) {
    return kx::EncodePlanar(std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), c), w, h);
}

// Each strip gives one bit of a pixel's colour, highest first. Pixel 5 of row 0 is bit 0x04 of the
// first bytes 00, 0F, 33 and 55: 0, 1, 0, 1, which is colour 5. Pixel 9 of row 1 is bit 0x40 of
// the second bytes FF, D5, AA and 81: 1, 1, 0, 0, which is 12.
TEST(Graphics, DecodesThePlanarFixture) {
    const auto r = RunScripted(
        [] {
            EnterGraphics();
            Draw(5, 7, kFixture, kFixture.size());
        },
        {});
    EXPECT_EQ(r.code, -1);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(Px(5 + x, 7), x) << x;
        EXPECT_EQ(Px(5 + x, 8), x == 9 ? 12 : 15) << x;
    }
    // Nothing around it was touched.
    EXPECT_EQ(Px(4, 7), 0);
    EXPECT_EQ(Px(15, 7), 0);
    EXPECT_EQ(Px(5, 6), 0);
    EXPECT_EQ(Px(5, 9), 0);
    EXPECT_EQ(kxtest::LogLines(), (std::vector<std::string>{"initgraph ok", "draw 5,7"}));
}

// An image is refused whole when x or y is negative or x + W passes 639; rows below the screen are
// merely cut off. At x = 417 a block 223 wide ends on 417 + 222 = 639 and fits, while one 224 wide
// would end on 640.
TEST(Graphics, ClippingRules) {
    const auto wide = Solid(223, 3, 9);   // W = 222
    const auto wider = Solid(224, 3, 9);  // W = 223
    const struct {
        const char* name;
        int x, y;
        const std::vector<std::uint8_t>* block;
        int probeX, probeY;  // a pixel that a drawing would set
        bool drawn;
        int rowsDrawn;
    } cases[] = {
        {"inside", 0, 0, &wide, 0, 0, true, 3},
        {"x below 0", -1, 0, &wide, 0, 0, false, 0},
        {"y below 0", 0, -1, &wide, 0, 0, false, 0},
        {"x + W at the largest x", 417, 10, &wide, 639, 10, true, 3},
        {"x + W past the largest x", 417, 10, &wider, 417, 10, false, 0},
        {"rows past 349 cut", 0, 348, &wide, 0, 348, true, 2},
        {"the last row only", 0, 349, &wide, 0, 349, true, 1},
        {"below the screen", 0, 350, &wide, 0, 349, false, 0},
    };
    for (const auto& c : cases) {
        const auto r = RunScripted(
            [&] {
                EnterGraphics();
                Draw(c.x, c.y, *c.block, c.block->size());
            },
            {});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.code, -1);  // never an error
        EXPECT_EQ(Px(c.probeX, c.probeY), c.drawn ? 9 : 0);
        int rows = 0;
        // Each comparison adds 0 or 1. A three-row block at y = 348 gives 2, for rows 348 and 349.
        for (int y = 0; y < kx::kGraphHeight; ++y) rows += Px(c.drawn ? c.probeX : 0, y) == 9;
        EXPECT_EQ(rows, c.rowsDrawn);
        // A refused draw is logged like any other, so the log proves the call and only the pixels
        // prove the drawing.
        EXPECT_EQ(kxtest::LogLines("draw").size(), 1U);
    }
}

TEST(Graphics, ShortBlocksAreNotDrawnAndEndNothing) {
    // The fixture needs 4 header bytes and 2 rows of 4 strips of 2 bytes, 20 in all. The sizes are
    // no block, a partial header, a header alone, and one byte too few.
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{19}}) {
        const auto r = RunScripted(
            [&] {
                EnterGraphics();
                Draw(0, 0, kFixture, size);
                WriteText("went on");
            },
            {});
        SCOPED_TRACE(size);
        EXPECT_EQ(r.code, -1);
        // With 19 bytes row 0 is complete, yet it must stay blank too. Pixel (0, 0) would prove
        // nothing, since its colour in the fixture is 0.
        EXPECT_EQ(Px(1, 0), 0);
        EXPECT_EQ(Px(0, 1), 0);
        EXPECT_EQ(kxtest::RowText(0), "went on");
        EXPECT_EQ(kxtest::LogLines("draw"), (std::vector<std::string>{"draw 0,0"}));
    }
    // A huge header with a few bytes behind it reads nothing outside them.
    const std::vector<std::uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    // W and H are both 65535 here. One more wraps to 0 in 16 bits, so a size worked out too
    // narrowly could make these 8 bytes look like enough.
    const auto r = RunScripted(
        [&] {
            EnterGraphics();
            Draw(0, 0, huge, huge.size());
        },
        {});
    EXPECT_EQ(r.code, -1);
}

TEST(Graphics, ModesCombineWithTheScreen) {
    RunScripted(
        [] {
            EnterGraphics();
            const auto six = Solid(1, 1, 6), three = Solid(1, 1, 3);
            // Five pixels of colour 6 go down first, then colour 3 is drawn over pixel x with mode
            // x, so a pixel's column is the mode it tests. In binary 6 is 0110 and 3 is 0011,
            // giving 5, 7 and 2 for XOR, OR and AND.
            for (int x = 0; x < 5; ++x) Draw(x, 0, six, six.size());
            for (int mode = 0; mode < 5; ++mode) Draw(mode, 0, three, three.size(), mode);
        },
        {});
    EXPECT_EQ(Px(0, 0), 3);       // copy
    EXPECT_EQ(Px(1, 0), 6 ^ 3);   // XOR
    EXPECT_EQ(Px(2, 0), 6 | 3);   // OR
    EXPECT_EQ(Px(3, 0), 6 & 3);   // AND
    // NOT inverts the four bits of the drawn colour and ignores the 6 beneath: 0011 becomes 1100,
    // or 12.
    EXPECT_EQ(Px(4, 0), 15 - 3);  // NOT
}

TEST(Graphics, InitGraphEntersGraphicsAndClears) {
    std::int16_t family = 3, mode = 1;
    RunScripted(
        [&] {
            StartGraphics();
            M().frame.fill(5);
            InitGraph(family, mode, "no such driver path");
        },
        {});
    EXPECT_EQ(family, 3);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(M().graphicsOn);
    EXPECT_EQ(M().display, kx::DisplayMode::Graphics);
    EXPECT_EQ(Px(639, 349), 0);

    // Text screens leave graphics mode by themselves; the next pass enters it again.
    RunScripted(
        [&] {
            EnterGraphics();
            EnterTextMode();
            // Going to text does not undo the initialization: graphicsOn stays set, and `display`
            // tells which screen is up.
            EXPECT_TRUE(M().graphicsOn);
            EnterGraphics();
        },
        {});
    EXPECT_EQ(M().display, kx::DisplayMode::Graphics);
    EXPECT_EQ(kxtest::LogLines(), (std::vector<std::string>{"initgraph ok", "textmode", "initgraph ok"}));
}

TEST(Graphics, DrawingWithoutGraphicsModeEndsWithCode1) {
    std::int16_t family = 3, mode = 1;
    kxtest::Options noGraphics;
    noGraphics.hasGraphics = false;
    const auto r = RunScripted(
        [&] {
            StartGraphics();
            StartConsole();
            InitGraph(family, mode, "");
            Draw(0, 0, kFixture, kFixture.size());
            ADD_FAILURE() << "went on";
        },
        {}, noGraphics);
    const std::string line = "Graphics Error: Graphics not initialized (use InitGraph)";
    EXPECT_EQ(family, -2);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.kind, kx::EndKind::Error);
    EXPECT_EQ(r.report, line);
    EXPECT_EQ(M().display, kx::DisplayMode::Text);
    EXPECT_EQ(kxtest::RowText(0), line);
    EXPECT_EQ(M().cursorY, 1);
    // This refused draw leaves no log line, unlike one that is merely clipped.
    EXPECT_EQ(kxtest::LogLines(), (std::vector<std::string>{"initgraph failed"}));
}

}  // namespace

namespace {

// The first successful entry takes 4096 bytes and later ones reuse them. A failed entry neither
// takes nor releases them. The limit is inclusive: 4096 is enough and 4095 is not.
TEST(Graphics, TheWorkBufferIsTakenFromTheHeapAtTheFirstEntry) {
    const struct {
        const char* name;
        std::size_t heapLimit;
        std::vector<bool> graphicsAtEachEntry;
        std::vector<std::size_t> heapAfterEach;
        bool inGraphicsMode;
    } cases[] = {
        {"once, whatever the entries after it", kx::kHeapLimit, {true, true, true}, {4096, 4096, 4096}, true},
        {"not by a failed entry", kx::kHeapLimit, {false, true}, {0, 4096}, true},
        {"kept through a failed entry", kx::kHeapLimit, {true, false, true}, {4096, 4096, 4096}, true},
        {"exactly room for it", 4096, {true}, {4096}, true},
        {"no room for it: graphics mode is not entered", 4095, {true, true}, {0, 0}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> heap;
        std::int16_t family = 0;
        RunScripted(
            [&] {
                M().heapLimit = c.heapLimit;
                StartGraphics();
                for (const bool available : c.graphicsAtEachEntry) {
                    kxtest::SetHasGraphics(available);
                    // InitGraph leaves a negative value here on failure, so it is set again for
                    // each entry. The sign checked at the end then tells of the last entry alone.
                    family = 3;
                    std::int16_t mode = 1;
                    InitGraph(family, mode, "");
                    heap.push_back(M().heapUsed);
                }
            },
            {});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heap, c.heapAfterEach);
        EXPECT_EQ(M().graphicsOn, c.inGraphicsMode);
        EXPECT_EQ(family < 0, !c.inGraphicsMode);
    }
}

TEST(Graphics, AFailedEntryAfterASuccessfulOneLeavesGraphicsMode) {
    std::int16_t family = 3, mode = 1;
    const auto r = RunScripted(
        [&] {
            StartGraphics();
            InitGraph(family, mode, "");
            Draw(0, 0, kFixture, kFixture.size());
            // Graphics becomes unavailable between two entries. The second InitGraph must clear
            // graphicsOn, or the next Draw would go ahead on the strength of the first.
            kxtest::SetHasGraphics(false);
            InitGraph(family, mode, "");
            Draw(0, 0, kFixture, kFixture.size());
            ADD_FAILURE() << "drew without graphics mode";
        },
        {});
    EXPECT_LT(family, 0);
    EXPECT_FALSE(M().graphicsOn);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.report, "Graphics Error: Graphics not initialized (use InitGraph)");
    EXPECT_EQ(kxtest::LogLines(), (std::vector<std::string>{"initgraph ok", "draw 0,0", "initgraph failed"}));
}

}  // namespace
