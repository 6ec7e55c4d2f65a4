#include "platform/door/ansi_bbs.h"

#include <algorithm>

namespace kx {
namespace {

// Rewriting a few unchanged cells is cheaper than a cursor move.
constexpr int kJoinGap = 6;

}  // namespace

std::uint8_t ShownByte(std::uint8_t ch) {
    return ch < 0x20 || ch == 0x7f ? ' ' : ch;
}

void BbsTextPainter::Paint(const Cells& cells, int cursorX, int cursorY, const CallerSize& size,
                           std::string& out) {
    const int viewRows = std::min(kRows, size.rows);
    const int viewCols = std::min(kCols, size.cols);
    // Keep the cursor's row on the caller's screen.
    const int top = TopKeepingRow(top_, cursorY, viewRows);
    if (top != top_) {
        top_ = top;
        valid_ = false;
    }
    const std::size_t start = out.size();
    // Where the terminal's cursor is: after the last paint, the cursor.
    int atX = shownX_ < viewCols ? shownX_ : -1, atY = shownY_ - top;
    if (!valid_) {
        // A clean screen to paint on, blank in light grey on black: only
        // the other cells need sending, and what lies beyond 80 x 25 stays
        // blank.
        AppendSgr(out, attr_, 0x07);
        out += "\x1b[2J";
        shown_.fill(Cell{' ', 0x07});
        valid_ = true;
        shownX_ = shownY_ = -1;
        atX = atY = -1;
    }
    const auto at = [](int col, int row) {
        return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
    };
    // The screen moved up a few rows, as the form's does at the bottom:
    // line feeds on the terminal's bottom row move it up too, and only the
    // new rows are sent instead of the whole screen.
    if (size.rows <= kRows) {
        const Cell blank{' ', 0x07};
        // Cells that differ when the terminal's rows have moved up k.
        const auto differing = [&](int k) {
            int n = 0;
            for (int row = top; row < top + viewRows; ++row) {
                for (int col = 0; col < viewCols; ++col) {
                    const Cell& was = row + k < top + viewRows ? shown_[at(col, row + k)] : blank;
                    n += cells[at(col, row)] == was ? 0 : 1;
                }
            }
            return n;
        };
        int best = 0, fewest = differing(0);
        for (int k = 1; k <= 4 && k < viewRows; ++k) {
            if (const int n = differing(k); n < fewest / 2 && n < fewest - k * 8) {
                best = k;
                fewest = n;
            }
        }
        if (best > 0) {
            AppendSgr(out, attr_, 0x07);
            AppendMove(out, 0, size.rows - 1);
            out.append(static_cast<std::size_t>(best), '\n');
            for (int row = top; row < top + viewRows; ++row)
                for (int col = 0; col < kCols; ++col)
                    shown_[at(col, row)] = row + best < top + viewRows ? shown_[at(col, row + best)] : blank;
            atX = atY = -1;
        }
    }
    const auto changed = [&](int col, int row) {
        if (IsLastCell(size, col, row - top)) return false;
        return !(cells[at(col, row)] == shown_[at(col, row)]);
    };
    for (int row = top; row < top + viewRows; ++row) {
        int col = 0;
        while (col < viewCols) {
            if (!changed(col, row)) {
                ++col;
                continue;
            }
            // A run of changed cells, joined across short unchanged gaps.
            int last = col;
            for (int c = col + 1; c < viewCols && c - last <= kJoinGap; ++c)
                if (changed(c, row)) last = c;
            if (col != atX || row - top != atY) AppendMove(out, col, row - top);
            for (int c = col; c <= last; ++c) {
                const Cell& cell = cells[at(c, row)];
                AppendSgr(out, attr_, cell.attr);
                out += static_cast<char>(ShownByte(cell.ch));
            }
            col = last + 1;
            // Past the last column the terminal may have wrapped or not.
            atX = col < size.cols ? col : -1;
            atY = row - top;
        }
    }
    shown_ = cells;
    // The bottom right cell keeps what the terminal has there: nothing.
    if (size.rows <= kRows && size.cols <= kCols) shown_[at(size.cols - 1, top + size.rows - 1)] = Cell{' ', 0x07};
    if (out.size() == start && cursorX == shownX_ && cursorY == shownY_) return;
    const int wantX = std::min(cursorX, viewCols - 1);
    if (wantX != atX || cursorY - top != atY) AppendMove(out, wantX, cursorY - top);
    shownX_ = cursorX;
    shownY_ = cursorY;
}

}  // namespace kx
