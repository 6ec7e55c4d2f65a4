#include "platform/sdl/tone.h"

#include <algorithm>
#include <cmath>

#include "platform/machine.h"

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

namespace {

constexpr std::uint64_t kSecondNs = 1'000'000'000;

}  // namespace

Speaker::Speaker(int sampleRate) : rate_(sampleRate), tone_(sampleRate) {}

void Speaker::Change(std::uint64_t ns, std::uint16_t divisor) {
    queue_.push_back({ns, divisor, 0, 0});
}

void Speaker::Beep(std::uint64_t ns, std::uint32_t hz, int ms) {
    if (hz == 0 || ms <= 0) return;
    queue_.push_back({ns, 0, hz, ms});
}

void Speaker::Hush() {
    queue_.clear();
    divisor_ = 0;
    beepEnd_ = 0;
}

bool Speaker::Idle() const {
    return queue_.empty() && divisor_ == 0 && beepEnd_ <= pos_ && tone_.Idle();
}

std::uint64_t Speaker::Samples(std::uint64_t ns) const {
    const auto rate = static_cast<std::uint64_t>(rate_);
    return ns / kSecondNs * rate + ns % kSecondNs * rate / kSecondNs;
}

std::uint64_t Speaker::Place(const Event& e, std::uint64_t fromNs) const {
    // One buffer behind the clock; a change from before the buffer's time
    // (the device was opening) at its first sample.
    const std::uint64_t behind = pos_ + Samples(e.ns - std::min(e.ns, fromNs));
    if (!placed_) return behind;
    const std::uint64_t since = Samples(e.ns - std::min(e.ns, lastNs_));
    // A stop or a new pitch: exactly as long after as it came.
    if (divisor_ != 0) return lastPos_ + since;
    // A start: one buffer behind too, but keeping at least half the silence
    // before it, so that beeps close together stay apart when the first ran
    // late (the device opening, a slow device's clock), and the lateness
    // drains away in the silences instead of piling up.
    return std::max(behind, lastPos_ + since / 2);
}

void Speaker::Play(std::int16_t* out, std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        std::uint64_t until = to;
        double hz = 0;
        if (divisor_ != 0) {
            hz = ToneHz(divisor_);
        } else if (beepEnd_ > from) {
            hz = beepHz_;
            until = std::min(to, beepEnd_);
        }
        const auto n = static_cast<int>(until - from);
        tone_.Fill(out, n, hz);
        out += n;
        from = until;
    }
}

void Speaker::Fill(std::int16_t* out, int count, std::uint64_t nowNs) {
    const std::uint64_t end = pos_ + static_cast<std::uint64_t>(count);
    const std::uint64_t bufferNs =
        static_cast<std::uint64_t>(count) * kSecondNs / static_cast<std::uint64_t>(rate_);
    const std::uint64_t fromNs = nowNs - std::min(nowNs, bufferNs);
    std::uint64_t at = pos_;
    std::size_t used = 0;
    for (; used < queue_.size(); ++used) {
        const Event& e = queue_[used];
        // Never before what was played already.
        const std::uint64_t p = std::max(Place(e, fromNs), at);
        if (p >= end) break;  // in a later buffer
        Play(out + (at - pos_), at, p);
        at = p;
        if (e.beepHz != 0) {
            beepHz_ = e.beepHz;
            beepEnd_ = p + Samples(static_cast<std::uint64_t>(e.beepMs) * 1'000'000);
        } else {
            divisor_ = e.divisor;
        }
        placed_ = true;
        lastNs_ = e.ns;
        lastPos_ = p;
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(used));
    Play(out + (at - pos_), at, end);
    pos_ = end;
}

}  // namespace kx::sdl
