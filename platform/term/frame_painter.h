// Draws the 640 x 350 graphics frame on a terminal: kitty graphics, sixel
// or Unicode block symbols (the cell painter's), always in the palette's
// own colours. Pure: it only produces bytes. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cells/cell_art.h"
#include "platform/cells/sgr.h"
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

// Where the frame goes on a terminal: the picture as large as the whole
// terminal holds it, centred or from the top left; what it leaves of the
// terminal is black. In pixels the picture is 4:3 on the terminal's own
// cells; in symbols it takes the cells the PC's 80 x 25 text screen would
// (FitScreenShape), as the PC's monitor showed both on the same glass. A
// sixel picture stays above the terminal's last row.
struct PictureGeometry {
    int termCols = 0, termRows = 0;
    int col = 0, row = 0;       // the picture's top left cell
    int cols = 0, rows = 0;     // the picture's cells
    int cellW = 1, cellH = 2;   // the pixels of one cell, as the terminal says or as assumed
    bool operator==(const PictureGeometry&) const = default;
};
PictureGeometry GeometryFor(PixelMode mode, const TermSize& size, bool centred = true);

class FramePainter {
   public:
    // `symbols`: what the terminal's font has, when symbols are drawn.
    explicit FramePainter(PixelMode mode, ColourDepth depth = ColourDepth::Sixteen,
                          CellLine::Symbols symbols = CellLine::Symbols::Fine, bool centred = true);

    // Appends the bytes that draw `frame` (640 x 350 palette indices) and
    // gives the first row below the picture. The first paint draws the
    // whole terminal; later ones send only the part of the picture that
    // changed since the last paint, and nothing when nothing did. The
    // cursor is left hidden, somewhere on the screen.
    int Paint(const std::uint8_t* frame, const TermSize& size, std::string& out);

    // The terminal no longer shows the last paint (text mode, a cleared
    // screen, a resize, a resume): the next Paint draws everything.
    void Invalidate();

    // Appends what takes the painter's images off the terminal before text
    // is drawn where they were: kitty keeps them above the text otherwise.
    // (Text written over sixels replaces them by itself.)
    void AppendRemove(std::string& out) const;

   private:
    void PaintPixels(const std::uint8_t* frame, int tx0, int ty0, int tx1, int ty1, bool whole,
                     std::string& out);
    void PaintBlackRest(std::string& out) const;

    PixelMode mode_;
    ColourDepth depth_;
    bool centred_;
    CellArtPainter cells_;  // symbols
    PictureGeometry geometry_;
    bool valid_ = false;                // the terminal shows `shown_`
    std::vector<std::uint8_t> shown_;   // the frame as last painted
    std::vector<std::uint8_t> scaled_;  // pixel modes: one rectangle at the terminal's scale
    std::array<int, 4> patch_{};        // kitty: the patch's pixels, x0 y0 x1 y1; none when empty
};

}  // namespace kx
