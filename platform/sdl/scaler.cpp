/*
 * Resizes a 32-bit image by blending neighbouring pixels, for any part of the output at a time.
 * Configure builds a table per axis that gives each output position a source index and the weight
 * of the pixel after it; OutputFor and Scale rely on the sizes and tables it sets. Scale stretches
 * the source rows it needs sideways into a two-row cache, then blends pairs of them vertically.
 */
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

namespace kx::sdl {

Rect Fit43(int areaW, int areaH) {
    int w = areaW;
    int h = areaW * 3 / 4;
    // Full width is tried first, and height limits it if that is too tall: 1920 x 1080 would need
    // 1440 lines, so it becomes 1440 x 1080, centred at x = 240.
    if (h > areaH) {
        h = areaH;
        w = areaH * 4 / 3;
    }
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int x = (areaW - w) / 2;
    const int y = (areaH - h) / 2;
    return {x, y, x + w, y + h};
}

namespace {

// Output pixel j covers source span [j * src, (j + 1) * src) in units where
// one source pixel is `out` long.
void BuildMap(Scaler::Map& m, int src, int out) {
    m.src.assign(static_cast<std::size_t>(out), 0);
    m.weight.assign(static_cast<std::size_t>(out), 0);
    for (int j = 0; j < out; ++j) {
        // With src 2 and out 3, output pixel 1 covers 2..4 and the edge lies at 3, so it takes
        // half of each source pixel, weight 128.
        const std::int64_t start = static_cast<std::int64_t>(j) * src;
        const std::int64_t end = start + src;
        int a = static_cast<int>(start / out);
        std::int64_t edge = static_cast<std::int64_t>(a + 1) * out;
        int w = 0;
        // A weight above 0 is stored only where a + 1 is a real source pixel, so the blending code
        // can read that neighbour without a test.
        if (edge < end && a + 1 < src) {
            // Share of the next source pixel. When shrinking, an output pixel
            // may span several; the first two stand for them.
            const std::int64_t next = std::min<std::int64_t>(end - edge, out);
            // Adding src / 2 rounds to nearest. A share of 639 in 640 rounds to 256, which does
            // not fit the byte, so it becomes the next pixel with weight 0.
            w = static_cast<int>((next * 256 + src / 2) / src);
            if (w >= 256) {
                ++a;
                w = 0;
            }
        }
        m.src[static_cast<std::size_t>(j)] = a;
        m.weight[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(w);
    }
}

}  // namespace

void Scaler::Configure(int srcW, int srcH, int outW, int outH) {
    srcW_ = srcW;
    srcH_ = srcH;
    outW_ = std::max(outW, 0);
    outH_ = std::max(outH, 0);
    BuildMap(cols_, srcW_, outW_);
    BuildMap(rows_, srcH_, outH_);
    for (auto& t : tmp_) t.assign(static_cast<std::size_t>(outW_), 0);
    // -1 marks a slot as empty; rows stretched with the old tables must not be reused.
    tmpRow_[0] = tmpRow_[1] = -1;
}

Rect Scaler::OutputFor(const Rect& s) const {
    if (s.Empty() || outW_ == 0 || outH_ == 0) return {};
    auto lo = [](int v, int out, int src) {
        return static_cast<int>(static_cast<std::int64_t>(v) * out / src);
    };
    auto hi = [](int v, int out, int src) {
        return static_cast<int>((static_cast<std::int64_t>(v) * out + src - 1) / src);
    };
    // Starts round down and ends round up, so that blended edge pixels are included: from 2 to 3
    // pixels, source 1..2 gives output 1..3.
    Rect r{lo(std::max(s.x0, 0), outW_, srcW_), lo(std::max(s.y0, 0), outH_, srcH_),
           hi(std::min(s.x1, srcW_), outW_, srcW_), hi(std::min(s.y1, srcH_), outH_, srcH_)};
    r.x1 = std::min(r.x1, outW_);
    r.y1 = std::min(r.y1, outH_);
    return r;
}

void Scaler::ScaleRow(const std::uint32_t* srcRow, std::uint32_t* out, int x0, int x1) const {
    const int* cs = cols_.src.data();
    const std::uint8_t* cw = cols_.weight.data();
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t* p = srcRow + cs[x];
        const unsigned w = cw[x];
        // With weight 0, p[1] is not read; at the last source column it would lie past the row's
        // end.
        out[x] = w == 0 ? p[0] : Blend(p[0], p[1], w);
    }
}

int Scaler::SourceRow(const std::uint32_t* src, int srcPitch, int row, int x0, int x1, int keep) {
    // Rows are asked for top to bottom, so the older row makes room.
    for (int i = 0; i < 2; ++i)
        if (tmpRow_[i] == row) return i;
    // Empty slots hold -1, the lowest value, and so are filled first.
    int slot = tmpRow_[0] <= tmpRow_[1] ? 0 : 1;
    // `keep` is a slot the caller still has to read, or -1 for none.
    if (slot == keep) slot = 1 - slot;
    ScaleRow(src + static_cast<std::ptrdiff_t>(row) * srcPitch, tmp_[slot].data(), x0, x1);
    tmpRow_[slot] = row;
    return slot;
}

void Scaler::Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, const Rect& o) {
    Rect r{std::max(o.x0, 0), std::max(o.y0, 0), std::min(o.x1, outW_), std::min(o.y1, outH_)};
    if (r.Empty()) return;
    tmpRow_[0] = tmpRow_[1] = -1;  // cached rows hold only this call's columns
    const auto bytes = static_cast<std::size_t>(r.x1 - r.x0) * sizeof(std::uint32_t);
    for (int y = r.y0; y < r.y1; ++y) {
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        const int a = rows_.src[static_cast<std::size_t>(y)];
        const unsigned w = rows_.weight[static_cast<std::size_t>(y)];
        if (w == 0) {
            // Each source row is scaled once; its repeats are copies.
            const bool same = y > r.y0 && rows_.src[static_cast<std::size_t>(y - 1)] == a &&
                              rows_.weight[static_cast<std::size_t>(y - 1)] == 0;
            const std::uint32_t* from =
                same ? out - dstPitch : tmp_[SourceRow(src, srcPitch, a, r.x0, r.x1, -1)].data();
            std::memcpy(out + r.x0, from + r.x0, bytes);
            continue;
        }
        const int sa = SourceRow(src, srcPitch, a, r.x0, r.x1, -1);
        // Passing sa keeps row a in place while row a + 1 is loaded, as the blend below reads
        // both.
        const int sb = SourceRow(src, srcPitch, a + 1, r.x0, r.x1, sa);
        const std::uint32_t* ra = tmp_[sa].data();
        const std::uint32_t* rb = tmp_[sb].data();
        for (int x = r.x0; x < r.x1; ++x) out[x] = Blend(ra[x], rb[x], w);
    }
}

}  // namespace kx::sdl
