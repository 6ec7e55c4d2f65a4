// Draws the 640 x 350 graphics frame on a terminal through libchafa: kitty
// graphics, sixel or Unicode symbols. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/term/term_caps.h"

namespace kx {

// The terminal's size in cells and, when it tells, in pixels.
struct TermSize {
    int cols = 80, rows = 24;
    int xpixel = 0, ypixel = 0;
};

// The largest rectangle of whole cells, from the top left, that shows the
// frame at 4:3 on cells of the given pixel size.
struct CellBox {
    int cols = 0, rows = 0;
};
CellBox FitFourThree(int termCols, int termRows, int cellW, int cellH);

enum class ColourDepth { Sixteen, Indexed256, Direct };

class FramePainter {
   public:
    FramePainter(PixelMode mode, ColourDepth depth);
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Appends the bytes that draw `frame` (palette indices) at the terminal's
    // top left; gives the rows it covers. With symbols only the cells that
    // differ from the last paint are sent, and nothing when none does.
    int Paint(const std::uint8_t* frame, const TermSize& size, std::string& out);

    // The terminal no longer shows the last paint (text mode, a cleared
    // screen, a resize, a resume): the next Paint draws every cell.
    void Invalidate();

   private:
    void PaintChangedCells(std::string& out);

    PixelMode mode_;
    ColourDepth depth_;
    struct Chafa;
    Chafa* chafa_;
};

}  // namespace kx
