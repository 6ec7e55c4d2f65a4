#include "platform/door/block_art.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/planar.h"

namespace kx {
namespace {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

float ToLinear(std::uint32_t c) {
    const float v = static_cast<float>(c & 0xff) / 255.0F;
    return v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F);
}
float ToGamma(float v) {
    return v <= 0.0031308F ? v * 12.92F : 1.055F * std::pow(v, 1 / 2.4F) - 0.055F;
}

// How different two colours look (gamma-encoded), green counting most.
float Distance(const Rgb& a, const Rgb& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The 16 colours in linear light, where pixels mix as the eye mixes them
// from a little way off, and gamma-encoded, where differences are judged.
struct Palette {
    std::array<Rgb, 16> linear{}, gamma{};
    Palette() {
        for (std::size_t i = 0; i < 16; ++i) {
            linear[i] = {ToLinear(kPalette[i] >> 16), ToLinear(kPalette[i] >> 8), ToLinear(kPalette[i])};
            gamma[i] = {ToGamma(linear[i].r), ToGamma(linear[i].g), ToGamma(linear[i].b)};
        }
    }
};
const Palette& Colours() {
    static const Palette palette;
    return palette;
}

// The glyphs tried, with the quarters (top left, top right, bottom left,
// bottom right) their foreground covers. The shades are left out: on
// pictures this small their grain reads as noise, and the pictures' own
// dithering comes out as the colour it stands for.
struct Glyph {
    std::uint8_t ch;
    std::array<bool, 4> fg;
};
constexpr std::array<Glyph, 6> kGlyphs{{
    {0x20, {false, false, false, false}},
    {0xdb, {true, true, true, true}},    // full block
    {0xdf, {true, true, false, false}},  // upper half
    {0xdc, {false, false, true, true}},  // lower half
    {0xdd, {true, false, true, false}},  // left half
    {0xde, {false, true, false, true}},  // right half
}};

// The cell in its one form: a blank has no foreground, a full block in a
// dark colour is a blank in that background.
ArtCell Canonical(std::uint8_t ch, int fg, int bg) {
    if (ch == 0xdb && fg < 8) return {0x20, static_cast<std::uint8_t>(fg << 4)};
    if (ch == 0x20) return {0x20, static_cast<std::uint8_t>(bg << 4)};
    return {ch, static_cast<std::uint8_t>(fg | (bg << 4))};
}

}  // namespace

ArtBox FitArt(const CallerSize& size) {
    if (size.cols < 1 || size.rows < 1) return {};
    // A cell of the PC's 4:3 text screen is 1/80 wide and 1/25 high of it:
    // its width over its height is (4/80) / (3/25) = 5/12.
    int cols = std::min(size.cols, size.rows * 12 * 4 / (5 * 3));
    cols = std::max(cols, 1);
    const int rows = std::clamp(static_cast<int>(std::lround(cols * 5.0 * 3 / (4.0 * 12))), 1, size.rows);
    return {cols, rows};
}

ArtCell ChooseCell(const std::uint8_t* frame, int x0, int y0, int x1, int y1) {
    const int xm = std::max(x0 + 1, (x0 + x1) / 2);
    const int ym = std::max(y0 + 1, (y0 + y1) / 2);
    // The mean colour of each quarter, and which colours the cell holds.
    const Palette& pal = Colours();
    std::array<Rgb, 4> sum{};
    std::array<int, 4> count{};
    std::uint16_t present = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int c = frame[static_cast<std::size_t>(y) * kGraphWidth + static_cast<std::size_t>(x)] & 15;
            present = static_cast<std::uint16_t>(present | (1U << c));
            const std::size_t q = (y >= ym ? 2U : 0U) + (x >= xm ? 1U : 0U);
            const Rgb& l = pal.linear[static_cast<std::size_t>(c)];
            sum[q].r += l.r;
            sum[q].g += l.g;
            sum[q].b += l.b;
            ++count[q];
        }
    }
    // A cell one pixel wide or high has empty quarters: they take their
    // neighbour's pixels.
    for (std::size_t q = 1; q < 4; ++q) {
        if (count[q] > 0) continue;
        const std::size_t from = count[q ^ 1U] > 0 ? q ^ 1U : q ^ 2U;
        sum[q] = sum[from];
        count[q] = count[from];
    }
    std::array<Rgb, 4> mean{};
    for (std::size_t q = 0; q < 4; ++q) {
        const auto n = static_cast<float>(std::max(1, count[q]));
        mean[q] = {ToGamma(sum[q].r / n), ToGamma(sum[q].g / n), ToGamma(sum[q].b / n)};
    }

    // The foreground is one of the cell's colours; the background, which
    // has only the dark eight, any of them.
    float best = 1e30F;
    ArtCell chosen{};
    for (std::size_t fg = 0; fg < 16; ++fg) {
        if ((present & (1U << fg)) == 0) continue;
        for (std::size_t bg = 0; bg < 8; ++bg) {
            for (const Glyph& g : kGlyphs) {
                float cost = 0;
                for (std::size_t q = 0; q < 4; ++q) cost += Distance(mean[q], pal.gamma[g.fg[q] ? fg : bg]);
                if (cost < best - 1e-6F) {
                    best = cost;
                    chosen = Canonical(g.ch, static_cast<int>(fg), static_cast<int>(bg));
                }
            }
        }
    }
    return chosen;
}

int BlockArtPainter::Paint(const std::uint8_t* frame, const Rect& changed, const CallerSize& size,
                           std::string& out) {
    const ArtBox box = FitArt(size);
    if (box.cols == 0) return 0;
    const auto count = static_cast<std::size_t>(box.cols) * static_cast<std::size_t>(box.rows);
    Rect work = changed;
    if (box.cols != box_.cols || box.rows != box_.rows || now_.size() != count) {
        box_ = box;
        now_.assign(count, ArtCell{});
        valid_ = false;
    }
    if (!valid_) work = Rect{0, 0, kGraphWidth, kGraphHeight};

    // Each cell's pixels: columns and rows of the frame split evenly.
    const auto xAt = [&](int col) { return col * kGraphWidth / box.cols; };
    const auto yAt = [&](int row) { return row * kGraphHeight / box.rows; };
    for (int row = 0; row < box.rows; ++row) {
        const int y0 = yAt(row), y1 = std::max(y0 + 1, yAt(row + 1));
        if (y1 <= work.y0 || y0 >= work.y1) continue;
        for (int col = 0; col < box.cols; ++col) {
            const int x0 = xAt(col), x1 = std::max(x0 + 1, xAt(col + 1));
            if (x1 <= work.x0 || x0 >= work.x1) continue;
            now_[static_cast<std::size_t>(row) * box.cols + col] = ChooseCell(frame, x0, y0, x1, y1);
        }
    }

    int& attr = attr_;
    if (!valid_) {
        // A screen cleared in black: only cells that are not blank black
        // need sending.
        AppendSgr(out, attr, 0x00);
        out += "\x1b[2J";
        shown_.assign(count, ArtCell{' ', 0x00});
        valid_ = true;
    }
    const auto differs = [&](int col, int row) {
        if (IsLastCell(size, col, row)) return false;
        const std::size_t i = static_cast<std::size_t>(row) * box.cols + col;
        return !(now_[i] == shown_[i]);
    };
    // Where the terminal's cursor is, when known.
    int atX = -1, atY = -1;
    // Unchanged cells up to this many between two changed ones are sent
    // again rather than paying for a cursor move.
    constexpr int kJoinGap = 3;
    for (int row = 0; row < box.rows; ++row) {
        int col = 0;
        while (col < box.cols) {
            if (!differs(col, row)) {
                ++col;
                continue;
            }
            int last = col;
            for (int c = col + 1; c < box.cols && c - last <= kJoinGap; ++c)
                if (differs(c, row)) last = c;
            if (col != atX || row != atY) AppendMove(out, col, row);
            for (; col <= last; ++col) {
                const ArtCell& cell = now_[static_cast<std::size_t>(row) * box.cols + col];
                // A blank shows only its background: keep the foreground
                // already set.
                const std::uint8_t want =
                    cell.ch == 0x20 && attr >= 0
                        ? static_cast<std::uint8_t>((cell.attr & 0x70) | (attr & 0x0f))
                        : cell.attr;
                AppendSgr(out, attr, want);
                out += static_cast<char>(cell.ch);
            }
            atX = col < size.cols ? col : -1;
            atY = row;
        }
    }
    shown_ = now_;
    return box.rows;
}

}  // namespace kx
