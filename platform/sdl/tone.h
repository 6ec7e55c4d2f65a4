// The speaker's sound: a square wave with short ramps at start and stop so
// that a beep never clicks, and the timeline that puts each of the
// program's speaker changes at its own sample. Pure: the audio callback
// drives it, under the audio device's lock.
#pragma once

#include <cstdint>
#include <vector>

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

// The speaker's changes with their times on the steady clock, played one
// buffer behind: a callback entered at time T plays what happened in the
// buffer's length before T, each change at its own sample. A stop or a new
// pitch lands exactly as long after the tone's start as the program let it
// sound, whatever the callbacks' jitter or a start made late by the device
// opening.
class Speaker {
   public:
    explicit Speaker(int sampleRate);

    // The program's speaker from time ns on: divisor 0 is silence.
    void Change(std::uint64_t ns, std::uint16_t divisor);
    // A sound of the window's own (the bell, a full key queue), ms long
    // from time ns. The program's tone sounds over it.
    void Beep(std::uint64_t ns, std::uint32_t hz, int ms);
    // Silence from the next sample on, with the usual fade: nothing queued
    // stays.
    void Hush();

    // The next count samples, for a callback entered at nowNs.
    void Fill(std::int16_t* out, int count, std::uint64_t nowNs);

    // Nothing queued, sounding or fading: the device may close.
    [[nodiscard]] bool Idle() const;

   private:
    struct Event {
        std::uint64_t ns;
        std::uint16_t divisor;  // the program's speaker; used when beepHz is 0
        std::uint32_t beepHz;
        int beepMs;
    };

    // Whole samples in ns nanoseconds, without overflow for any span.
    [[nodiscard]] std::uint64_t Samples(std::uint64_t ns) const;
    // The stream position for e in a buffer that starts at pos_ and plays
    // the time from fromNs on.
    [[nodiscard]] std::uint64_t Place(const Event& e, std::uint64_t fromNs) const;
    // Samples [from, to) of the stream into out, with what sounds now.
    void Play(std::int16_t* out, std::uint64_t from, std::uint64_t to);

    int rate_;
    ToneGenerator tone_;
    std::vector<Event> queue_;
    std::uint64_t pos_ = 0;  // samples given so far
    std::uint16_t divisor_ = 0;
    std::uint32_t beepHz_ = 0;
    std::uint64_t beepEnd_ = 0;  // the stream position where the beep ends
    bool placed_ = false;        // some change was placed: last* hold it
    std::uint64_t lastNs_ = 0, lastPos_ = 0;
};

}  // namespace kx::sdl
