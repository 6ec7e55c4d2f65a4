// What a caller's ANSI-BBS terminal is sent: code page 437 bytes, cursor
// positions and the colour sequences such terminals know (SGR 0, 1 for a
// bright foreground, 5 for attribute bit 7, 30-37 and 40-47). The text
// screen is painted cell by cell, changed cells only. Pure: it only
// produces bytes. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/cells/sgr.h"
#include "platform/machine.h"

namespace kx {

// The caller's screen in cells.
struct CallerSize {
    int cols = 80, rows = 25;
};

// The byte sent for a cell's character: control bytes, which a terminal
// would act on, go as blanks.
std::uint8_t ShownByte(std::uint8_t ch);

// Whether cell (col, row) is the caller's bottom right one, which is never
// written: on many ANSI-BBS terminals a character there scrolls the screen.
inline bool IsLastCell(const CallerSize& size, int col, int row) {
    return col == size.cols - 1 && row == size.rows - 1;
}

class BbsTextPainter {
   public:
    using Cells = std::array<Cell, kCellCount>;

    // The terminal's content is unknown: the next Paint draws every cell.
    void Invalidate() {
        valid_ = false;
        attr_ = -1;
    }

    // Appends what makes the terminal show `cells` with the cursor at
    // (cursorX, cursorY). A caller's screen with fewer than 25 rows shows
    // the rows around the cursor, one with fewer than 80 columns the left
    // part of each row.
    void Paint(const Cells& cells, int cursorX, int cursorY, const CallerSize& size, std::string& out);

   private:
    Cells shown_{};
    bool valid_ = false;
    int top_ = 0;  // the machine's row at the top of the caller's screen
    int shownX_ = -1, shownY_ = -1;
    int attr_ = -1;  // the terminal's attribute, -1 when unknown
};

}  // namespace kx
