// Draws the 640 x 350 graphics frame on a terminal: kitty graphics, sixel
// or Unicode block symbols, always in the palette's own colours. Pure: it
// only produces bytes. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

// Where the frame goes on a terminal: the program's screen (80 x 25 cells,
// or less of a smaller terminal) and, inside it from its top left, the
// picture at 4:3. What the picture leaves of the screen is black.
struct PictureGeometry {
    int screenCols = 0, screenRows = 0;
    int cols = 0, rows = 0;     // the picture's cells
    int cellW = 1, cellH = 2;   // the pixels of one cell, as the terminal says or as assumed
    bool operator==(const PictureGeometry&) const = default;
};
PictureGeometry GeometryFor(PixelMode mode, const TermSize& size);

// How many colours the terminal says it shows: 16 (the palette goes to the
// ANSI colours by number), or 256 or direct (the palette's exact RGB).
enum class ColourDepth { Sixteen, Indexed256, Direct };

class FramePainter {
   public:
    explicit FramePainter(PixelMode mode, ColourDepth depth = ColourDepth::Sixteen);

    // Appends the bytes that draw `frame` (640 x 350 palette indices) at the
    // terminal's top left and gives the rows that the picture covers. The
    // first paint draws the whole screen; later ones send only the part of
    // the picture that changed since the last paint, and nothing when
    // nothing did. The cursor is left hidden, somewhere on the screen.
    int Paint(const std::uint8_t* frame, const TermSize& size, std::string& out);

    // The terminal no longer shows the last paint (text mode, a cleared
    // screen, a resize, a resume): the next Paint draws everything.
    void Invalidate();

    // Appends what takes the painter's images off the terminal before text
    // is drawn where they were: kitty keeps them above the text otherwise.
    // (Text written over sixels replaces them by itself.)
    void AppendRemove(std::string& out) const;

   private:
    void PaintPixels(const std::uint8_t* frame, int tx0, int ty0, int tx1, int ty1, bool whole, std::string& out);
    void PaintSymbols(const std::uint8_t* frame, std::string& out);
    void PaintBlackRest(std::string& out) const;
    void AppendColour(std::string& out, int index, bool background) const;

    PixelMode mode_;
    ColourDepth depth_;
    PictureGeometry geometry_;
    bool valid_ = false;                // the terminal shows `shown_`
    std::vector<std::uint8_t> shown_;   // the frame as last painted
    std::vector<std::uint8_t> scaled_;  // pixel modes: one rectangle at the terminal's scale
    std::array<int, 4> patch_{};        // kitty: the patch's pixels, x0 y0 x1 y1; none when empty

    // Symbols: each cell as drawn, and as it is now.
    struct SymbolCell {
        char32_t ch = U' ';
        std::uint8_t fg = 0, bg = 0;
        bool operator==(const SymbolCell&) const = default;
    };
    std::vector<SymbolCell> cells_, next_;
};

}  // namespace kx
