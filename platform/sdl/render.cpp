/*
 * Paints text cells or a frame of palette indices into the caller's pixel buffer, limited to the
 * area a rectangle touches. Text is widened to whole cells, each drawn in full from its glyph and
 * attribute; graphics are clipped and mapped pixel by pixel. Nothing is kept between calls: blink
 * phase and cursor arrive in the TextView.
 */
#include "platform/sdl/render.h"

#include <algorithm>

namespace kx::sdl {

Rect CellAligned(const Rect& r) {
    // Left and top round down, right and bottom round up: x 5..17 becomes 0..24 and y 20..33
    // becomes 16..48. Clipping to the frame comes first.
    Rect a{std::max(r.x0, 0) / kCellW * kCellW, std::max(r.y0, 0) / kCellH * kCellH,
           (std::min(r.x1, kTextWidth) + kCellW - 1) / kCellW * kCellW,
           (std::min(r.y1, kTextHeight) + kCellH - 1) / kCellH * kCellH};
    // A rectangle wholly off the frame would have crossed edges here, so it becomes the default
    // one.
    return a.Empty() ? Rect{} : a;
}

Rect CellRect(int col, int row) {
    return Rect{col * kCellW, row * kCellH, (col + 1) * kCellW, (row + 1) * kCellH};
}

bool AddBlinkingCells(const Cell* cells, Rect& dirty) {
    bool any = false;
    for (int i = 0; i < kCols * kRows; ++i) {
        if ((cells[i].attr & 0x80) == 0) continue;
        dirty.Add(CellRect(i % kCols, i / kCols));
        any = true;
    }
    return any;
}

namespace {

template <class Pixel>
void Render(const TextView& v, const Pixel colours[16], Pixel* out, int pitch, const Rect& r) {
    const Rect a = CellAligned(r);
    if (a.Empty()) return;
    for (int row = a.y0 / kCellH; row < a.y1 / kCellH; ++row) {
        for (int col = a.x0 / kCellW; col < a.x1 / kCellW; ++col) {
            const Cell c = v.cells[row * kCols + col];
            // Bit 7 means blink, which leaves three bits for the background: 0x9E is colour 14
            // blinking on colour 1.
            const Pixel bg = colours[(c.attr >> 4) & 7];
            const bool hidden = (c.attr & 0x80) != 0 && !v.blinkShown;
            const Pixel fg = hidden ? bg : colours[c.attr & 15];
            const bool cursor = row == v.cursorY && col == v.cursorX;
            const std::uint8_t* glyph = &kFont8x16[static_cast<std::size_t>(c.ch) * kCellH];
            // The pitch counts pixels, not bytes, because p is a Pixel pointer.
            Pixel* p = out + static_cast<std::ptrdiff_t>(row * kCellH) * pitch + col * kCellW;
            for (int line = 0; line < kCellH; ++line, p += pitch) {
                unsigned bits = glyph[line];
                // The cursor shows in the cell's foreground colour, even
                // where a blinking glyph is hidden.
                if (cursor && line >= kCursorTop && line <= kCursorBottom) {
                    std::fill(p, p + kCellW, colours[c.attr & 15]);
                    continue;
                }
                for (int x = 0; x < kCellW; ++x) p[x] = (bits & (0x80u >> x)) != 0 ? fg : bg;
            }
        }
    }
}

}  // namespace

void RenderText(const TextView& v, const std::uint32_t colours[16], std::uint32_t* out, int pitch,
                const Rect& r) {
    Render(v, colours, out, pitch, r);
}

void RenderText(const TextView& v, const std::uint8_t colours[16], std::uint8_t* out, int pitch,
                const Rect& r) {
    Render(v, colours, out, pitch, r);
}

void RenderGraphics(const std::uint8_t* frame, const std::uint32_t colours[16], std::uint32_t* out, int pitch,
                    const Rect& r) {
    // If nothing is left after clipping, the bounds meet or cross and the loops do not run.
    const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, kGraphWidth);
    const int y0 = std::max(r.y0, 0), y1 = std::min(r.y1, kGraphHeight);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s = frame + static_cast<std::ptrdiff_t>(y) * kGraphWidth;
        std::uint32_t* d = out + static_cast<std::ptrdiff_t>(y) * pitch;
        // The mask keeps any frame byte inside the 16 colours.
        for (int x = x0; x < x1; ++x) d[x] = colours[s[x] & 15];
    }
}

}  // namespace kx::sdl
