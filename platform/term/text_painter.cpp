/*
 * Turns a screen of character cells into the escape sequences and UTF-8 text that bring a terminal
 * up to date. Paint compares the new cells with the copy kept from its last call, sends the
 * changed runs through SgrFor and AppendGlyph, and then keeps the new cells as shown. That copy is
 * right only if the caller delivers all the bytes appended; after a loss, Invalidate has to come
 * before the next Paint.
 */
#include "platform/term/text_painter.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kx {

namespace {

// Rewriting a few unchanged cells is cheaper than a cursor move.
constexpr int kJoinGap = 6;

}  // namespace

std::string SgrFor(std::uint8_t attr, ColourDepth depth) {
    std::string s = "\x1b[0;";
    AppendColour(s, attr & 0x0f, false, depth);
    s += ';';
    // Three bits of background, since bit 7 is blink: 0x9e gives foreground 14, background 1 and
    // blink.
    AppendColour(s, (attr >> 4) & 0x07, true, depth);
    if (attr & 0x80) s += ";5";
    s += 'm';
    return s;
}

void AppendGlyph(std::string& out, std::uint8_t ch) {
    char32_t c = kCp437[ch];
    // A table slip must never turn into a control sequence on the terminal.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = U' ';
    AppendUtf8(out, c);
}

void TextPainter::Paint(const TextCells& cells, int cursorX, int cursorY, int termCols, int termRows,
                        std::string& out) {
    const int viewRows = std::clamp(termRows, 1, kRows);
    const int top = TopKeepingRow(top_, cursorY, viewRows);
    // A moved window puts other rows on the terminal's lines, so shown_ no longer tells what
    // stands where and everything is drawn again.
    if (top != top_) {
        top_ = top;
        valid_ = false;
    }
    const std::size_t start = out.size();
    // Matches no attribute, so the first cell sent sets its colours.
    int attr = -1;
    const bool whole = !valid_;
    for (int row = top; row < top + viewRows; ++row) {
        int col = 0;
        while (col < kCols) {
            const auto at = [&](int c) {
                return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(c);
            };
            if (valid_ && cells[at(col)] == shown_[at(col)]) {
                ++col;
                continue;
            }
            // A run of changed cells, joined across short unchanged gaps.
            int end = col + 1;
            int lastChanged = col;
            // With column 10 changed, a change at 16 still joins the run; one at 17 starts its
            // own.
            while (end < kCols && end - lastChanged <= kJoinGap) {
                if (!valid_ || !(cells[at(end)] == shown_[at(end)])) lastChanged = end;
                ++end;
            }
            if (out.size() == start) out += "\x1b[?25l";
            AppendMove(out, col, row - top);
            for (int c = col; c <= lastChanged; ++c) {
                const Cell& cell = cells[at(c)];
                if (cell.attr != attr) {
                    out += SgrFor(cell.attr, depth_);
                    attr = cell.attr;
                }
                AppendGlyph(out, cell.ch);
            }
            col = lastChanged + 1;
        }
    }
    if (whole) {
        // What the text screen leaves of the terminal is black.
        const std::string black = SgrFor(0x07, depth_);
        // On 100 x 30, rows 0 to 24 get 20 blanks from column 80 and rows 25 to 29 get 100.
        for (int row = 0; row < termRows; ++row) {
            const int from = row < viewRows ? kCols : 0;
            if (from >= termCols) continue;
            AppendMove(out, from, row);
            if (attr != 0x07) out += black;
            attr = 0x07;
            out.append(static_cast<std::size_t>(termCols - from), ' ');
        }
    }
    shown_ = cells;
    valid_ = true;
    if (out.size() == start && cursorX == shownX_ && cursorY == shownY_) return;
    AppendMove(out, cursorX, cursorY - top);
    out += "\x1b[?25h";
    shownX_ = cursorX;
    shownY_ = cursorY;
}

std::string SmallTerminalNotice(int cols, int rows) {
    std::string text = "kxapp needs a terminal of at least 80 x 24 (this one is " + std::to_string(cols) +
                       " x " + std::to_string(rows) + ")";
    // A negative width would become a huge size_t below and cut nothing.
    if (cols < 1) cols = 1;
    if (text.size() > static_cast<std::size_t>(cols)) text.resize(static_cast<std::size_t>(cols));
    return text;
}

}  // namespace kx
