// The terminal through a pty of our own, in symbols and in sixel mode,
// beside the window's figures; and PauseMs there.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/common.h"

namespace kxbench {
namespace {

// startMs gains one entry per start, while the move and idle figures come from the last start
// alone. rssKb is the largest peak over all the starts.
struct TermFigures {
    std::vector<double> startMs, moveBytes, moveMs;
    IdleCost menu, info, answer;
    long rssKb = 0;
};

// Starts kxapp afresh `starts` times and times each first frame. The last run stays up as the
// session: idle at the menu, six moves, then idle on the information screen and at the answer
// line. With one start, that run serves as both.
TermFigures Terminal(bool sixel, int starts) {
    const PtyTerminal as = sixel ? PtyTerminal::Sixel : PtyTerminal::Plain;
    TermFigures f;
    for (int i = 0; i < starts; ++i) {
        Child c = Spawn({(P.build / "kxapp").string()}, TermOptions());
        std::string seen;
        const PtyRead r = DrainPty(c, as, seen);
        // Timed to the last byte read, not to DrainPty's return, so waiting after that byte is not
        // counted.
        f.startMs.push_back(static_cast<double>(r.lastByte - c.started) / 1e6);
        const bool session = i == starts - 1;
        if (session) {
            f.menu = MeasureIdle(c, IdleNs(5 * kSec));
            for (int m = 0; m < 6; ++m) {
                // Even moves go down and odd ones back up, so the six end where they began and the
                // later "2" starts from the same entry.
                const char* key = m % 2 == 0 ? "2" : "8";
                const std::uint64_t t = Now();
                (void)!write(c.master, key, 1);
                const PtyRead mv = DrainPty(c, as, seen);
                f.moveBytes.push_back(static_cast<double>(mv.bytes));
                f.moveMs.push_back(static_cast<double>(mv.lastByte - t) / 1e6);
            }
            (void)!write(c.master, "2", 1);
            // Each key's output is drained before the next step, so it is not counted in what
            // follows.
            DrainPty(c, as, seen);
            (void)!write(c.master, "s", 1);  // the information screen
            DrainPty(c, as, seen);
            f.info = MeasureIdle(c, IdleNs(5 * kSec));
            (void)!write(c.master, "s", 1);  // ends it; the menu takes it: the form
            DrainPty(c, as, seen);
            f.answer = MeasureIdle(c, IdleNs(5 * kSec));
        }
        End(c);
        f.rssKb = std::max(f.rssKb, c.maxRssKb);
    }
    return f;
}

// "window 12.3 ms" when the window's family left that figure.
std::string WindowRef(const char* fmt, const std::string& name) {
    const std::optional<double> v = Noted(name);
    return v ? Fmt(fmt, *v) : "";
}

void TerminalFigures() {
    const auto pt = PauseErrors(true);
    const double pe = Median(pt);
    // With no pauses measured the figure misses its target and is broken, whatever Median gives
    // for an empty list.
    Add("PauseMs(100) error, terminal", Fmt("%.3f ms", pe), "", "", "median <= 1 ms", !pt.empty() && pe <= 1.0,
        pt.empty() || pe > 10);

    for (bool sixel : {false, true}) {
        const TermFigures t = Terminal(sixel, Reps(5, 1));
        const std::string mode = sixel ? "sixel" : "symbols";
        const double st = Median(t.startMs);
        const std::optional<double> sK = Noted("window.start_ms");
        // The ratio is terminal over window: 150 ms against 100 ms prints 1.50. Without the
        // window's figure both cells stay empty.
        Add("terminal (" + mode + "): start to first menu frame", Fmt("%.1f ms", st),
            WindowRef("window %.1f ms", "window.start_ms"), sK ? Fmt("%.2f", st / *sK) : "", "shown",
            std::nullopt);
        Add("terminal (" + mode + "): bytes per menu move", Fmt("%.0f B", Median(t.moveBytes)), "", "",
            "shown", std::nullopt);
        Add("terminal (" + mode + "): key to last byte of a move", Fmt("%.2f ms", Median(t.moveMs)),
            WindowRef("window %.2f ms", "window.move_ms"), "", "shown", std::nullopt);
        // rssKb is in units of 1024 bytes, so 51200 prints as 50.0 MB.
        Add("terminal (" + mode + "): peak RSS", Fmt("%.1f MB", static_cast<double>(t.rssKb) / 1024),
            WindowRef("window %.1f MB", "window.rss_mb"), "", "shown", std::nullopt);
        AddIdle("terminal (" + mode + "), menu", t.menu);
        AddIdle("terminal (" + mode + "), information screen", t.info);
        AddIdle("terminal (" + mode + "), answer line", t.answer);
    }
}

}  // namespace

KXBENCH_FAMILY(30, "terminal", TerminalFigures);

}  // namespace kxbench
