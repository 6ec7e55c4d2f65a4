#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/tone.h"

namespace {

constexpr int kRate = 48000;
constexpr int kAmp = 4000;
constexpr int kRamp = 72;  // 1.5 ms at 48 kHz

std::vector<std::int16_t> Sound(kx::sdl::ToneGenerator& g, int n, double hz) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(n));
    // In the audio callback's small pieces.
    for (int at = 0; at < n; at += 256) g.Fill(v.data() + at, std::min(256, n - at), hz);
    return v;
}

int RisingEdges(const std::vector<std::int16_t>& v) {
    int n = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0 && v[i] > 0) ++n;
    return n;
}

TEST(Tone, FrequencyFollowsTheDivisor) {
    struct {
        std::uint16_t divisor;
        double hz;
    } cases[] = {{4554, 262.007}, {1193, 1000.151}, {2711, 440.126}};
    for (const auto& c : cases) {
        EXPECT_NEAR(kx::ToneHz(c.divisor), c.hz, 0.001);
        kx::sdl::ToneGenerator g(kRate, 1.5, kAmp);
        const auto v = Sound(g, 4 * kRate, kx::ToneHz(c.divisor));  // four seconds
        EXPECT_NEAR(RisingEdges(v), 4 * c.hz, 1.5) << c.divisor;
    }
}

TEST(Tone, RampsInAndOutWithoutAClick) {
    kx::sdl::ToneGenerator g(kRate, 1.5, kAmp);
    EXPECT_EQ(Sound(g, 1000, 0), std::vector<std::int16_t>(1000, 0));  // silent before a start
    EXPECT_TRUE(g.Idle());

    const auto on = Sound(g, kRate / 10, 262.0);
    // The envelope rises step by step over 1-2 ms to the full level.
    EXPECT_LE(std::abs(on[0]), kAmp / kRamp + 1);
    for (int i = 1; i < kRamp; ++i) EXPECT_GE(std::abs(on[i]), std::abs(on[i - 1])) << i;
    EXPECT_LT(std::abs(on[kRate / 1000 - 1]), kAmp);  // not full after 1 ms
    EXPECT_EQ(std::abs(on[kRamp]), kAmp);             // full by 1.5 ms
    EXPECT_FALSE(g.Idle());

    const auto off = Sound(g, kRate / 10, 0);
    EXPECT_GE(std::abs(off[0]), kAmp - kAmp / kRamp - 1);
    for (int i = 1; i < kRamp; ++i) EXPECT_LE(std::abs(off[i]), std::abs(off[i - 1])) << i;
    for (std::size_t i = kRamp; i < off.size(); ++i) ASSERT_EQ(off[i], 0) << i;  // silence after the stop
    EXPECT_TRUE(g.Idle());
}

TEST(Tone, ChangingTheFrequencyKeepsTheLevel) {
    kx::sdl::ToneGenerator g(kRate, 1.5, kAmp);
    Sound(g, 1000, 262.0);
    const auto v = Sound(g, 1000, 1000.0);
    for (auto s : v) ASSERT_EQ(std::abs(s), kAmp);
    EXPECT_NEAR(RisingEdges(v), 1000.0 * 1000 / kRate, 1.5);
}

}  // namespace
