#include "platform/term/frame_painter.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/planar.h"

namespace kx {

namespace {

// One cell of the symbols canvas as chafa chose it: the symbol and its raw
// colours (a 16-colour index, a 256-colour index or packed 0xRRGGBB, by the
// canvas mode).
struct SymbolCell {
    char32_t ch = 0;
    int fg = 0, bg = 0;
    bool operator==(const SymbolCell&) const = default;
};

// Unchanged cells up to this many between two changed ones are sent again
// rather than paying for another cursor move.
constexpr int kMergeGap = 2;

// Stands for "no colour set yet": never equal to a colour chafa gives.
constexpr int kNoColour = -0x7fffffff;

void AppendColour(std::string& s, ColourDepth depth, int c, bool background) {
    const int base = background ? 40 : 30;
    // A colour out of the mode's range (chafa's transparent one) is the
    // terminal's own.
    if (c >= 0 && depth == ColourDepth::Sixteen && c < 16) {
        s += std::to_string(c < 8 ? base + c : base + 60 + c - 8);
    } else if (c >= 0 && depth == ColourDepth::Indexed256 && c < 256) {
        s += std::to_string(base + 8) + ";5;" + std::to_string(c);
    } else if (c >= 0 && depth == ColourDepth::Direct && c <= 0xffffff) {
        s += std::to_string(base + 8) + ";2;" + std::to_string((c >> 16) & 255) + ';' +
             std::to_string((c >> 8) & 255) + ';' + std::to_string(c & 255);
    } else {
        s += std::to_string(base + 9);
    }
}

// Symbols that could act on the terminal are shown as blanks.
char32_t Printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return U' ';
    return c;
}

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

struct FramePainter::Chafa {
    ChafaTermInfo* info = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
    int cols = 0, rows = 0, cellW = 0, cellH = 0;
    std::vector<std::uint8_t> rgba;
    // What the terminal shows, in symbols mode; meaningless unless `shownValid`.
    std::vector<SymbolCell> shown, now;
    bool shownValid = false;
};

void FramePainter::Invalidate() {
    chafa_->shownValid = false;
}

FramePainter::FramePainter(PixelMode mode, ColourDepth depth)
    : mode_(mode), depth_(depth), chafa_(new Chafa) {
    // The fallback entry knows every sequence chafa can emit; which ones are
    // used is decided here, from what the terminal answered.
    chafa_->info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    chafa_->symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        chafa_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    chafa_symbol_map_remove_by_tags(chafa_->symbols, CHAFA_SYMBOL_TAG_WIDE);
    chafa_->rgba.resize(static_cast<std::size_t>(kGraphWidth) * kGraphHeight * 4);
}

FramePainter::~FramePainter() {
    if (chafa_->canvas != nullptr) chafa_canvas_unref(chafa_->canvas);
    chafa_symbol_map_unref(chafa_->symbols);
    chafa_term_info_unref(chafa_->info);
    delete chafa_;
}

int FramePainter::Paint(const std::uint8_t* frame, const TermSize& size, std::string& out) {
    const bool pixels = mode_ != PixelMode::Symbols;
    int cellW = 1, cellH = 2;  // a usual terminal cell, when it does not say
    if (size.xpixel > 0 && size.ypixel > 0 && size.cols > 0 && size.rows > 0) {
        cellW = std::max(1, size.xpixel / size.cols);
        cellH = std::max(1, size.ypixel / size.rows);
    } else if (pixels) {
        cellW = 10;
        cellH = 20;
    }
    const CellBox box = FitFourThree(size.cols, size.rows, cellW, cellH);
    if (box.cols == 0) return 0;

    Chafa& c = *chafa_;
    if (c.canvas == nullptr || c.cols != box.cols || c.rows != box.rows || c.cellW != cellW ||
        c.cellH != cellH) {
        if (c.canvas != nullptr) chafa_canvas_unref(c.canvas);
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, box.cols, box.rows);
        chafa_canvas_config_set_cell_geometry(config, cellW, cellH);
        chafa_canvas_config_set_pixel_mode(config, mode_ == PixelMode::Kitty   ? CHAFA_PIXEL_MODE_KITTY
                                                   : mode_ == PixelMode::Sixel ? CHAFA_PIXEL_MODE_SIXELS
                                                                               : CHAFA_PIXEL_MODE_SYMBOLS);
        chafa_canvas_config_set_canvas_mode(
            config, depth_ == ColourDepth::Direct       ? CHAFA_CANVAS_MODE_TRUECOLOR
                    : depth_ == ColourDepth::Indexed256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                        : CHAFA_CANVAS_MODE_INDEXED_16);
        if (pixels) chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_symbol_map(config, c.symbols);
        // The pictures are flat colours: dithering would only add noise.
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        c.canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
        c.cols = box.cols;
        c.rows = box.rows;
        c.cellW = cellW;
        c.cellH = cellH;
        c.shownValid = false;
    }

    for (std::size_t i = 0; i < static_cast<std::size_t>(kGraphWidth) * kGraphHeight; ++i) {
        const std::uint32_t rgb = kPalette[frame[i] & 15];
        c.rgba[i * 4 + 0] = static_cast<std::uint8_t>(rgb >> 16);
        c.rgba[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        c.rgba[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
        c.rgba[i * 4 + 3] = 255;
    }
    chafa_canvas_draw_all_pixels(c.canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, c.rgba.data(), kGraphWidth,
                                 kGraphHeight, kGraphWidth * 4);
    if (!pixels) {
        PaintChangedCells(out);
        return box.rows;
    }
    GString* printed = chafa_canvas_print(c.canvas, c.info);
    const std::string_view text(printed->str, printed->len);
    out += "\x1b[0m\x1b[?25l\x1b[1;1H";
    out += text;
    out += "\x1b[0m";
    g_string_free(printed, TRUE);
    return box.rows;
}

void FramePainter::PaintChangedCells(std::string& out) {
    Chafa& c = *chafa_;
    const auto count = static_cast<std::size_t>(c.cols) * static_cast<std::size_t>(c.rows);
    c.now.resize(count);
    for (int y = 0; y < c.rows; ++y) {
        for (int x = 0; x < c.cols; ++x) {
            SymbolCell& cell = c.now[static_cast<std::size_t>(y) * c.cols + x];
            cell.ch = chafa_canvas_get_char_at(c.canvas, x, y);
            chafa_canvas_get_raw_colors_at(c.canvas, x, y, &cell.fg, &cell.bg);
        }
    }
    if (c.shown.size() != count) c.shownValid = false;

    std::string body;
    int fg = kNoColour, bg = kNoColour;
    std::string sgr;
    for (int y = 0; y < c.rows; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * c.cols;
        const auto changed = [&](int x) { return !c.shownValid || c.now[row + x] != c.shown[row + x]; };
        int x = 0;
        while (x < c.cols) {
            if (!changed(x)) {
                ++x;
                continue;
            }
            int last = x;
            for (int k = x + 1; k < c.cols && k - last <= kMergeGap + 1; ++k)
                if (changed(k)) last = k;
            body += "\x1b[" + std::to_string(y + 1) + ';' + std::to_string(x + 1) + 'H';
            for (; x <= last; ++x) {
                const SymbolCell& cell = c.now[row + x];
                if (cell.fg != fg || cell.bg != bg) {
                    sgr = "\x1b[";
                    if (cell.fg != fg) AppendColour(sgr, depth_, cell.fg, false);
                    if (cell.fg != fg && cell.bg != bg) sgr += ';';
                    if (cell.bg != bg) AppendColour(sgr, depth_, cell.bg, true);
                    sgr += 'm';
                    body += sgr;
                    fg = cell.fg;
                    bg = cell.bg;
                }
                AppendUtf8(body, Printable(cell.ch));
            }
        }
    }
    c.shown.swap(c.now);
    c.shownValid = true;
    if (body.empty()) return;
    out += "\x1b[0m\x1b[?25l";
    out += body;
    out += "\x1b[0m";
}

}  // namespace kx
