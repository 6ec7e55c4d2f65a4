// A full frame through the window's scaler: the native frame (640 x 350 in
// graphics, 640 x 400 in text) to the whole output at two window sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/scaler.h"

namespace {

void FullFrame(benchmark::State& state) {
    const int srcH = static_cast<int>(state.range(0));
    const int outW = static_cast<int>(state.range(1));
    const int outH = static_cast<int>(state.range(2));
    constexpr int kSrcW = 640;
    // A busy source, so no row is a repeat of the one above by luck.
    std::vector<std::uint32_t> src(static_cast<std::size_t>(kSrcW) * srcH);
    std::uint32_t v = 12345;
    for (auto& p : src) {
        v = v * 1664525u + 1013904223u;
        p = v >> 8;
    }
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(outW) * outH);
    kx::sdl::Scaler scaler;
    scaler.Configure(kSrcW, srcH, outW, outH);
    const kx::Rect all{0, 0, outW, outH};
    for (auto _ : state) {
        scaler.Scale(src.data(), kSrcW, dst.data(), outW, all);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(FullFrame)
    ->ArgNames({"srcH", "outW", "outH"})
    ->Args({350, 1400, 1050})
    ->Args({400, 1400, 1050})
    ->Args({350, 2880, 2160})
    ->Args({400, 2880, 2160})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
