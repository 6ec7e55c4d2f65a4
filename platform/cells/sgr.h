// The sequences a line is sent to place the cursor and set colours, as the
// terminal and the door both use them: ANSI colours by number, the exact
// RGB of the palette, or the ANSI-BBS attribute stepping. Pure: they only
// produce bytes. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// How many colours a terminal shows: 16 (each PC colour is the ANSI colour
// of its number, in the terminal's own palette), or any RGB (the PC's
// colours exactly).
enum class ColourDepth { Sixteen, Direct };

// The ANSI colour (0-7) that shows a PC colour's low three bits: brown, the
// PC's 6, is ANSI yellow (3), as PC terminals show it.
int AnsiColour(int pc);

// Appends the cursor move to `col`, `row` (0-based).
void AppendMove(std::string& out, int col, int row);

// The row of the 25 at the top of a screen of `viewRows` (1-25) that shows
// the cursor's row `cursorY`: `top` as it was, moved only as far as it
// must be.
int TopKeepingRow(int top, int cursorY, int viewRows);

// Appends the SGR parameter that makes PC colour `pc` (0-15) the foreground
// or the background: 30-37/90-97, 40-47/100-107, or 38;2;R;G;B / 48;2;R;G;B.
void AppendColour(std::string& out, int pc, bool background, ColourDepth depth);

// Appends what takes an ANSI-BBS terminal from attribute `current` (-1:
// unknown) to `attr` (colour 0-15 in bits 0-3, 0-7 in bits 4-6, blink in
// bit 7) with SGR 0, 1, 5, 30-37 and 40-47 only, and sets `current`.
// Nothing when they are the same.
void AppendSgr(std::string& out, int& current, std::uint8_t attr);

}  // namespace kx
