#include "platform/term/frame_painter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/cp437.h"
#include "platform/planar.h"
#include "platform/term/pixel_codecs.h"
#include "platform/term/text_painter.h"

namespace kx {

namespace {


// The ids of kitty's two images: the picture, and a patch above it that
// holds what changed since the picture was sent. Any numbers would do,
// ones unlikely to be another program's.
constexpr const char* kKittyPicture = "19288";
constexpr const char* kKittyPatch = "19289";

// Unchanged cells up to this many between two changed ones are sent again
// rather than paying for another cursor move.
constexpr int kMergeGap = 2;

// The frame's pixels along one axis (n of them) shown on m pixels of the
// terminal, the first and the last of them kept: terminal pixel t shows
// frame pixel t * (n - 1) / (m - 1).
struct Axis {
    int n, m;
    [[nodiscard]] int Source(int t) const { return m > 1 ? t * (n - 1) / (m - 1) : 0; }
    // The first terminal pixel that shows frame pixel `x` or one after it.
    [[nodiscard]] int FirstShowing(int x) const {
        if (m <= 1) return x > 0 ? m : 0;
        return std::min(m, (x * (m - 1) + n - 2) / (n - 1));
    }
};

// --- block symbols ------------------------------------------------------------

// A symbol's shape on an 8 x 8 grid of the cell, bit row * 8 + column set
// where it shows its foreground.
struct Shape {
    std::uint64_t bits;
    char32_t ch;
};

constexpr std::uint64_t Rows(int from, int to) {
    std::uint64_t m = 0;
    for (int r = from; r < to; ++r) m |= std::uint64_t{0xff} << (r * 8);
    return m;
}
constexpr std::uint64_t Cols(int from, int to) {
    std::uint64_t m = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = from; c < to; ++c) m |= std::uint64_t{1} << (r * 8 + c);
    return m;
}
constexpr std::uint64_t kUL = Rows(0, 4) & Cols(0, 4), kUR = Rows(0, 4) & Cols(4, 8);
constexpr std::uint64_t kLL = Rows(4, 8) & Cols(0, 4), kLR = Rows(4, 8) & Cols(4, 8);

// The block elements that every terminal font has, the blank first: on a
// tie the plainer symbol wins. Each is tried in both colourings, so the
// lower and right halves and the full block (the upper and left halves and
// the blank, coloured the other way round) are not needed.
constexpr std::array<Shape, 27> kShapes{{
    {0, U' '},
    {Rows(0, 4), U'\u2580'},
    {Cols(0, 4), U'\u258c'},
    {Rows(7, 8), U'\u2581'},
    {Rows(6, 8), U'\u2582'},
    {Rows(5, 8), U'\u2583'},
    {Rows(3, 8), U'\u2585'},
    {Rows(2, 8), U'\u2586'},
    {Rows(1, 8), U'\u2587'},
    {Rows(0, 1), U'\u2594'},
    {Cols(0, 7), U'\u2589'},
    {Cols(0, 6), U'\u258a'},
    {Cols(0, 5), U'\u258b'},
    {Cols(0, 3), U'\u258d'},
    {Cols(0, 2), U'\u258e'},
    {Cols(0, 1), U'\u258f'},
    {Cols(7, 8), U'\u2595'},
    {kLL, U'\u2596'},
    {kLR, U'\u2597'},
    {kUL, U'\u2598'},
    {kUL | kLL | kLR, U'\u2599'},
    {kUL | kLR, U'\u259a'},
    {kUL | kUR | kLL, U'\u259b'},
    {kUL | kUR | kLR, U'\u259c'},
    {kUR, U'\u259d'},
    {kUR | kLL, U'\u259e'},
    {kUR | kLL | kLR, U'\u259f'},
}};

}  // namespace

CellBox FitFourThree(int termCols, int termRows, int cellW, int cellH) {
    if (termCols < 1 || termRows < 1 || cellW < 1 || cellH < 1) return {};
    // Width over height of the shown frame is 4/3: cols*cellW / (rows*cellH).
    int cols = std::min(termCols, (termRows * cellH * 4) / (3 * cellW));
    cols = std::max(cols, 1);
    int rows = static_cast<int>(std::lround(static_cast<double>(cols) * cellW * 3 / (4.0 * cellH)));
    rows = std::clamp(rows, 1, termRows);
    return {cols, rows};
}

PictureGeometry GeometryFor(PixelMode mode, const TermSize& size) {
    PictureGeometry g;
    g.screenCols = std::min(kCols, size.cols);
    g.screenRows = std::min(kRows, size.rows);
    if (g.screenCols < 1 || g.screenRows < 1) return {};
    if (size.xpixel > 0 && size.ypixel > 0) {
        g.cellW = std::max(1, size.xpixel / size.cols);
        g.cellH = std::max(1, size.ypixel / size.rows);
    } else if (mode != PixelMode::Symbols) {
        g.cellW = 10;  // a usual terminal cell, when it does not say
        g.cellH = 20;
    }
    int pictureRows = g.screenRows;
    // A sixel image that reaches the terminal's last row scrolls the whole
    // screen up a row when it ends, so it stays above that row.
    if (mode == PixelMode::Sixel && pictureRows >= size.rows) pictureRows = size.rows - 1;
    const CellBox box = FitFourThree(g.screenCols, pictureRows, g.cellW, g.cellH);
    g.cols = box.cols;
    g.rows = box.rows;
    return g;
}

FramePainter::FramePainter(PixelMode mode, ColourDepth depth) : mode_(mode), depth_(depth) {}

void FramePainter::Invalidate() {
    valid_ = false;
}

void FramePainter::AppendRemove(std::string& out) const {
    if (mode_ == PixelMode::Kitty) {
        for (const char* id : {kKittyPicture, kKittyPatch}) {
            out += "\x1b_Ga=d,d=I,q=2,i=";
            out += id;
            out += "\x1b\\";
        }
    }
}

int FramePainter::Paint(const std::uint8_t* frame, const TermSize& size, std::string& out) {
    const PictureGeometry g = GeometryFor(mode_, size);
    if (g.cols < 1 || g.rows < 1) return 0;
    if (!(g == geometry_)) {
        geometry_ = g;
        valid_ = false;
    }
    const bool whole = !valid_;
    // The changed part of the frame, as a rectangle of pixels.
    int x0 = 0, y0 = 0, x1 = kGraphWidth, y1 = kGraphHeight;
    if (!whole) {
        x0 = kGraphWidth;
        y0 = kGraphHeight;
        x1 = y1 = 0;
        for (int y = 0; y < kGraphHeight; ++y) {
            const std::uint8_t* now = frame + static_cast<std::size_t>(y) * kGraphWidth;
            const std::uint8_t* was = shown_.data() + static_cast<std::size_t>(y) * kGraphWidth;
            int first = 0;
            while (first < kGraphWidth && now[first] == was[first]) ++first;
            if (first == kGraphWidth) continue;
            int last = kGraphWidth - 1;
            while (now[last] == was[last]) --last;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        if (x0 >= x1) return g.rows;
    }

    const std::size_t start = out.size();
    out += "\x1b[0m\x1b[?25l";
    const std::size_t body = out.size();
    if (mode_ == PixelMode::Symbols) {
        PaintSymbols(frame, out);
    } else {
        // The terminal's pixels that show the changed ones.
        const Axis ax{kGraphWidth, g.cols * g.cellW}, ay{kGraphHeight, g.rows * g.cellH};
        const int tx0 = ax.FirstShowing(x0), tx1 = ax.FirstShowing(x1);
        const int ty0 = ay.FirstShowing(y0), ty1 = ay.FirstShowing(y1);
        if (tx0 < tx1 && ty0 < ty1) PaintPixels(frame, tx0, ty0, tx1, ty1, whole, out);
    }
    if (whole) PaintBlackRest(out);
    shown_.assign(frame, frame + kFramePixels);
    valid_ = true;
    if (out.size() == body) {
        out.resize(start);
    } else {
        out += "\x1b[0m";
    }
    return g.rows;
}

void FramePainter::PaintPixels(const std::uint8_t* frame, int tx0, int ty0, int tx1, int ty1, bool whole,
                               std::string& out) {
    const PictureGeometry& g = geometry_;
    const int w = g.cols * g.cellW, h = g.rows * g.cellH;
    if (whole) {
        tx0 = ty0 = 0;
        tx1 = w;
        ty1 = h;
    } else {
        // An image starts at the top left of the cursor's cell, and covers
        // whole cells: mlterm fills the rest of a cell it cuts with its own
        // background.
        tx0 -= tx0 % g.cellW;
        ty0 -= ty0 % g.cellH;
        tx1 = std::min(w, (tx1 + g.cellW - 1) / g.cellW * g.cellW);
        ty1 = std::min(h, (ty1 + g.cellH - 1) / g.cellH * g.cellH);
        if (mode_ == PixelMode::Kitty) {
            // The patch grows to hold every change since the picture: sent
            // again whole, it replaces the last one (only kitty itself can
            // edit an image in place).
            if (patch_[0] < patch_[2]) {
                tx0 = std::min(tx0, patch_[0]);
                ty0 = std::min(ty0, patch_[1]);
                tx1 = std::max(tx1, patch_[2]);
                ty1 = std::max(ty1, patch_[3]);
            }
            patch_ = {tx0, ty0, tx1, ty1};
        }
    }
    const int rw = tx1 - tx0, rh = ty1 - ty0;
    scaled_.resize(static_cast<std::size_t>(rw) * static_cast<std::size_t>(rh));
    const Axis ax{kGraphWidth, w}, ay{kGraphHeight, h};
    for (int y = 0; y < rh; ++y) {
        const std::uint8_t* src = frame + static_cast<std::size_t>(ay.Source(ty0 + y)) * kGraphWidth;
        std::uint8_t* dst = scaled_.data() + static_cast<std::size_t>(y) * rw;
        for (int x = 0; x < rw; ++x) dst[x] = src[ax.Source(tx0 + x)] & 15;
    }
    const IndexImage image{scaled_.data(), rw, rh, static_cast<std::size_t>(rw)};
    if (mode_ == PixelMode::Sixel) {
        AppendMove(out, tx0 / g.cellW, ty0 / g.cellH);
        AppendSixel(image, kPalette, out);
        return;
    }
    const std::string png = PalettePng(image, kPalette);
    if (png.empty()) return;
    // Placed at its cell; the cursor stays where it is, so the terminal
    // never scrolls for it.
    AppendMove(out, tx0 / g.cellW, ty0 / g.cellH);
    AppendKittyCommand(std::string("a=T,f=100,q=2,C=1,p=1,i=") + (whole ? kKittyPicture : kKittyPatch) +
                           (whole ? "" : ",z=1"),
                       png, out);
    if (whole && patch_[0] < patch_[2]) {
        // The new picture is under the old patch: the patch goes.
        out += "\x1b_Ga=d,d=I,q=2,i=";
        out += kKittyPatch;
        out += "\x1b\\";
    }
    if (whole) patch_ = {};
}

void FramePainter::AppendColour(std::string& out, int index, bool background) const {
    index &= 15;
    if (depth_ == ColourDepth::Sixteen) {
        const int base = background ? (index < 8 ? 40 : 100) : (index < 8 ? 30 : 90);
        out += std::to_string(base + AnsiColour(index));
        return;
    }
    const std::uint32_t rgb = kPalette[index];
    out += background ? "48;2;" : "38;2;";
    out += std::to_string(rgb >> 16 & 255);
    out += ';';
    out += std::to_string(rgb >> 8 & 255);
    out += ';';
    out += std::to_string(rgb & 255);
}

void FramePainter::PaintBlackRest(std::string& out) const {
    const PictureGeometry& g = geometry_;
    bool coloured = false;
    for (int row = 0; row < g.screenRows; ++row) {
        const int from = row < g.rows ? g.cols : 0;
        if (from >= g.screenCols) continue;
        AppendMove(out, from, row);
        if (!coloured) {
            out += "\x1b[";
            AppendColour(out, 0, true);
            out += 'm';
            coloured = true;
        }
        out.append(static_cast<std::size_t>(g.screenCols - from), ' ');
    }
}

void FramePainter::PaintSymbols(const std::uint8_t* frame, std::string& out) {
    const PictureGeometry& g = geometry_;
    const auto count = static_cast<std::size_t>(g.cols) * static_cast<std::size_t>(g.rows);
    const bool all = !valid_ || cells_.size() != count;
    next_.resize(count);

    // The 8 x 8 points of each cell, at their centres in the frame.
    std::vector<int> sx(static_cast<std::size_t>(g.cols) * 8), sy(static_cast<std::size_t>(g.rows) * 8);
    for (std::size_t i = 0; i < sx.size(); ++i)
        sx[i] = static_cast<int>((2 * i + 1) * kGraphWidth / (2 * sx.size()));
    for (std::size_t i = 0; i < sy.size(); ++i)
        sy[i] = static_cast<int>((2 * i + 1) * kGraphHeight / (2 * sy.size()));

    for (int cy = 0; cy < g.rows; ++cy) {
        for (int cx = 0; cx < g.cols; ++cx) {
            std::array<std::uint8_t, 64> sample{};
            std::array<int, 16> seen{};
            const auto col0 = static_cast<std::size_t>(cx) * 8, row0 = static_cast<std::size_t>(cy) * 8;
            for (std::size_t j = 0; j < 8; ++j) {
                const std::uint8_t* row = frame + static_cast<std::size_t>(sy[row0 + j]) * kGraphWidth;
                for (std::size_t i = 0; i < 8; ++i) {
                    const std::uint8_t c = row[sx[col0 + i]] & 15;
                    sample[j * 8 + i] = c;
                    ++seen[c];
                }
            }
            // The cell's two commonest colours, and the shape that shows
            // the most of its points right in them.
            int a = 0, b = -1;
            for (int c = 1; c < 16; ++c)
                if (seen[static_cast<std::size_t>(c)] > seen[static_cast<std::size_t>(a)]) a = c;
            for (int c = 0; c < 16; ++c)
                if (c != a && seen[static_cast<std::size_t>(c)] > 0 &&
                    (b < 0 || seen[static_cast<std::size_t>(c)] > seen[static_cast<std::size_t>(b)]))
                    b = c;
            SymbolCell& cell = next_[static_cast<std::size_t>(cy) * g.cols + cx];
            cell = {U' ', static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a)};
            if (b < 0) continue;
            std::uint64_t isA = 0, isB = 0;
            for (std::size_t k = 0; k < 64; ++k) {
                if (sample[k] == a) isA |= std::uint64_t{1} << k;
                if (sample[k] == b) isB |= std::uint64_t{1} << k;
            }
            int best = 65;
            for (const Shape& s : kShapes) {
                const int withA = std::popcount(s.bits & ~isA) + std::popcount(~s.bits & ~isB);
                const int withB = std::popcount(s.bits & ~isB) + std::popcount(~s.bits & ~isA);
                if (withA < best) {
                    best = withA;
                    cell = {s.ch, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
                }
                if (withB < best) {
                    best = withB;
                    cell = {s.ch, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
                }
            }
            // A blank shows its background only.
            if (cell.ch == U' ') cell.fg = cell.bg;
        }
    }

    int fg = -1, bg = -1;
    for (int y = 0; y < g.rows; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * g.cols;
        const auto changed = [&](int x) { return all || next_[row + x] != cells_[row + x]; };
        int x = 0;
        while (x < g.cols) {
            if (!changed(x)) {
                ++x;
                continue;
            }
            int last = x;
            for (int k = x + 1; k < g.cols && k - last <= kMergeGap + 1; ++k)
                if (changed(k)) last = k;
            AppendMove(out, x, y);
            for (; x <= last; ++x) {
                const SymbolCell& cell = next_[row + x];
                // A blank shows its background only.
                const bool needFg = cell.ch != U' ' && cell.fg != fg;
                const bool needBg = cell.bg != bg;
                if (needFg || needBg) {
                    out += "\x1b[";
                    if (needFg) AppendColour(out, cell.fg, false);
                    if (needFg && needBg) out += ';';
                    if (needBg) AppendColour(out, cell.bg, true);
                    out += 'm';
                    if (needFg) fg = cell.fg;
                    if (needBg) bg = cell.bg;
                }
                AppendUtf8(out, cell.ch);
            }
        }
    }
    cells_.swap(next_);
}

}  // namespace kx
