// The window: start and memory against the bare SDL window, the scaler,
// idle CPU in each wait, key latency, PauseMs and the farewell.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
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
    const std::string csv = Command({P.scaler.string(), "--benchmark_repetitions=9",
                                     "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"});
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

void WindowFigures() {
    const std::string kxapp = (P.build / "kxapp").string();
    const std::string bare = P.bare.string();
    constexpr int kStarts = 11;

    // Start and peak memory against the bare window, runs interleaved.
    const StartRun calK = Start({kxapp}, true, 0);
    const StartRun calB = Start({bare}, true, 0);
    std::vector<double> startK, startB, rssK, rssB;
    for (int i = 0; i < kStarts; ++i) {
        const StartRun k = Start({kxapp}, false, calK.firstComplete);
        const StartRun b = Start({bare}, false, calB.firstComplete);
        if (k.presents != calK.presents || b.presents != calB.presents)
            Fail("a start presented a different count");
        startK.push_back(k.startMs);
        startB.push_back(b.startMs);
        rssK.push_back(static_cast<double>(k.rssKb) / 1024);
        rssB.push_back(static_cast<double>(b.rssKb) / 1024);
    }
    const double sK = Median(startK), sB = Median(startB), mK = Median(rssK), mB = Median(rssB);
    Add("start to first complete menu frame, window (" + std::to_string(calK.firstComplete) + " of " +
            std::to_string(calK.presents) + " presents)",
        Fmt("%.1f ms", sK), Fmt("%.1f ms", sB), Fmt("%.2f", sK / sB), "ratio <= 1.5", sK / sB <= 1.5);
    Add("peak RSS, window", Fmt("%.1f MB", mK), Fmt("%.1f MB", mB), Fmt("%.2f", mK / mB), "ratio <= 1.5",
        mK / mB <= 1.5);
    Note("window.start_ms", sK);
    Note("window.rss_mb", mK);

    const auto sc = ScalerMedians();
    for (const auto& [name, ms] : sc) {
        const bool big = name.find("outW:2880") != std::string::npos;
        const bool text = name.find("srcH:400") != std::string::npos;
        Add(std::string("scaler full frame ") + (text ? "640x400" : "640x350") +
                (big ? " -> 2880x2160" : " -> 1400x1050"),
            Fmt("%.2f ms", ms), "", "", big ? "<= 6 ms" : "<= 2 ms", ms <= (big ? 6.0 : 2.0));
    }

    // Idle in each wait and menu moves in one session, then the farewell in
    // fresh ones.
    std::vector<double> moveMs;
    IdleCost wMenu, wInfo, wAnswer;
    {
        Window w = OpenSession();
        wMenu = MeasureIdle(w.c.pid);
        for (int i = 0; i < 10; ++i) {
            const KeyTiming t = Press(w, i % 2 == 0 ? "2" : "8", false);
            moveMs.push_back(static_cast<double>(t.lastPresent - t.key) / 1e6);
        }
        Press(w, "2", false);
        Press(w, "s", true);  // the information screen
        wInfo = MeasureIdle(w.c.pid);
        Press(w, "s", true);  // ends it; the menu takes the same key: the form
        wAnswer = MeasureIdle(w.c.pid);
        End(w.c);
    }
    std::vector<double> farewellMs;
    for (int i = 0; i < 5; ++i) {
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

    AddIdle("window, menu", wMenu);
    AddIdle("window, information screen", wInfo);
    AddIdle("window, answer line", wAnswer);

    const double mv = Median(moveMs);
    Add("key to presented frame, menu move", Fmt("%.2f ms", mv), "", "", "median <= 2 ms", mv <= 2.0);
    Note("window.move_ms", mv);

    const auto pw = PauseErrors(false);
    Add("PauseMs(100) error, window", Fmt("%.3f ms", Median(pw)), "", "", "median <= 1 ms",
        !pw.empty() && Median(pw) <= 1.0);
    const double fw = Median(farewellMs);
    Add("farewell, key to window closed", Fmt("%.1f ms", fw), "", "", "900 ms +- 2 %",
        std::fabs(fw - 900) <= 18);
}

}  // namespace

KXBENCH_FAMILY(10, "window", WindowFigures);

}  // namespace kxbench
