// The 640 x 350 graphics frame as character cells: each cell one block
// symbol in two of the palette's colours, chosen to show the cell's pixels
// as the eye sees them from a little way off. One painter for every line
// that takes cells: what symbols the line's font has, whether it takes
// code page 437 or UTF-8, and which colours it shows are its parameters
// (the terminal's Unicode symbols in 16 or exact colours, the door's code
// page 437 blocks in 16 foregrounds on the 8 dark backgrounds). Pure: it
// only produces bytes. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cells/sgr.h"
#include "platform/machine.h"

namespace kx {

// What a line takes.
struct CellLine {
    enum class Symbols {
        // Blank, the full block, the four half blocks, a thin line across
        // and down, a small square: code page 437 has them, and so has
        // every font.
        Blocks,
        // Those, the quadrants and the eighth blocks: Unicode's block
        // elements, which terminal fonts have (a console font of code
        // page 437 does not).
        Fine,
    };
    enum class Colours {
        Sixteen,  // the 16 colours by number, foreground and background
        Direct,   // the palette's exact RGB
        Bbs,      // 16 foregrounds on the 8 dark backgrounds, by ANSI-BBS attributes
    };
    Symbols symbols = Symbols::Fine;
    bool cp437 = false;  // code page 437 bytes rather than UTF-8
    Colours colours = Colours::Sixteen;
    // A whole paint clears the screen first and then sends only the cells
    // that are not blank black: fewer bytes on a slow line.
    bool clearFirst = false;
    // The screen's bottom right cell is never written: a character there
    // scrolls many ANSI-BBS terminals.
    bool lastCellScrolls = false;
};

// Where the picture stands on a screen, in cells.
struct CellPlace {
    int col = 0, row = 0, cols = 0, rows = 0;
    bool operator==(const CellPlace&) const = default;
};

// The largest box of the shape of the PC's 80 x 25 text screen that a
// screen of `cols` x `rows` holds, at its top left or centred. The PC's
// monitor showed that text screen and the 640 x 350 frame on the same 4:3
// glass, so the frame takes the cells that the text screen takes: all of
// an 80 x 25 screen, 160 x 50 of a 160 x 50 one.
CellPlace FitScreenShape(int cols, int rows, bool centred);

// The frame's pixels [x0, x1) x [y0, y1) that cell (col, row) of `place`
// shows (fractions of a pixel where the cells do not divide the frame).
struct PixelSpan {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
PixelSpan CellPixels(const CellPlace& place, int col, int row);

// One cell of the picture: its symbol, and the colours it is drawn in. A
// blank has its background alone (fg == bg).
struct ArtCell {
    char32_t ch = U' ';
    std::uint8_t fg = 0, bg = 0;
    bool operator==(const ArtCell&) const = default;
};

// The cell that shows best the pixels [x0, x1) x [y0, y1) of `frame`
// (fractions of a pixel allowed) on `line`. Its colours are ones of those
// pixels; on a line with only the dark eight for the background and
// pixels of none of them, the background is the dark half of a bright one.
ArtCell ChooseCell(const CellLine& line, const std::uint8_t* frame, double x0, double y0, double x1,
                   double y1);

class CellArtPainter {
   public:
    explicit CellArtPainter(CellLine line) : line_(line) {}

    // The line no longer shows the last paint: the next one draws every
    // cell (after clearing the screen, with clearFirst).
    void Invalidate() { valid_ = false; }

    // Appends what draws `frame` (palette indices) in `place` on a screen
    // of `screenCols` x `screenRows`: the cells over `changed` (pixels) are
    // worked out afresh, and those that differ from what the line shows are
    // sent. A new place draws everything.
    void Paint(const std::uint8_t* frame, const Rect& changed, const CellPlace& place, int screenCols,
               int screenRows, std::string& out);

   private:
    void AppendCell(const ArtCell& cell, std::string& out);

    CellLine line_;
    CellPlace place_;
    int subW_ = 0, subH_ = 0;               // the points each cell is judged on
    std::vector<std::vector<float>> mask_;  // each symbol's share of those points
    std::vector<ArtCell> now_, shown_;
    bool valid_ = false;
    int attr_ = -1;          // ANSI-BBS: the line's attribute, -1 when unknown
    int fg_ = -1, bg_ = -1;  // else: the colours set in this paint, -1 when not yet
};

}  // namespace kx
