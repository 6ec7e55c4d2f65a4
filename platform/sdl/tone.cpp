#include "platform/sdl/tone.h"

#include <algorithm>
#include <cmath>

namespace kx::sdl {

ToneGenerator::ToneGenerator(int sampleRate, double rampMs, int amplitude)
    : rate_(sampleRate),
      rampSamples_(std::max(1, static_cast<int>(std::lround(sampleRate * rampMs / 1000.0)))),
      amplitude_(amplitude) {}

void ToneGenerator::Fill(std::int16_t* out, int count, double hz) {
    const bool on = hz > 0;
    // A new frequency while sounding takes over at once, keeping the phase;
    // a stop keeps the old one through the fade.
    if (on) hz_ = hz;
    for (int i = 0; i < count; ++i) {
        if (on)
            gain_ = std::min(gain_ + 1, rampSamples_);
        else if (gain_ > 0)
            --gain_;
        if (gain_ == 0) {
            out[i] = 0;
            if (!on) {
                hz_ = 0;
                phase_ = 0;
            }
            continue;
        }
        const int level = static_cast<int>(static_cast<long long>(amplitude_) * gain_ / rampSamples_);
        out[i] = static_cast<std::int16_t>(phase_ < 0.5 ? level : -level);
        phase_ += hz_ / rate_;
        if (phase_ >= 1.0) phase_ -= std::floor(phase_);
    }
}

}  // namespace kx::sdl
