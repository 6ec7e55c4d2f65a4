/*
 * Builds terminal escape sequences for cursor moves and colours, appending them to the caller's
 * string. AppendSgr sends complete sequences and tracks the attribute in the caller's variable,
 * while AppendColour adds bare parameters that the caller must wrap in the introducer and the
 * closing "m".
 */
#include "platform/cells/sgr.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/planar.h"

namespace kx {
namespace {

void AddParam(std::string& out, bool& first, int p) {
    out += first ? "\x1b[" : ";";
    out += std::to_string(p);
    first = false;
}

}  // namespace

int AnsiColour(int pc) {
    // PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[pc & 7];
}

void AppendMove(std::string& out, int col, int row) {
    // Terminal positions are one-based and the row comes first.
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

int TopKeepingRow(int top, int cursorY, int viewRows) {
    // The view must be no taller than kRows, or the clamp's bounds cross. With 24 of 25 rows in
    // view, cursor row 24 moves top from 0 to 1.
    top = std::clamp(top, 0, kRows - viewRows);
    if (cursorY < top) top = cursorY;
    if (cursorY >= top + viewRows) top = cursorY - viewRows + 1;
    return top;
}

void AppendColour(std::string& out, int pc, bool background, ColourDepth depth) {
    pc &= 15;
    if (depth == ColourDepth::Sixteen) {
        // Bright colours have their own bases: foreground 12 gives 90 + 1 = 91.
        const int base = background ? (pc < 8 ? 40 : 100) : (pc < 8 ? 30 : 90);
        out += std::to_string(base + AnsiColour(pc));
        return;
    }
    const std::uint32_t rgb = kPalette[pc];
    out += background ? "48;2;" : "38;2;";
    out += std::to_string(rgb >> 16 & 255);
    out += ';';
    out += std::to_string(rgb >> 8 & 255);
    out += ';';
    out += std::to_string(rgb & 255);
}

void AppendSgr(std::string& out, int& current, std::uint8_t attr) {
    if (current == attr) return;
    const bool bright = (attr & 0x08) != 0;
    const bool blink = (attr & 0x80) != 0;
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    bool first = true;
    // Bold and blink are only ever turned off by a reset.
    const bool reset = current < 0 || ((current & 0x08) != 0 && !bright) || ((current & 0x80) != 0 && !blink);
    // A reset also drops the colours, so both are sent again: 0x0f to 0x07 gives 0;37;40.
    if (reset) {
        AddParam(out, first, 0);
        if (bright) AddParam(out, first, 1);
        if (blink) AddParam(out, first, 5);
        AddParam(out, first, 30 + AnsiColour(fg));
        AddParam(out, first, 40 + AnsiColour(bg));
    } else {
        // Without a reset only differences go out: 0x07 to 0x1e gives 1;33;44. The early return
        // ensures at least one parameter, and so the introducer, before the "m".
        if (bright && (current & 0x08) == 0) AddParam(out, first, 1);
        if (blink && (current & 0x80) == 0) AddParam(out, first, 5);
        if (fg != (current & 0x07)) AddParam(out, first, 30 + AnsiColour(fg));
        if (bg != ((current >> 4) & 0x07)) AddParam(out, first, 40 + AnsiColour(bg));
    }
    out += 'm';
    current = attr;
}

}  // namespace kx
