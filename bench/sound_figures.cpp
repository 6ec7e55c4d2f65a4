// The refusal's beep in the window: the redraw's latency, and the beeps as
// the audio device played them, from SDL's disk driver's samples.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/common.h"

namespace kxbench {
namespace {

struct Beep {
    double hz = 0, lengthMs = 0, onsetMs = 0;
};

// Finds the beeps in the disk driver's samples: runs of sound separated by
// silence. Frequency from a least-squares fit of the square wave's edges;
// length from the first to the last sounding sample; onset from the time
// the callback that produced the first sample was entered, against the key.
std::vector<Beep> AnalyseBeeps(const std::vector<std::int16_t>& s, const std::vector<Event>& ev,
                               const std::vector<std::uint64_t>& calls) {
    struct Run {
        std::size_t a, b;
    };
    std::vector<Run> runs;
    // A sounding square wave never gives 0 between its ramps, so 1 ms of
    // silence parts two beeps.
    const std::size_t gap = kSampleRate / 1000;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == 0) {
            ++i;
            continue;
        }
        std::size_t j = i, last = i;
        while (j < s.size() && j - last < gap) {
            if (s[j] != 0) last = j;
            ++j;
        }
        runs.push_back({i, last + 1});
        i = last + 1;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> buffers;  // (time, first sample)
    for (const Event& e : ev)
        if (e.kind == "audio") buffers.emplace_back(e.t, std::stoull(e.args.at(0)));
    std::vector<Beep> out;
    // Beeps that ran together are one run: the onsets then pair with the
    // wrong calls, so only as many as were called are timed.
    for (std::size_t r = 0; r < runs.size() && r < calls.size(); ++r) {
        const auto [a, b] = runs[r];
        // Sign changes of the wave: edges at sample positions.
        std::vector<double> edges;
        for (std::size_t i = a + 1; i < b; ++i)
            if ((s[i - 1] > 0) != (s[i] > 0) && s[i - 1] != 0 && s[i] != 0)
                edges.push_back(static_cast<double>(i));
        Beep bp;
        if (edges.size() >= 4) {
            const double n = static_cast<double>(edges.size());
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t i = 0; i < edges.size(); ++i) {
                const double x = static_cast<double>(i);
                sx += x;
                sy += edges[i];
                sxx += x * x;
                sxy += x * edges[i];
            }
            const double halfPeriod = (n * sxy - sx * sy) / (n * sxx - sx * sx);
            bp.hz = kSampleRate / (2 * halfPeriod);
        }
        bp.lengthMs = 1000.0 * static_cast<double>(b - a) / kSampleRate;
        // The buffer holding sample a, and a's place in it.
        for (std::size_t i = buffers.size(); i-- > 0;)
            if (buffers[i].second <= a) {
                const double at = static_cast<double>(buffers[i].first) +
                                  1e9 * static_cast<double>(a - buffers[i].second) / kSampleRate;
                bp.onsetMs = (at - static_cast<double>(calls[r])) / 1e6;
                break;
            }
        out.push_back(bp);
    }
    return out;
}

std::vector<std::int16_t> ReadSamples(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

void SoundFigures() {
    const int refusals = Reps(10, 3);
    std::vector<double> refuseMs;
    std::vector<Beep> beeps;
    {
        fs::remove(P.tmp / "audio.raw");
        Window w = OpenSession();
        // Refused keys: "8" at the top. Each costs the 50 ms beep, taken off.
        std::vector<std::uint64_t> calls;
        for (int i = 0; i < refusals; ++i) {
            const KeyTiming t = Press(w, "8", false);
            calls.push_back(t.key);
            refuseMs.push_back(static_cast<double>(t.lastPresent - t.key) / 1e6 - 50.0);
            // Beeps a few milliseconds apart would run together in the
            // samples: the next key waits for 20 ms of silence to be played.
            if (!ReadEvents(w.c, [&] {
                    return FirstIndex(w.c.ev, t.idleIndex, [&](const Event& e) {
                               return e.kind == "audio" && e.t >= t.idle + 20 * kMs;
                           }) >= 0;
                }))
                Fail("the audio device stopped playing");
        }
        // The device closes after a spell of silence; its samples are whole then.
        if (!ReadEvents(w.c, [&] {
                return FirstIndex(w.c.ev, 0, [](const Event& e) { return e.kind == "aclose"; }) >= 0;
            }))
            Fail("the audio device never closed");
        beeps = AnalyseBeeps(ReadSamples(P.tmp / "audio.raw"), w.c.ev, calls);
        if (std::getenv("KXBENCH_KEEP") != nullptr) {
            std::ofstream log(P.tmp / "events.log");
            for (const Event& e : w.c.ev) {
                log << e.kind << ' ' << e.t;
                for (const auto& a : e.args) log << ' ' << a;
                log << '\n';
            }
        }
        End(w.c);
    }

    const double rf = Median(refuseMs);
    Add("key to presented frame, refused key less 50 ms", Fmt("%.2f ms", rf), "", "", "median <= 2 ms",
        rf <= 2.0, rf > 20);

    std::vector<double> hz, len, onset;
    for (const Beep& b : beeps) {
        hz.push_back(b.hz);
        len.push_back(b.lengthMs);
        onset.push_back(b.onsetMs);
    }
    if (hz.empty()) Fail("no beep in the samples");
    const auto [hzLo, hzHi] = std::minmax_element(hz.begin(), hz.end());
    const auto [lenLo, lenHi] = std::minmax_element(len.begin(), len.end());
    const double onsetMax = *std::max_element(onset.begin(), onset.end());
    const auto found = static_cast<int>(beeps.size());
    const std::string of = " of " + std::to_string(refusals) + ")";
    Add("beeps found in the samples for " + std::to_string(refusals) + " refusals", std::to_string(found), "",
        "", std::to_string(refusals), found == refusals, 2 * found < refusals);
    Add("beep frequency (min..max" + of, Fmt("%.3f", *hzLo) + Fmt("..%.3f Hz", *hzHi), "", "",
        "262.0 +- 0.1 Hz", *hzLo >= 261.9 && *hzHi <= 262.1, *hzLo < 261 || *hzHi > 263);
    Add("beep length (min..max" + of, Fmt("%.2f", *lenLo) + Fmt("..%.2f ms", *lenHi), "", "", "50 +- 2 ms",
        *lenLo >= 48.0 && *lenHi <= 52.0, *lenLo < 40 || *lenHi > 60);
    Add("beep onset after the key (first; max" + of, Fmt("%.2f", onset.front()) + Fmt("; %.2f ms", onsetMax),
        "", "", "<= 12 ms", onsetMax <= 12.0, onsetMax > 60);
}

}  // namespace

KXBENCH_FAMILY(20, "sound", SoundFigures);

}  // namespace kxbench
