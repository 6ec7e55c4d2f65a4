// Brings a terminal from the text screen it shows to the machine's, with as
// few bytes as it can. Pure: it only produces bytes. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/cells/sgr.h"
#include "platform/machine.h"

namespace kx {

using TextCells = std::array<Cell, kCellCount>;

// The SGR sequence for a PC attribute: foreground 30-37/90-97, background
// 40-47 (or both in exact RGB), blink as SGR 5. Starts from a reset, so it
// stands alone.
std::string SgrFor(std::uint8_t attr, ColourDepth depth = ColourDepth::Sixteen);

// Appends the UTF-8 of the glyph that byte `ch` shows. Never a control byte
// or a C1 code, whatever `ch` is.
void AppendGlyph(std::string& out, std::uint8_t ch);

// The fewest rows the text screen is shown in: a window of the 25 that
// holds the cursor's row.
constexpr int kFewestRows = kRows - 1;

class TextPainter {
   public:
    explicit TextPainter(ColourDepth depth = ColourDepth::Sixteen) : depth_(depth) {}

    // The terminal's content is unknown (first paint, resize, resume): the
    // next Paint draws every cell.
    void Invalidate() {
        valid_ = false;
        shownX_ = shownY_ = -1;
    }

    // Appends what makes a terminal of `termCols` x `termRows` (at least
    // 80 x 24) show `cells` at its top left with the cursor at (cursorX,
    // cursorY), the rest of it black, and remembers it as shown. With fewer
    // than 25 rows it shows the rows around the cursor's.
    void Paint(const TextCells& cells, int cursorX, int cursorY, int termCols, int termRows,
               std::string& out);

    // The machine's row at the terminal's top.
    [[nodiscard]] int Top() const { return top_; }

   private:
    ColourDepth depth_;
    TextCells shown_{};
    bool valid_ = false;
    int shownX_ = -1, shownY_ = -1;
    int top_ = 0;
};

// The one-line notice for a terminal smaller than 80 x 24, cut to its width.
std::string SmallTerminalNotice(int cols, int rows);

}  // namespace kx
