#include "platform/term/frame_painter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/planar.h"
#include "platform/term/pixel_codecs.h"

namespace kx {

namespace {

// The ids of kitty's two images: the picture, and a patch above it that
// holds what changed since the picture was sent. Any numbers would do,
// ones unlikely to be another program's.
constexpr const char* kKittyPicture = "19288";
constexpr const char* kKittyPatch = "19289";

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

PictureGeometry GeometryFor(PixelMode mode, const TermSize& size, bool centred) {
    PictureGeometry g;
    if (size.cols < 1 || size.rows < 1) return {};
    g.termCols = size.cols;
    g.termRows = size.rows;
    if (mode == PixelMode::Symbols) {
        const CellPlace p = FitScreenShape(size.cols, size.rows, centred);
        g.col = p.col;
        g.row = p.row;
        g.cols = p.cols;
        g.rows = p.rows;
        return g;
    }
    if (size.xpixel > 0 && size.ypixel > 0) {
        g.cellW = std::max(1, size.xpixel / size.cols);
        g.cellH = std::max(1, size.ypixel / size.rows);
    } else {
        g.cellW = 10;  // a usual terminal cell, when it does not say
        g.cellH = 20;
    }
    // A sixel image that reaches the terminal's last row scrolls the whole
    // screen up a row when it ends, so it stays above that row.
    const int pictureRows = mode == PixelMode::Sixel ? std::max(1, size.rows - 1) : size.rows;
    const CellBox box = FitFourThree(size.cols, pictureRows, g.cellW, g.cellH);
    g.cols = box.cols;
    g.rows = box.rows;
    if (centred) {
        g.col = (size.cols - box.cols) / 2;
        g.row = (pictureRows - box.rows) / 2;
    }
    return g;
}

FramePainter::FramePainter(PixelMode mode, ColourDepth depth, CellLine::Symbols symbols, bool centred)
    : mode_(mode),
      depth_(depth),
      centred_(centred),
      cells_(
          CellLine{symbols, false,
                   depth == ColourDepth::Direct ? CellLine::Colours::Direct : CellLine::Colours::Sixteen}) {}

void FramePainter::Invalidate() {
    valid_ = false;
    cells_.Invalidate();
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
    const PictureGeometry g = GeometryFor(mode_, size, centred_);
    if (g.cols < 1 || g.rows < 1) return 0;
    if (!(g == geometry_)) {
        geometry_ = g;
        Invalidate();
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
        if (x0 >= x1) return g.row + g.rows;
    }

    const std::size_t start = out.size();
    out += "\x1b[0m\x1b[?25l";
    const std::size_t body = out.size();
    if (mode_ == PixelMode::Symbols) {
        cells_.Paint(frame, Rect{x0, y0, x1, y1}, CellPlace{g.col, g.row, g.cols, g.rows}, g.termCols,
                     g.termRows, out);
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
    return g.row + g.rows;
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
        AppendMove(out, g.col + tx0 / g.cellW, g.row + ty0 / g.cellH);
        AppendSixel(image, kPalette, out);
        return;
    }
    const std::string png = PalettePng(image, kPalette);
    if (png.empty()) return;
    // Placed at its cell; the cursor stays where it is, so the terminal
    // never scrolls for it.
    AppendMove(out, g.col + tx0 / g.cellW, g.row + ty0 / g.cellH);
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

void FramePainter::PaintBlackRest(std::string& out) const {
    const PictureGeometry& g = geometry_;
    bool coloured = false;
    const auto black = [&](int from, int to, int row) {
        if (from >= to) return;
        AppendMove(out, from, row);
        if (!coloured) {
            out += "\x1b[";
            AppendColour(out, 0, true, depth_);
            out += 'm';
            coloured = true;
        }
        out.append(static_cast<std::size_t>(to - from), ' ');
    };
    for (int row = 0; row < g.termRows; ++row) {
        if (row >= g.row && row < g.row + g.rows) {
            black(0, g.col, row);
            black(g.col + g.cols, g.termCols, row);
        } else {
            black(0, g.termCols, row);
        }
    }
}

}  // namespace kx
