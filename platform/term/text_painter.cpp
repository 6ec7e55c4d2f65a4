#include "platform/term/text_painter.h"

#include "platform/cp437.h"

namespace kx {

int AnsiColour(int pc) {
    // PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[pc & 7];
}

void AppendMove(std::string& out, int col, int row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

namespace {

// Rewriting a few unchanged cells is cheaper than a cursor move.
constexpr int kJoinGap = 6;

}  // namespace

std::string SgrFor(std::uint8_t attr) {
    const int fg = attr & 0x0f;
    const int bg = (attr >> 4) & 0x07;
    std::string s = "\x1b[0;";
    s += std::to_string((fg & 8 ? 90 : 30) + AnsiColour(fg));
    s += ';';
    s += std::to_string(40 + AnsiColour(bg));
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

void TextPainter::Paint(const TextCells& cells, int cursorX, int cursorY, std::string& out) {
    const std::size_t start = out.size();
    int attr = -1;
    for (int row = 0; row < kRows; ++row) {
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
            while (end < kCols && end - lastChanged <= kJoinGap) {
                if (!valid_ || !(cells[at(end)] == shown_[at(end)])) lastChanged = end;
                ++end;
            }
            if (out.size() == start) out += "\x1b[?25l";
            AppendMove(out, col, row);
            for (int c = col; c <= lastChanged; ++c) {
                const Cell& cell = cells[at(c)];
                if (cell.attr != attr) {
                    out += SgrFor(cell.attr);
                    attr = cell.attr;
                }
                AppendGlyph(out, cell.ch);
            }
            col = lastChanged + 1;
        }
    }
    shown_ = cells;
    valid_ = true;
    if (out.size() == start && cursorX == shownX_ && cursorY == shownY_) return;
    AppendMove(out, cursorX, cursorY);
    out += "\x1b[?25h";
    shownX_ = cursorX;
    shownY_ = cursorY;
}

std::string SmallTerminalNotice(int cols, int rows) {
    std::string text = "kxapp needs a terminal of at least 80 x 25 (this one is " + std::to_string(cols) +
                       " x " + std::to_string(rows) + ")";
    if (cols < 1) cols = 1;
    if (text.size() > static_cast<std::size_t>(cols)) text.resize(static_cast<std::size_t>(cols));
    return text;
}

}  // namespace kx
