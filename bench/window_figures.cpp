// The window: start and memory against the bare SDL window, the scaler,
// idle CPU and wake-ups in each wait, key latency, PauseMs and the
// farewell.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "bench/common.h"

namespace kxbench {
namespace {

struct StartRun {
    double startMs = 0;
    long rssKb = 0;
    int presents = 0;       // before the first wait for a key
    int firstComplete = 0;  // 1-based: the present that showed the final frame first
};

// Start to the first frame that is complete: the first present whose
// surface equals the one shown when the program first waits for a key. Found
// once with hashing (which costs), then timed in runs without it.
StartRun Start(const std::vector<std::string>& argv, bool hash, int completeAt) {
    Child c = Spawn(argv, WindowOptions(hash));
    int idle = -1;
    if (!ReadEvents(c, [&] {
            idle = FirstIndex(c.ev, 0, IsForeverWait);
            return idle >= 0;
        }))
        Fail(argv[0] + " never waited for a key");
    StartRun r;
    std::vector<const Event*> presents;
    for (int i = 0; i < idle; ++i)
        if (c.ev[static_cast<std::size_t>(i)].kind == "present")
            presents.push_back(&c.ev[static_cast<std::size_t>(i)]);
    if (presents.empty()) Fail(argv[0] + " presented nothing");
    r.presents = static_cast<int>(presents.size());
    if (hash) {
        const std::string last = presents.back()->args.at(0);
        for (std::size_t i = 0; i < presents.size(); ++i)
            if (presents[i]->args.at(0) == last) {
                r.firstComplete = static_cast<int>(i) + 1;
                break;
            }
    } else {
        r.firstComplete = completeAt;
    }
    if (r.firstComplete < 1 || r.firstComplete > r.presents) Fail("the complete frame is not where it was");
    r.startMs =
        static_cast<double>(presents[static_cast<std::size_t>(r.firstComplete - 1)]->t - c.started) / 1e6;
    End(c);
    r.rssKb = c.maxRssKb;
    return r;
}

std::map<std::string, double> ScalerMedians() {
    std::vector<std::string> argv{P.scaler.string(), "--benchmark_repetitions=" + std::to_string(Reps(9, 3)),
                                  "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"};
    if (Quick()) argv.emplace_back("--benchmark_min_time=0.02");
    const std::string csv = Command(argv);
    std::map<std::string, double> ms;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        if (line.find("_median") == std::string::npos) continue;
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        if (f.size() < 5) continue;
        std::string name = f[0];
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        double t = std::stod(f[2]);
        if (f[4] == "us") t /= 1000;
        if (f[4] == "ns") t /= 1e6;
        ms[name.substr(0, name.find("_median"))] = t;
    }
    return ms;
}

// The bare window blinking one cell: what a text-mode wait costs at least.
Child BareBlink() {
    Child c = Spawn({P.bare.string(), "blink"}, WindowOptions(false));
    if (!ReadEvents(c, [&] {
            return std::count_if(c.ev.begin(), c.ev.end(), [](const Event& e) { return e.kind == "present"; }) >=
                   3;
        }))
        Fail("the bare window never blinked");
    return c;
}

struct Session {
    IdleCost menu, info, answer;
    // The bare blink's and the bare tick's, at the same time.
    IdleCost infoBlink, answerBlink, infoTick, answerTick;
    std::vector<double> moveMs;
    long rssKb = 0;
};

// One whole session: the menu's waits and moves, the information screen,
// the form answered to its end, and refusals' beeps, until the quiet audio
// device has closed. Its peak memory is the window's. The text-mode waits
// are measured together with `blink`'s and `tick`'s.
Session WholeSession(Child& blink, Child& tick) {
    Session s;
    Window w = OpenSession();
    s.menu = MeasureIdle(w.c, IdleNs(5 * kSec));
    for (int i = 0; i < Reps(10, 4); ++i) {
        const KeyTiming t = Press(w, i % 2 == 0 ? "2" : "8", false);
        s.moveMs.push_back(static_cast<double>(t.lastPresent - t.key) / 1e6);
    }
    Press(w, "2", false);
    Press(w, "s", true);  // the information screen
    auto all = MeasureIdle({&w.c, &blink, &tick}, IdleNs(10 * kSec));
    s.info = all[0];
    s.infoBlink = all[1];
    s.infoTick = all[2];
    Press(w, "s", true);  // ends it; the menu takes the same key: the form
    all = MeasureIdle({&w.c, &blink, &tick}, IdleNs(10 * kSec));
    s.answer = all[0];
    s.answerBlink = all[1];
    s.answerTick = all[2];
    for (int i = 0; i < 20; ++i) Press(w, "Return", true);  // back at the menu after the last
    for (int i = 0; i < 3; ++i) Press(w, "8", false);        // refused at the top: beeps
    if (!ReadEvents(w.c, [&] {
            return FirstIndex(w.c.ev, 0, [](const Event& e) { return e.kind == "aclose"; }) >= 0;
        }))
        Fail("the audio device never closed");
    End(w.c);
    s.rssKb = w.c.maxRssKb;
    return s;
}

void WindowFigures() {
    const std::string kxapp = (P.build / "kxapp").string();
    const std::string bare = P.bare.string();
    const int starts = Reps(11, 3);

    // Start against the bare window, runs interleaved.
    const StartRun calK = Start({kxapp}, true, 0);
    const StartRun calB = Start({bare}, true, 0);
    std::vector<double> startK, startB, rssB;
    for (int i = 0; i < starts; ++i) {
        const StartRun k = Start({kxapp}, false, calK.firstComplete);
        const StartRun b = Start({bare}, false, calB.firstComplete);
        if (k.presents != calK.presents || b.presents != calB.presents)
            Fail("a start presented a different count");
        startK.push_back(k.startMs);
        startB.push_back(b.startMs);
        rssB.push_back(static_cast<double>(b.rssKb) / 1024);
    }
    const double sK = Median(startK), sB = Median(startB), mB = Median(rssB);
    Add("start to first complete menu frame, window (" + std::to_string(calK.firstComplete) + " of " +
            std::to_string(calK.presents) + " presents)",
        Fmt("%.1f ms", sK), Fmt("%.1f ms", sB), Fmt("%.2f", sK / sB), "ratio <= 1.5", sK / sB <= 1.5,
        sK / sB > 4);
    Note("window.start_ms", sK);

    const auto sc = ScalerMedians();
    if (sc.size() != 4) Fail("the scaler's benchmark gave " + std::to_string(sc.size()) + " figures, not 4");
    for (const auto& [name, ms] : sc) {
        const bool big = name.find("outW:2880") != std::string::npos;
        const bool text = name.find("srcH:400") != std::string::npos;
        const double limit = big ? 6.0 : 2.0;
        Add(std::string("scaler full frame ") + (text ? "640x400" : "640x350") +
                (big ? " -> 2880x2160" : " -> 1400x1050"),
            Fmt("%.2f ms", ms), "", "", big ? "<= 6 ms" : "<= 2 ms", ms <= limit, ms > 5 * limit);
    }

    Child blink = BareBlink();
    Child tick = Spawn({P.bare.string(), "tick"}, SpawnOptions{});
    const Session s = WholeSession(blink, tick);
    End(blink);
    End(tick);
    const double mK = static_cast<double>(s.rssKb) / 1024;
    Add("peak RSS, window, whole session (bare window: its start)", Fmt("%.1f MB", mK), Fmt("%.1f MB", mB),
        Fmt("%.2f", mK / mB), "ratio <= 1.5", mK / mB <= 1.5, mK / mB > 3);
    Note("window.rss_mb", mK);

    // The text-mode waits wake only for the cursor's blink; beside them,
    // the bare window blinking one cell the same way at the same time, and
    // what waking that often costs a process that does nothing else.
    AddIdle("window, menu", s.menu);
    for (const auto& [what, c, ref, floor] :
         {std::tuple{"information screen", s.info, s.infoBlink, s.infoTick},
          std::tuple{"answer line", s.answer, s.answerBlink, s.answerTick}}) {
        AddIdle(std::string("window, ") + what, c, 0.05, Fmt("one-cell blink %.3f %%", ref.schedPct),
                Fmt("%.2f", c.schedPct / ref.schedPct));
        Add("CPU of 8.75 bare wake-ups a second, no window, in the same time", Fmt("%.3f %%", floor.schedPct), "",
            "", "shown", std::nullopt);
        Add(std::string("wake-ups a second, window, ") + what, Fmt("%.2f", c.wakesPerSec),
            Fmt("one-cell blink %.2f", ref.wakesPerSec), "", "<= 9 (8.75 blinks)", c.wakesPerSec <= 9.0,
            c.wakesPerSec > 20);
    }

    const double mv = Median(s.moveMs);
    Add("key to presented frame, menu move", Fmt("%.2f ms", mv), "", "", "median <= 2 ms", mv <= 2.0, mv > 20);
    Note("window.move_ms", mv);

    const auto pw = PauseErrors(false);
    const double pe = Median(pw);
    Add("PauseMs(100) error, window", Fmt("%.3f ms", pe), "", "", "median <= 1 ms", !pw.empty() && pe <= 1.0,
        pw.empty() || pe > 10);

    std::vector<double> farewellMs;
    for (int i = 0; i < Reps(5, 1); ++i) {
        Window w = OpenSession();
        Press(w, "2", false);
        Press(w, "2", false);
        const std::size_t from = w.c.ev.size();
        Command({"xdotool", "key", "--window", w.id, "s"});
        int k = -1, d = -1;
        if (!ReadEvents(w.c, [&] {
                k = FirstIndex(w.c.ev, from, [](const Event& e) { return e.kind == "key"; });
                d = k < 0 ? -1 : FirstIndex(w.c.ev, static_cast<std::size_t>(k), [](const Event& e) {
                    return e.kind == "hide" || e.kind == "destroy";
                });
                return d >= 0;
            }))
            Fail("the farewell never ended");
        Reap(w.c, true);
        if (!WIFEXITED(w.c.status) || WEXITSTATUS(w.c.status) != 0)
            Fail("the farewell did not end with code 0");
        farewellMs.push_back(static_cast<double>(w.c.ev[static_cast<std::size_t>(d)].t -
                                                 w.c.ev[static_cast<std::size_t>(k)].t) /
                             1e6);
        End(w.c);
    }
    const double fw = Median(farewellMs);
    Add("farewell, key to window closed", Fmt("%.1f ms", fw), "", "", "900 ms +- 2 %", std::fabs(fw - 900) <= 18,
        std::fabs(fw - 900) > 180);
}

}  // namespace

KXBENCH_FAMILY(10, "window", WindowFigures);

}  // namespace kxbench
