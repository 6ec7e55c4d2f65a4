// The speaker's sound: a square wave with short ramps at start and stop so
// that a beep never clicks. Pure: the audio callback drives it.
#pragma once

#include <cstdint>

namespace kx::sdl {

class ToneGenerator {
   public:
    // rampMs: the fade at start and stop; amplitude: the wave's peak.
    explicit ToneGenerator(int sampleRate, double rampMs = 1.5, int amplitude = 4000);

    // What the next samples should sound: hz <= 0 is silence.
    void Fill(std::int16_t* out, int count, double hz);

    // Silent and no fade in progress.
    [[nodiscard]] bool Idle() const { return gain_ == 0 && hz_ <= 0; }

   private:
    int rate_;
    int rampSamples_;
    int amplitude_;
    int gain_ = 0;      // 0..rampSamples_: the envelope's position
    double hz_ = 0;     // frequency sounding (kept during the fade-out)
    double phase_ = 0;  // 0..1 through the wave's period
};

}  // namespace kx::sdl
