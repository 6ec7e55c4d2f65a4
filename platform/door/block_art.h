// The 640 x 350 graphics frame in code page 437 block characters for an
// ANSI-BBS terminal: each cell one of blank, full block, the four half
// blocks and the three shades, in a foreground of the 16 colours and a
// background of the 8 that every such terminal has. Pure. Internal to
// platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/door/ansi_bbs.h"
#include "platform/machine.h"

namespace kx {

// One cell of the art: its code page 437 byte and its attribute (colour
// 0-15 in bits 0-3, background 0-7 in bits 4-6).
struct ArtCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0;
    bool operator==(const ArtCell&) const = default;
};

// The cells the frame covers, from the top left, at 4:3: the caller's
// screen is taken for the PC's, whose 80 x 25 text filled a 4:3 monitor
// as the 640 x 350 graphics did. At 80 x 25 that is the whole screen.
struct ArtBox {
    int cols = 0, rows = 0;
};
ArtBox FitArt(const CallerSize& size);

// The cell that shows best the pixels [x0, x1) x [y0, y1) of `frame`.
ArtCell ChooseCell(const std::uint8_t* frame, int x0, int y0, int x1, int y1);

class BlockArtPainter {
   public:
    // The terminal no longer shows the last paint: the next one clears the
    // screen and draws every cell.
    void Invalidate() {
        valid_ = false;
        attr_ = -1;
    }

    // Appends what draws `frame` (palette indices) at the caller's top
    // left: the cells over `changed` (pixels) are worked out afresh, and
    // those that differ from what the terminal shows are sent. Gives the
    // rows the art covers.
    int Paint(const std::uint8_t* frame, const Rect& changed, const CallerSize& size, std::string& out);

   private:
    ArtBox box_;
    std::vector<ArtCell> now_, shown_;
    bool valid_ = false;
    int attr_ = -1;  // the terminal's attribute, -1 when unknown
};

}  // namespace kx
