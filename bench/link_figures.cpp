// What the terminal sends over a link, in a pty of our own that answers as
// each kind of terminal would, at 80 x 25 and at 160 x 50: the bytes of the
// first menu frame and of a menu move in each way of drawing (symbols,
// sixel, kitty), and how soon a move shows over a 1 Mbit/s link, a pty
// read at 125 KB/s. The larger terminal has four times the cells, and may
// take four times the bytes.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/common.h"

namespace kxbench {
namespace {

struct Drawing {
    const char* name;
    PtyTerminal terminal;
    int cellW, cellH;  // the pixels of a cell the pty reports
    double frameTargetKB;
    // A first frame beyond this is no longer the same picture: sent twice,
    // or at another size.
    double frameFarOffKB;
    double moveTargetKB;
    bool exact;  // the terminal says it takes exact colours (COLORTERM)
};

// kitty's cells of 9 x 18 pixels; symbols are told no pixels. The key
// guide's signs, set to read in cells, cost symbols about 8 KB a first
// frame, well inside the 60 KB any way of drawing may take. Symbols in
// the palette's exact RGB spend more on each change of colour.
constexpr Drawing kDrawings[] = {
    {"symbols", PtyTerminal::Plain, 0, 0, 10, 14, 2, false},
    {"symbols in RGB", PtyTerminal::Plain, 0, 0, 20, 30, 2, true},
    {"sixel", PtyTerminal::Sixel, 9, 18, 60, 70, 20, false},
    {"kitty", PtyTerminal::Kitty, 9, 18, 15, 20, 20, false},
};

constexpr std::size_t kLinkBytesPerMs = 125;  // 1 Mbit/s

// The menu moves down and back up, one key at a time.
const char* MoveKey(int m) {
    return m % 2 == 0 ? "2" : "8";
}

// One way of drawing on a terminal `scale` times 80 x 25.
void LinkFigure(const Drawing& d, int scale) {
    const double allow = scale * scale;
    SpawnOptions o = TermOptions();
    o.ptyCols = 80 * scale;
    o.ptyRows = 25 * scale;
    o.ptyCellW = d.cellW;
    o.ptyCellH = d.cellH;
    o.set["TERM"] = "xterm";
    if (d.exact) {
        std::erase(o.unset, std::string("COLORTERM"));
        o.set["COLORTERM"] = "truecolor";
    }
    Child c = Spawn({(P.build / "kxapp").string()}, o);
    std::string seen;
    const double firstKB = static_cast<double>(DrainPty(c, d.terminal, seen).bytes) / 1000;
    std::vector<double> moves;
    for (int m = 0; m < Reps(6, 2); ++m) {
        (void)!write(c.master, MoveKey(m), 1);
        moves.push_back(static_cast<double>(DrainPty(c, d.terminal, seen).bytes) / 1000);
    }
    // The same moves over the slow link: key to the move's last byte.
    std::vector<double> paced;
    for (int m = 0; m < Reps(4, 2); ++m) {
        const std::uint64_t t = Now();
        (void)!write(c.master, MoveKey(m), 1);
        const PtyRead r = DrainPty(c, d.terminal, seen, 300 * kMs, 20 * kSec, kLinkBytesPerMs);
        paced.push_back(r.bytes > 0 ? static_cast<double>(r.lastByte - t) / 1e6 : std::nan(""));
    }
    End(c);

    const std::string mode =
        "terminal " + std::to_string(o.ptyCols) + "x" + std::to_string(o.ptyRows) + " (" + d.name + "): ";
    const double moveKB = Median(moves), pacedMs = Median(paced);
    const double frameTarget = d.frameTargetKB * allow, moveTarget = d.moveTargetKB * allow;
    // Comparisons with a figure that could not be measured (NaN) fail,
    // so each verdict is written to hold only for a real figure.
    Add(mode + "first menu frame", Fmt("%.1f KB", firstKB), "", "", Fmt("<= %.0f KB", frameTarget),
        firstKB <= frameTarget, !(firstKB > 0 && firstKB <= d.frameFarOffKB * allow));
    // A move that costs half a whole frame is a frame painted whole.
    Add(mode + "bytes per menu move", Fmt("%.2f KB", moveKB), Fmt("frame %.1f KB", firstKB),
        Fmt("%.3f", moveKB / firstKB), Fmt("<= %.0f KB", moveTarget), moveKB <= moveTarget,
        !(moveKB > 0 && moveKB <= firstKB / 2));
    Add(mode + "a move shows at 1 Mbit/s", Fmt("%.1f ms", pacedMs), "", "", "<= 200 ms", pacedMs <= 200,
        !(pacedMs <= 1000));
}

void LinkFigures() {
    for (const int scale : {1, 2})
        for (const Drawing& d : kDrawings) LinkFigure(d, scale);
}

}  // namespace

KXBENCH_FAMILY(35, "link", LinkFigures);

}  // namespace kxbench
