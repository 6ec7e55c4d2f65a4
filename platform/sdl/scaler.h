// The window's scaler: native frame to the window, sharp pixels at any size.
// Pure: works on 32-bit pixels with four 8-bit channels in any order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace kx::sdl {

// The largest rectangle of aspect 4:3 inside an area, centred (letterboxed).
Rect Fit43(int areaW, int areaH);

// Each output pixel takes the source pixels it covers, weighted by area.
// When scaling up, an output pixel holds at most one source edge, so only
// the pixels an edge falls inside are blended and every other one is a copy:
// the look of a whole-number nearest-neighbour upscale followed by a linear
// fit, without the intermediate image.
class Scaler {
   public:
    void Configure(int srcW, int srcH, int outW, int outH);
    [[nodiscard]] int OutW() const { return outW_; }
    [[nodiscard]] int OutH() const { return outH_; }

    // The output pixels that depend on a source rectangle.
    [[nodiscard]] Rect OutputFor(const Rect& src) const;

    // Writes the output rectangle `out` (output coordinates) from the whole
    // source image. dst points at output pixel (0, 0); pitches in pixels.
    void Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, const Rect& out);

    // Per output column/row: the first source pixel and the weight (0-255,
    // in 256ths) of the next one. Exposed for tests.
    struct Map {
        std::vector<int> src;
        std::vector<std::uint8_t> weight;
    };
    [[nodiscard]] const Map& Columns() const { return cols_; }
    [[nodiscard]] const Map& Rows() const { return rows_; }

   private:
    void ScaleRow(const std::uint32_t* srcRow, std::uint32_t* out, int x0, int x1) const;
    // Scales source row `row` into a cache slot, never slot `keep`, unless
    // cached already; gives the slot.
    int SourceRow(const std::uint32_t* src, int srcPitch, int row, int x0, int x1, int keep);

    int srcW_ = 0, srcH_ = 0, outW_ = 0, outH_ = 0;
    Map cols_, rows_;
    std::vector<std::uint32_t> tmp_[2];
    int tmpRow_[2] = {-1, -1};
};

// Mixes two pixels channel by channel: weight 0 gives a, 256 gives b.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned w) {
    const unsigned v = 256 - w;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ga;
}

}  // namespace kx::sdl
