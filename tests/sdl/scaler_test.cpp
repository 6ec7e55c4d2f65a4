/*
 * Checks how a picture is fitted to a window and scaled to it. The column map is compared with
 * area coverage worked out in floating point, then a tiny image with values worked out by hand,
 * and last, noise images with a slow reference. That reference reads the scaler's own maps, so it
 * shows errors in copying and partial redraws, while a wrong map would mislead both sides alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sdl/scaler.h"

namespace {

using kx::Rect;
using kx::sdl::Blend;
using kx::sdl::Fit43;
using kx::sdl::Scaler;

// The area fills the window one way and is centred the other. For 1000x480 the width is 480 * 4 /
// 3 = 640, which leaves (1000 - 640) / 2 = 180 on each side.
TEST(Fit43, LetterboxesAtFourByThree) {
    struct {
        int w, h;
        Rect want;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1400, 1050, {0, 0, 1400, 1050}},
        {1000, 480, {180, 0, 820, 480}},  // pillarbox
        {640, 1000, {0, 260, 640, 740}},  // letterbox
        {1920, 1080, {240, 0, 1680, 1080}},
    };
    for (const auto& c : cases) {
        const Rect r = Fit43(c.w, c.h);
        EXPECT_EQ(r.x0, c.want.x0) << c.w << "x" << c.h;
        EXPECT_EQ(r.y0, c.want.y0) << c.w << "x" << c.h;
        EXPECT_EQ(r.x1, c.want.x1) << c.w << "x" << c.h;
        EXPECT_EQ(r.y1, c.want.y1) << c.w << "x" << c.h;
    }
}

// Area coverage computed in floating point: the share of output pixel j
// that falls on the source pixel after the one it starts in.
double NextShare(int j, int src, int out) {
    // For 3 source pixels over 4, s is 0.75: output pixel 1 spans 0.75 to 1.5, crosses the edge at
    // 1 and gives 0.5 / 0.75 = 2/3. One edge is enough to look for while s is at most 1.
    const double s = static_cast<double>(src) / out;
    const double start = j * s, end = (j + 1) * s;
    const double edge = std::floor(start) + 1;
    return edge < end ? (end - edge) / s : 0.0;
}

TEST(Scaler, MapsBlendOnlyWhereAnEdgeFallsInsideAPixel) {
    struct {
        int src, out;
    } cases[] = {{640, 1280}, {350, 1050}, {400, 1050}, {640, 1400}, {400, 1920}};
    for (auto& c : cases) {
        Scaler s;
        s.Configure(c.src, c.src, c.out, c.out);
        const auto& m = s.Columns();
        int blended = 0;
        for (int j = 0; j < c.out; ++j) {
            const double share = NextShare(j, c.src, c.out);
            const int a = static_cast<int>(std::floor(static_cast<double>(j) * c.src / c.out));
            if (m.weight[j] != 0) ++blended;
            // Shares that round to 0 or 256 need no mixing, so the weight must be 0. The source
            // index is left unchecked, as a full share can be held as the next pixel unmixed.
            if (share * 256 < 0.5 || share * 256 > 255.5) {
                EXPECT_EQ(m.weight[j], 0) << "column " << j;
                continue;
            }
            EXPECT_EQ(m.src[j], a) << "column " << j;
            EXPECT_NEAR(m.weight[j], share * 256, 0.5 + 1e-9) << "column " << j;
        }
        // At a whole ratio, such as 350 to 1050, source edges fall on the borders of output
        // pixels.
        if (c.out % c.src == 0) {
            EXPECT_EQ(blended, 0);
        }
        // Never more blended pixels than source edges.
        EXPECT_LE(blended, c.src - 1);
        // A nonzero weight also reads the pixel at src + 1, which must still lie in the row.
        for (int j = 0; j < c.out; ++j) EXPECT_LT(m.src[j] + (m.weight[j] != 0 ? 1 : 0), c.src);
    }
}

TEST(Scaler, EdgeBlendMixesTheTwoPixels) {
    // Three source pixels over four: output pixel 1 spans a third of the
    // black one and two thirds of a white one; the white-white edge in
    // pixel 2 blends to plain white.
    const std::uint32_t src[3] = {0x000000, 0xFFFFFF, 0xFFFFFF};
    Scaler s;
    s.Configure(3, 1, 4, 1);
    std::uint32_t out[4] = {};
    s.Scale(src, 3, out, 4, Rect{0, 0, 4, 1});
    EXPECT_EQ(out[0], 0x000000u);
    // Two thirds of 255 is 170; the tolerance allows for a weight rounded to 256ths.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(static_cast<int>((out[1] >> (8 * ch)) & 0xFF), 170, 1);
    EXPECT_EQ(out[2], 0xFFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFu);
    // Each channel mixes on its own.
    EXPECT_EQ(Blend(0x00FF0080u, 0xFF00FF00u, 128), 0x7F7F7F40u);
}

std::vector<std::uint32_t> Pattern(int w, int h, std::uint32_t seed) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * h);
    std::uint32_t x = seed;
    for (auto& p : v) {
        // Unsigned arithmetic wraps, so a seed gives the same pixels on every run.
        x = x * 1664525u + 1013904223u;
        p = x;
    }
    return v;
}

// Straight from the maps, pixel by pixel, without the row copies and caches.
std::vector<std::uint32_t> Reference(const Scaler& s, const std::vector<std::uint32_t>& src, int srcW) {
    const auto& c = s.Columns();
    const auto& r = s.Rows();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(s.OutW()) * s.OutH());
    auto row = [&](int y, int x) {
        const std::uint32_t* p = &src[static_cast<std::size_t>(y) * srcW + c.src[x]];
        return c.weight[x] ? Blend(p[0], p[1], c.weight[x]) : p[0];
    };
    for (int y = 0; y < s.OutH(); ++y)
        for (int x = 0; x < s.OutW(); ++x) {
            // Columns are mixed before rows. Blend rounds, so the other order could miss the exact
            // equality the test asks for.
            const int a = r.src[y];
            out[static_cast<std::size_t>(y) * s.OutW() + x] =
                r.weight[y] ? Blend(row(a, x), row(a + 1, x), r.weight[y]) : row(a, x);
        }
    return out;
}

TEST(Scaler, UpdatingChangedRectanglesEqualsAFullRedraw) {
    constexpr int kW = 640;
    struct {
        int srcH, outW, outH;
    } sizes[] = {{400, 1400, 1050}, {350, 1400, 1050}, {400, 640, 480}, {350, 500, 375}, {400, 2560, 1920}};
    const Rect changes[] = {
        {0, 0, 8, 16}, {312, 160, 320, 176}, {639, 399, 640, 400}, {100, 50, 101, 51}, {0, 0, 640, 350}};
    for (const auto& sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.outW) + "x" + std::to_string(sz.outH) + " from " +
                     std::to_string(sz.srcH));
        Scaler s;
        s.Configure(kW, sz.srcH, sz.outW, sz.outH);
        auto src = Pattern(kW, sz.srcH, 1);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(sz.outW) * sz.outH, 0);
        s.Scale(src.data(), kW, out.data(), sz.outW, Rect{0, 0, sz.outW, sz.outH});
        ASSERT_EQ(out, Reference(s, src, kW));
        std::uint32_t seed = 2;
        for (const Rect& ch : changes) {
            const auto fresh = Pattern(kW, sz.srcH, seed++);
            // With 350 source rows the rectangle at row 399 changes nothing, and the output must
            // stay equal.
            for (int y = ch.y0; y < std::min(ch.y1, sz.srcH); ++y)
                for (int x = ch.x0; x < ch.x1; ++x)
                    src[static_cast<std::size_t>(y) * kW + x] = fresh[static_cast<std::size_t>(y) * kW + x];
            // Redraws into the previous output, so a rectangle that missed a blended neighbour
            // would leave stale pixels for the comparison to find.
            s.Scale(src.data(), kW, out.data(), sz.outW, s.OutputFor(ch));
            ASSERT_EQ(out, Reference(s, src, kW)) << "after changing " << ch.x0 << "," << ch.y0;
        }
    }
}

}  // namespace
