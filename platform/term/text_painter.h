// Brings a terminal from the text screen it shows to the machine's, with as
// few bytes as it can. Pure: it only produces bytes. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace kx {

using TextCells = std::array<Cell, kCellCount>;

// The ANSI colour (0-7) that shows a PC colour's low three bits: brown, the
// PC's 6, is ANSI yellow (3), as PC terminals show it.
int AnsiColour(int pc);

// Appends the cursor move to `col`, `row` (0-based).
void AppendMove(std::string& out, int col, int row);

// The SGR sequence for a PC attribute: foreground 30-37/90-97, background
// 40-47, blink as SGR 5. Starts from a reset, so it stands alone.
std::string SgrFor(std::uint8_t attr);

// Appends the UTF-8 of the glyph that byte `ch` shows. Never a control byte
// or a C1 code, whatever `ch` is.
void AppendGlyph(std::string& out, std::uint8_t ch);

class TextPainter {
   public:
    // The terminal's content is unknown (first paint, resize, resume): the
    // next Paint draws every cell.
    void Invalidate() {
        valid_ = false;
        shownX_ = shownY_ = -1;
    }

    // Appends what makes the terminal show `cells` at its top left with the
    // cursor at (cursorX, cursorY), and remembers it as shown.
    void Paint(const TextCells& cells, int cursorX, int cursorY, std::string& out);

   private:
    TextCells shown_{};
    bool valid_ = false;
    int shownX_ = -1, shownY_ = -1;
};

// The one-line notice for a terminal smaller than 80 x 25, cut to its width.
std::string SmallTerminalNotice(int cols, int rows);

}  // namespace kx
