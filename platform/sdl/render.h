// Draws the machine's screen into a native frame: 640 x 400 for text
// (80 x 25 cells of 8 x 16 glyphs), 640 x 350 for graphics. Pure.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kx::sdl {

constexpr int kCellW = 8;
constexpr int kCellH = 16;
constexpr int kTextWidth = kCols * kCellW;   // 640
constexpr int kTextHeight = kRows * kCellH;  // 400
// The underline cursor's scan lines in a 16-line cell, as the VGA set them.
constexpr int kCursorTop = 13;
constexpr int kCursorBottom = 14;

// The 256 glyphs of code page 437, 16 rows of 8 pixels each, the most
// significant bit leftmost.
extern const std::uint8_t kFont8x16[256 * 16];

struct TextView {
    const Cell* cells = nullptr;  // kCols * kRows
    bool blinkShown = true;       // attribute bit 7: glyphs shown in this phase
    int cursorX = -1;             // cursor cell, or -1 when not shown
    int cursorY = -1;
};

// Widens a pixel rectangle of the text frame to whole cells.
Rect CellAligned(const Rect& r);
// The pixels of one cell of the text frame.
Rect CellRect(int col, int row);
// Adds each cell whose attribute blinks to `dirty`, for the blink's turn;
// whether there was one.
bool AddBlinkingCells(const Cell* cells, Rect& dirty);

// Draws the cells that meet `r` (pixels of the text frame), with `colours`
// the pixel value of each of the 16 colours. out points at pixel (0, 0).
void RenderText(const TextView& v, const std::uint32_t colours[16], std::uint32_t* out, int pitch,
                const Rect& r);
void RenderText(const TextView& v, const std::uint8_t colours[16], std::uint8_t* out, int pitch,
                const Rect& r);

// Copies the pixels of `r` from a 640 x 350 frame of palette indices.
void RenderGraphics(const std::uint8_t* frame, const std::uint32_t colours[16], std::uint32_t* out, int pitch,
                    const Rect& r);

}  // namespace kx::sdl
