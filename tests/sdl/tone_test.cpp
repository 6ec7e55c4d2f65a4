#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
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

// --- the speaker's timeline ---------------------------------------------

constexpr std::uint64_t kUs = 1000;
constexpr std::uint16_t k262 = 4554;

// A step of the program: the speaker changed (divisor, 0 for silence) or
// the window beeped on its own (beepHz, beepMs).
struct Step {
    std::uint64_t us;
    std::uint16_t divisor;
    std::uint32_t beepHz = 0;
    int beepMs = 0;
};

// Callbacks of `count` samples entered every count/rate seconds from
// firstUs on, each moved by the next of jitterUs in turn; every step reaches
// the speaker before the first callback entered after it, as the device's
// lock orders them.
struct Timeline {
    int rate = kRate;
    int count = 240;
    std::uint64_t firstUs = 10'000;
    int calls = 40;
    std::vector<std::int64_t> jitterUs = {0};
    std::uint64_t periodUs = 0;  // 0: count / rate, as the device's clock runs
};

std::vector<std::int16_t> Play(kx::sdl::Speaker& sp, const std::vector<Step>& steps, const Timeline& t) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(t.calls) * static_cast<std::size_t>(t.count));
    const std::uint64_t periodNs = t.periodUs != 0 ? t.periodUs * kUs
                                                   : static_cast<std::uint64_t>(t.count) * 1'000'000'000ULL /
                                                         static_cast<std::uint64_t>(t.rate);
    std::size_t next = 0;
    for (int k = 0; k < t.calls; ++k) {
        const std::int64_t j = t.jitterUs[static_cast<std::size_t>(k) % t.jitterUs.size()];
        const auto now = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(t.firstUs * kUs + static_cast<std::uint64_t>(k) * periodNs) + j * 1000);
        for (; next < steps.size() && steps[next].us * kUs < now; ++next) {
            const Step& s = steps[next];
            if (s.beepHz != 0)
                sp.Beep(s.us * kUs, s.beepHz, s.beepMs);
            else
                sp.Change(s.us * kUs, s.divisor);
        }
        sp.Fill(out.data() + static_cast<std::ptrdiff_t>(k) * t.count, t.count, now);
    }
    return out;
}

// The stretches of sound, [first, last + 1): a sounding square wave never
// gives 0 between its ramps.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<std::int16_t>& v) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == 0) continue;
        std::size_t j = i;
        while (j < v.size() && v[j] != 0) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    return runs;
}

TEST(Speaker, PutsEachChangeAtItsOwnSample) {
    // Expected runs by hand: at 48 kHz a millisecond is 48 samples, and a
    // stop fades over the 71 samples after it. With 5 ms buffers from 10 ms
    // on, the buffer entered at T plays T - 5 ms to T.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Timeline t;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        // Samples [a, b) sound at hz.
        struct {
            std::size_t a, b;
            double hz;
        } probe;
    } cases[] = {
        {"a 50 ms beep, one buffer behind",
         {{12'500, k262}, {62'500, 0}},
         {},
         {{360, 2760 + 71}},
         {360, 2760, 262.007}},
        {"the same under jittery callbacks",
         {{12'500, k262}, {62'500, 0}},
         {.jitterUs = {0, 0, 1'500, -1'000, 2'000, -400}},
         {{360, 2760 + 71}},
         {360, 2760, 262.007}},
        {"a stop that comes after its sample was played sounds at once",
         {{12'500, k262}, {22'500, 0}},
         {.jitterUs = {0, 0, 0, -3'000}},
         {{360, 960 + 71}},
         {360, 960, 262.007}},
        {"a start before the device's first buffer: the stop as long after it",
         {{0, k262}, {50'000, 0}},
         {.firstUs = 25'000},
         {{0, 2400 + 71}},
         {0, 2400, 262.007}},
        {"two beeps 4 ms apart, the first one late, keep half their silence",
         {{0, k262}, {50'000, 0}, {54'000, k262}, {104'000, 0}},
         {.firstUs = 25'000},
         {{0, 2400 + 71}, {2496, 4896 + 71}},
         {2496, 4896, 262.007}},
        {"a device 2 % slow: each beep exact, the next start on time again",
         {{12'500, k262}, {62'500, 0}, {100'000, k262}, {150'000, 0}},
         {.calls = 32, .periodUs = 5'100},
         {{355, 2755 + 71}, {4473, 6873 + 71}},
         {4473, 6873, 262.007}},
        {"after a long silence, one buffer behind again",
         {{0, k262}, {50'000, 0}, {1'002'500, k262}, {1'052'500, 0}},
         {.firstUs = 25'000, .calls = 220},
         {{0, 2400 + 71}, {47160, 49560 + 71}},
         {47160, 49560, 262.007}},
        {"four changes in one 10 ms buffer",
         {{1'000, k262}, {4'000, 0}, {6'000, 1193}, {9'000, 0}},
         {.count = 480, .calls = 4},
         {{48, 192 + 71}, {288, 432 + 71}},
         {48, 192, 262.007}},
        {"44.1 kHz in 10 ms buffers",
         {{15'000, k262}, {65'000, 0}},
         {.rate = 44100, .count = 441, .calls = 12},
         {{661, 2866 + 65}},
         {661, 2866, 262.007}},
        {"the bell: 200 ms of its own tone",
         {{12'500, 0, 896, 200}},
         {.calls = 60},
         {{360, 9960 + 71}},
         {360, 9960, 896.0}},
        {"the program's tone sounds over the bell, which still ends on time",
         {{12'500, 0, 896, 200}, {22'500, 1193}, {122'500, 0}},
         {.calls = 60},
         {{360, 9960 + 71}},
         {840, 5640, 1000.151}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx::sdl::Speaker sp(c.t.rate);
        const auto v = Play(sp, c.steps, c.t);
        EXPECT_EQ(Runs(v), c.runs);
        for (const auto& [a, b] : c.runs) {
            // No click: each run rises from and falls to a whisper.
            EXPECT_LE(std::abs(v[a]), kAmp / 60);
            EXPECT_LE(std::abs(v[b - 1]), kAmp / 60);
        }
        const auto& p = c.probe;
        const std::vector<std::int16_t> part(v.begin() + static_cast<std::ptrdiff_t>(p.a),
                                             v.begin() + static_cast<std::ptrdiff_t>(p.b));
        EXPECT_NEAR(RisingEdges(part), p.hz * static_cast<double>(p.b - p.a) / c.t.rate, 1.5);
        EXPECT_TRUE(sp.Idle());
    }
}

TEST(Speaker, NewPitchAtItsSampleKeepsTheLevel) {
    // 262 Hz for a second, then 1000 Hz for a second.
    kx::sdl::Speaker sp(kRate);
    const auto v = Play(sp, {{12'500, k262}, {1'012'500, 1193}, {2'012'500, 0}}, {.calls = 420});
    ASSERT_EQ(Runs(v), (std::vector<std::pair<std::size_t, std::size_t>>{{360, 96360 + 71}}));
    const auto second = [&](std::size_t from) {
        return std::vector<std::int16_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                         v.begin() + static_cast<std::ptrdiff_t>(from + kRate));
    };
    EXPECT_NEAR(RisingEdges(second(360)), 262.007, 1.5);
    EXPECT_NEAR(RisingEdges(second(48360)), 1000.151, 1.5);
    for (std::size_t i = 360 + kRamp; i < 96360; ++i) ASSERT_EQ(std::abs(v[i]), kAmp) << i;
}

TEST(Speaker, IdleOnlyWhenNothingIsLeftToSound) {
    kx::sdl::Speaker sp(kRate);
    std::vector<std::int16_t> buf(240);
    EXPECT_TRUE(sp.Idle());
    sp.Change(1'000 * kUs, k262);
    EXPECT_FALSE(sp.Idle());  // queued
    sp.Fill(buf.data(), 240, 5'000 * kUs);
    EXPECT_FALSE(sp.Idle());  // sounding
    sp.Hush();
    sp.Fill(buf.data(), 30, 5'625 * kUs);
    EXPECT_NE(buf[29], 0);
    EXPECT_FALSE(sp.Idle());  // fading
    sp.Fill(buf.data(), 240, 10'625 * kUs);
    EXPECT_EQ(buf.back(), 0);
    EXPECT_TRUE(sp.Idle());

    sp.Beep(11'000 * kUs, 1000, 40);
    sp.Fill(buf.data(), 240, 15'625 * kUs);
    EXPECT_FALSE(sp.Idle());
    sp.Hush();
    for (int i = 0; i < 2; ++i) sp.Fill(buf.data(), 240, (20'625 + 5'000 * i) * kUs);
    EXPECT_EQ(buf, std::vector<std::int16_t>(240, 0));
    EXPECT_TRUE(sp.Idle());  // the bell hushed with the rest
}

}  // namespace
