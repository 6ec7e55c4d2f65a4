#include "platform/term/frame_painter.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/planar.h"

namespace kx {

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
};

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
    GString* printed = chafa_canvas_print(c.canvas, c.info);
    const std::string_view text(printed->str, printed->len);

    out += "\x1b[0m\x1b[?25l";
    if (pixels) {
        out += "\x1b[1;1H";
        out += text;
    } else {
        // Rows come joined by newlines; place each one, so that nothing
        // depends on how the terminal treats a line feed.
        std::size_t row = 0, from = 0;
        while (from <= text.size() && row < static_cast<std::size_t>(box.rows)) {
            std::size_t nl = text.find('\n', from);
            if (nl == std::string_view::npos) nl = text.size();
            out += "\x1b[" + std::to_string(row + 1) + ";1H";
            out += text.substr(from, nl - from);
            from = nl + 1;
            ++row;
        }
    }
    out += "\x1b[0m";
    g_string_free(printed, TRUE);
    return box.rows;
}

}  // namespace kx
