// kxapp in real terminal emulators on a private Xvfb: xterm as a VT340
// (sixel), plain xterm (block symbols), mlterm (sixel), kitty (its own
// graphics), xfce4-terminal (VTE) and alacritty (both block symbols). Each
// runs kxapp at 80 x 25, 80 x 24 and 160 x 50; the screenshots of its
// window are held against the program's own frames and text screens, taken
// from the scripted machine. No emulator here is given the PC's palette:
// where it takes exact colours, the program sends them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cells/cell_art.h"
#include "platform/cells/sgr.h"
#include "platform/machine.h"
#include "platform/planar.h"
#include "platform/term/frame_painter.h"
#include "tests/support/harness.h"
#include "tests/support/png_file.h"
#include "tests/support/shell.h"
#include "tests/support/xserver.h"

[[noreturn]] void RunProgram();

namespace fs = std::filesystem;
using kxtest::Quote;
using kxtest::RgbImage;
using kxtest::Slurp;

namespace {

using Frame = std::vector<std::uint8_t>;

// The form with every answer typed but the last, in the scripted machine:
// its text screen, scrolled, and its cursor on the bottom row.
constexpr int kAnswersTyped = 19;

// The menu as the program draws it, with the arrow at apply and at info;
// the form as it stands after kAnswersTyped answers.
struct Native {
    Frame apply, info;
    std::array<kx::Cell, kx::kCellCount> form{};
    int formX = 0, formY = 0;
};
const Native& Program() {
    static const Native native = [] {
        Native n;
        const fs::path was = fs::current_path();
        fs::current_path(KX_RUN_DIR);
        kxtest::RunScripted([] { RunProgram(); }, {});
        n.apply.assign(kx::M().frame.begin(), kx::M().frame.end());
        kxtest::RunScripted([] { RunProgram(); }, {kxtest::Key('2')});
        n.info.assign(kx::M().frame.begin(), kx::M().frame.end());
        std::vector<kxtest::Step> form{kxtest::Key('s')};
        for (int a = 0; a < kAnswersTyped; ++a) form = form + kxtest::Line("a" + std::to_string(a));
        kxtest::RunScripted([] { RunProgram(); }, form);
        n.form = kx::M().cells;
        n.formX = kx::M().cursorX;
        n.formY = kx::M().cursorY;
        fs::current_path(was);
        return n;
    }();
    return native;
}

struct Emulator {
    const char* name;
    const char* binary;
    kx::PixelMode mode;
    const char* pageUp;  // its keys for a page of history, up and down
    const char* pageDown;
};
const Emulator kEmulators[] = {
    {"xterm_vt340", "xterm", kx::PixelMode::Sixel, "shift+Prior", "shift+Next"},
    {"xterm", "xterm", kx::PixelMode::Symbols, "shift+Prior", "shift+Next"},
    {"mlterm", "mlterm", kx::PixelMode::Sixel, "shift+Prior", "shift+Next"},
    {"kitty", "kitty", kx::PixelMode::Kitty, "ctrl+shift+Prior", "ctrl+shift+Next"},
    {"xfce4_terminal", "xfce4-terminal", kx::PixelMode::Symbols, "shift+Prior", "shift+Next"},
    {"alacritty", "alacritty", kx::PixelMode::Symbols, "shift+Prior", "shift+Next"},
};

struct TermRun {
    Emulator emulator;
    int cols, rows;
};
void PrintTo(const TermRun& r, std::ostream* os) {
    *os << r.emulator.name << " at " << r.cols << " x " << r.rows;
}
std::vector<TermRun> Runs(int cols, int rows) {
    std::vector<TermRun> runs;
    for (const Emulator& e : kEmulators) runs.push_back({e, cols, rows});
    return runs;
}

std::uint32_t Rgb(const RgbImage& im, int x, int y) {
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return 0xff000000;
    const std::size_t i = (static_cast<std::size_t>(y) * im.width + x) * 3;
    return static_cast<std::uint32_t>(im.rgb[i]) << 16 | static_cast<std::uint32_t>(im.rgb[i + 1]) << 8 |
           im.rgb[i + 2];
}

int Distance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift : {16, 8, 0})
        most =
            std::max(most, std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)));
    return most;
}

// Whether colour `c` is `a`, `b` or a mix of the two, as a font's smoothed
// edge between them is.
bool Between(std::uint32_t c, std::uint32_t a, std::uint32_t b) {
    if (c == a || c == b) return true;
    // The share of `a` each channel says, which must agree.
    double lo = 0, hi = 1;
    for (int shift : {16, 8, 0}) {
        const int ca = static_cast<int>(a >> shift & 255), cb = static_cast<int>(b >> shift & 255);
        const int cc = static_cast<int>(c >> shift & 255);
        if (ca == cb) {
            if (std::abs(cc - ca) > 2) return false;
            continue;
        }
        const double t = static_cast<double>(cc - cb) / (ca - cb), slack = 2.5 / std::abs(ca - cb);
        lo = std::max(lo, t - slack);
        hi = std::min(hi, t + slack);
    }
    return lo <= hi;
}

// The screenshots of plain xterm's 80 x 25 menu, kept to be looked at.
void Keep(const fs::path& png, const std::string& name) {
    fs::create_directories(KX_SHOT_DIR);
    fs::copy_file(png, fs::path(KX_SHOT_DIR) / name, fs::copy_options::overwrite_existing);
}

class Emulators : public ::testing::TestWithParam<TermRun> {
   protected:
    void SetUp() override {
        if (!kxtest::RunCommand({"sh", "-c", "command -v " + std::string(GetParam().emulator.binary)},
                                kxtest::Stderr::kDiscard)
                 .Succeeded()) {
            if (std::getenv("CI") != nullptr) FAIL() << GetParam().emulator.binary << " is not installed";
            GTEST_SKIP() << GetParam().emulator.binary << " is not installed";
        }
        ASSERT_TRUE(xvfb_.Start("1920x1200x24"));
        dir_ = kxtest::MakeTempDir("/tmp/kxemu-XXXXXX");
        ASSERT_FALSE(dir_.empty());
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR))
            fs::copy_file(e.path(), dir_ / e.path().filename());
        fs::create_directory(dir_ / "home");
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            kxtest::WaitExit(pid_);
        }
        xvfb_.Stop();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Starts the emulator on a shell that fills some history, notes the
    // program's pid and terminal size, runs kxapp (no COLORTERM, as over
    // SSH), prints `after` once it has ended, and keeps its exit code and
    // the terminal's mode before and after.
    void Start(const std::string& after = "") {
        const TermRun& run = GetParam();
        const Emulator& e = run.emulator;
        title_ = std::string("kxemu-") + e.name + "-" + std::to_string(::getpid());
        // The shell waits for the window to show: VTE sets its line's
        // mode (UTF-8) once it has a window.
        const std::string script =
            "cd " + Quote(dir_.string()) +
            " && while [ ! -e go ]; do sleep 0.05; done; stty -a > stty.before; " + Quote(KX_TERM_PROBE) +
            " --winsize > winsize; i=0; while [ $i -lt 40 ]; do echo history $i; i=$((i+1)); done; "
            "sh -c 'echo $$ > pid; exec env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM -u TMUX " +
            std::string(KXAPP) + "' > out 2> err; code=$?; stty -a > stty.after; " + after +
            "echo $code > rc.new; mv rc.new rc; exec sleep 600";
        const std::string cols = std::to_string(run.cols), rows = std::to_string(run.rows);
        const std::string name = e.name;
        std::vector<std::string> argv;
        if (name == "xterm_vt340" || name == "xterm") {
            argv = {"xterm",
                    "-T",
                    title_,
                    "-geometry",
                    cols + "x" + rows + "+0+0",
                    "-xrm",
                    "XTerm*saveLines: 500"};
            if (name == "xterm_vt340") {
                argv.insert(argv.end(), {"-ti", "vt340"});
            } else {
                argv.emplace_back("-u8");
            }
            argv.insert(argv.end(), extra_.begin(), extra_.end());
            argv.insert(argv.end(), {"-e", "sh", "-c", script});
        } else if (name == "mlterm") {
            argv = {"mlterm",       "--title=" + title_,
                    "-g",           cols + "x" + rows + "+0+0",
                    "--sbmod=none", "--bel=none",
                    "-e",           "sh",
                    "-c",           script};
        } else if (name == "kitty") {
            argv = {"kitty",
                    "--config",
                    "NONE",
                    "--title",
                    title_,
                    "-o",
                    "initial_window_width=" + cols + "c",
                    "-o",
                    "initial_window_height=" + rows + "c",
                    "-o",
                    "remember_window_size=no",
                    "-o",
                    "window_padding_width=0",
                    "-o",
                    "enable_audio_bell=no",
                    "sh",
                    "-c",
                    script};
        } else if (name == "xfce4_terminal") {
            argv = {"xfce4-terminal",
                    "--disable-server",
                    "--hide-menubar",
                    "--hide-toolbar",
                    "--hide-scrollbar",
                    "--geometry=" + cols + "x" + rows + "+0+0",
                    "-T",
                    title_,
                    "-x",
                    "sh",
                    "-c",
                    script};
        } else {
            argv = {"alacritty",
                    "-t",
                    title_,
                    "-o",
                    "window.dimensions.columns=" + cols,
                    "-o",
                    "window.dimensions.lines=" + rows,
                    "-o",
                    "window.padding.x=0",
                    "-o",
                    "window.padding.y=0",
                    "-e",
                    "sh",
                    "-c",
                    script};
        }
        if (name == "mlterm") {
            // mlterm does not take exact colours: its 16 are made the PC's,
            // so that the text screens are seen in them.
            fs::create_directories(dir_ / "home/.mlterm");
            std::ofstream colours(dir_ / "home/.mlterm/color");
            const char* const names[8] = {"black", "red",     "green", "yellow",
                                          "blue",  "magenta", "cyan",  "white"};
            for (int c = 0; c < 16; ++c) {
                char rgb[8];
                // ANSI colour c is the PC's colour of that number's ANSI.
                const int pc = (c & 8) | kx::AnsiColour(c & 7);
                std::snprintf(rgb, sizeof rgb, "%06x", kx::kPalette[pc]);
                colours << (c >= 8 ? "hl_" : "") << names[c & 7] << " = #" << rgb << "\n";
            }
        }
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::setenv("HOME", (dir_ / "home").c_str(), 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // kitty's and alacritty's GL under Xvfb
            ::unsetenv("COLORTERM");
            kxtest::Exec(argv);
        }
        window_ = kxtest::WaitForWindow(title_);
        ASSERT_FALSE(window_.empty()) << "no window for " << title_;
        std::ofstream(dir_ / "go").close();
        ASSERT_TRUE(kxtest::WaitFor([&] { return !Slurp(dir_ / "pid").empty(); }));
        program_ = std::atoi(Slurp(dir_ / "pid").c_str());
        std::istringstream ws(Slurp(dir_ / "winsize"));
        ws >> size_.cols >> size_.rows >> size_.xpixel >> size_.ypixel;
        ASSERT_EQ(size_.cols, run.cols);
        ASSERT_EQ(size_.rows, run.rows);
        geometry_ = kx::GeometryFor(GetParam().emulator.mode, size_);
        ASSERT_GT(geometry_.cols, 0);
        if (size_.xpixel > 0 && size_.ypixel > 0) {
            cellW_ = size_.xpixel / size_.cols;
            cellH_ = size_.ypixel / size_.rows;
        } else {
            // A terminal that tells no pixels: its window is its cells and
            // a border of a pixel or two.
            const auto shot = Shot();
            ASSERT_TRUE(shot);
            cellW_ = shot->width / size_.cols;
            cellH_ = shot->height / size_.rows;
        }
    }

    std::optional<RgbImage> Shot(const std::string& keep = "") const {
        const fs::path png = dir_ / "shot.png";
        fs::remove(png);
        if (!kxtest::Command({"import", "-window", window_, "png:" + png.string()})) return std::nullopt;
        auto image = kxtest::ReadPng(png);
        if (image && !keep.empty()) Keep(png, keep);
        return image;
    }

    // What is wrong with `shot` as a picture of `frame` filling the
    // terminal as the program places it, the terminal's cells starting at
    // (ox, oy) in the window; empty when nothing is.
    std::string Wrong(const RgbImage& shot, const Frame& frame, int ox, int oy) const {
        const kx::PictureGeometry& g = geometry_;
        const int cw = cellW_, ch = cellH_;
        const int px = ox + g.col * cw, py = oy + g.row * ch;  // the picture's top left
        std::ostringstream why;
        int bad = 0;
        const auto note = [&](const std::string& what, int x, int y) {
            if (bad++ == 0) why << what << " at " << x << "," << y;
        };
        if (GetParam().emulator.mode == kx::PixelMode::Symbols) {
            int split = 0, splitShown = 0;
            for (int cy = 0; cy < g.rows; ++cy)
                for (int cx = 0; cx < g.cols; ++cx) {
                    std::map<std::uint32_t, int> own;
                    std::set<std::uint32_t> shown;
                    const kx::PixelSpan span = kx::CellPixels({g.col, g.row, g.cols, g.rows}, cx, cy);
                    for (int y = static_cast<int>(span.y0); y <= std::min(349, static_cast<int>(span.y1)); ++y)
                        for (int x = static_cast<int>(span.x0); x <= std::min(639, static_cast<int>(span.x1)); ++x)
                            ++own[kx::kPalette[frame[static_cast<std::size_t>(y) * 640 + x]]];
                    for (int y = 0; y < ch; ++y)
                        for (int x = 0; x < cw; ++x)
                            shown.insert(Rgb(shot, px + cx * cw + x, py + cy * ch + y));
                    // A cell shows two colours of its own part (and, where
                    // a font smooths a symbol's edges, mixes of the two),
                    // and one of a single colour shows just that.
                    bool ok = false;
                    for (const auto& [a, na] : own)
                        for (const auto& [b, nb] : own) {
                            bool pair = shown.count(a) != 0 || shown.count(b) != 0;
                            for (const std::uint32_t c : shown) pair = pair && Between(c, a, b);
                            ok = ok || pair;
                        }
                    if (own.size() == 1) ok = ok && shown.size() == 1 && own.count(*shown.begin()) != 0;
                    if (own.size() >= 2) {
                        ++split;
                        splitShown += shown.size() >= 2 ? 1 : 0;
                    }
                    if (!ok) {
                        std::ostringstream what;
                        what << "cell showing";
                        for (const std::uint32_t c : shown) what << ' ' << std::hex << c;
                        what << " of" << std::dec;
                        for (const auto& [c, n] : own) what << ' ' << std::hex << c << std::dec << 'x' << n;
                        note(what.str(), cx, cy);
                    }
                }
            // Many cells of more than one colour show two: the symbols
            // are drawn (a font without them shows backgrounds only).
            if (splitShown * 4 < split)
                note("two colours in " + std::to_string(splitShown) + " of " + std::to_string(split) + " cells", 0, 0);
        } else {
            // A sixel register is in percent: 0x55 and 0xAA arrive a step off.
            const int tolerance = GetParam().emulator.mode == kx::PixelMode::Sixel ? 1 : 0;
            const int w = g.cols * cw, h = g.rows * ch;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = w > 1 ? x * 639 / (w - 1) : 0, sy = h > 1 ? y * 349 / (h - 1) : 0;
                    const std::uint32_t want = kx::kPalette[frame[static_cast<std::size_t>(sy) * 640 + sx]];
                    if (Distance(Rgb(shot, px + x, py + y), want) > tolerance) note("pixel", x, y);
                }
        }
        // The rest of the terminal is black.
        for (int y = 0; y < size_.rows * ch; ++y)
            for (int x = 0; x < size_.cols * cw; ++x) {
                const bool inside = x >= g.col * cw && x < (g.col + g.cols) * cw && y >= g.row * ch &&
                                    y < (g.row + g.rows) * ch;
                if (!inside && Rgb(shot, ox + x, oy + y) != 0) note("not black", x, y);
            }
        if (bad > 0) why << " (" << bad << " in all)";
        return why.str();
    }

    // Waits until a screenshot shows `frame`; the cells' origin in the
    // window is found on the first try (window borders differ).
    std::string WaitForFrame(const Frame& frame, RgbImage* shot = nullptr, const std::string& keep = "") {
        std::string why = "no screenshot";
        const bool ok = kxtest::WaitFor(
            [&] {
                const auto s = Shot(keep);
                if (!s) return false;
                if (ox_ < 0) {
                    for (int oy = 0; oy <= 4 && ox_ < 0; ++oy)
                        for (int ox = 0; ox <= 4 && ox_ < 0; ++ox)
                            if (Wrong(*s, frame, ox, oy).empty()) {
                                ox_ = ox;
                                oy_ = oy;
                            }
                    if (ox_ < 0) why = Wrong(*s, frame, 0, 0) + " / " + Wrong(*s, frame, 1, 1);
                    if (ox_ < 0) return false;
                }
                why = Wrong(*s, frame, ox_, oy_);
                if (why.empty() && shot != nullptr) *shot = *s;
                return why.empty();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
        return ok ? "" : why;
    }

    // What is wrong with `shot` as the text screen `cells` from row `top`
    // on, the rest of the terminal black: each cell the program left blank
    // shows its background alone, exactly; each other shows its glyph in
    // its foreground (an anti-aliased font's edges between the two). The
    // cursor's cell is the terminal's to draw.
    std::string WrongText(const RgbImage& shot, const std::array<kx::Cell, kx::kCellCount>& cells, int top,
                          int cursorX, int cursorY) const {
        std::ostringstream why;
        int bad = 0;
        for (int row = 0; row < size_.rows; ++row)
            for (int col = 0; col < size_.cols; ++col) {
                if (col == cursorX && row + top == cursorY) continue;
                kx::Cell cell{' ', 0x07};
                if (col < kx::kCols && row + top < kx::kRows)
                    cell = cells[static_cast<std::size_t>(row + top) * kx::kCols +
                                 static_cast<std::size_t>(col)];
                const std::uint32_t fg = kx::kPalette[cell.attr & 15],
                                    bg = kx::kPalette[(cell.attr >> 4) & 7];
                const bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
                int farthest = 0;
                std::uint32_t farColour = bg;
                bool plain = true;
                for (int y = 0; y < cellH_; ++y)
                    for (int x = 0; x < cellW_; ++x) {
                        const std::uint32_t p = Rgb(shot, ox_ + col * cellW_ + x, oy_ + row * cellH_ + y);
                        plain = plain && p == bg;
                        if (Distance(p, bg) > farthest) {
                            farthest = Distance(p, bg);
                            farColour = p;
                        }
                    }
                const bool ok = blank ? plain : Distance(farColour, fg) <= 48;
                if (!ok && bad++ == 0)
                    why << "cell " << col << "," << row << " (row " << row + top << " of the screen) shows "
                        << std::hex << farColour << " for " << fg << " on " << bg << std::dec;
            }
        if (bad > 0) why << " (" << bad << " in all)";
        return why.str();
    }

    // Bytes the program has written so far, its terminal's share of them.
    long Written() const {
        std::istringstream io(Slurp("/proc/" + std::to_string(program_) + "/io"));
        std::string key;
        long value = 0;
        while (io >> key >> value)
            if (key == "wchar:") return value;
        return -1;
    }

    void Key(const std::string& key) const {
        ASSERT_TRUE(kxtest::Focus(window_));
        ASSERT_TRUE(kxtest::Command({"xdotool", "key", "--clearmodifiers", key}));
    }
    void Type(const std::string& text) const {
        ASSERT_TRUE(kxtest::Focus(window_));
        ASSERT_TRUE(kxtest::Command({"xdotool", "type", "--clearmodifiers", text}));
    }

    bool InPixels() const { return GetParam().emulator.mode != kx::PixelMode::Symbols; }

    kxtest::Xvfb xvfb_;
    fs::path dir_;
    pid_t pid_ = -1;
    pid_t program_ = -1;
    std::string title_, window_;
    std::vector<std::string> extra_;  // xterm's options besides the test's own
    kx::TermSize size_;
    kx::PictureGeometry geometry_;
    int cellW_ = 0, cellH_ = 0;
    int ox_ = -1, oy_ = -1;
};

TEST_P(Emulators, TheMenuShowsWholeInThePalettesColoursAndMovesLightly) {
    const long moveLimit = InPixels() ? 20'000 : 2'000;
    Start();
    if (HasFatalFailure()) return;

    RgbImage first;
    const bool keep = std::string(GetParam().emulator.name) == "xterm";
    ASSERT_EQ(WaitForFrame(Program().apply, &first, keep ? "xterm-80x25-menu.png" : ""), "");
    const long firstFrame = Written();
    if (InPixels()) {
        EXPECT_LE(firstFrame, 60'000) << "bytes for the first frame";
    }

    // The history as the shell left it, seen half a page up.
    Key(GetParam().emulator.pageUp);
    std::optional<RgbImage> back;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        back = Shot();
        return back && back->rgb != first.rgb;
    })) << "the terminal does not scroll back";
    Key(GetParam().emulator.pageDown);
    ASSERT_EQ(WaitForFrame(Program().apply), "");

    // Ten moves: down and up again, each a picture of its own state, the
    // unmoved ones pixel for pixel as the first.
    for (int move = 0; move < 10; ++move) {
        SCOPED_TRACE(move);
        const long before = Written();
        Key(move % 2 == 0 ? "2" : "8");
        if (move % 2 == 0) {
            ASSERT_EQ(
                WaitForFrame(Program().info, nullptr, keep && move == 0 ? "xterm-80x25-menu-info.png" : ""),
                "");
        } else {
            std::optional<RgbImage> again;
            ASSERT_TRUE(kxtest::WaitFor([&] {
                again = Shot();
                return again && again->rgb == first.rgb;
            })) << "back at apply, the screen is not as it was: "
                << (again ? Wrong(*again, Program().apply, ox_, oy_) : "no shot");
        }
        EXPECT_LE(Written() - before, moveLimit) << "bytes for one move";
    }

    // Nothing went into the history meanwhile.
    Key(GetParam().emulator.pageUp);
    std::optional<RgbImage> backAgain;
    EXPECT_TRUE(kxtest::WaitFor([&] {
        backAgain = Shot();
        return backAgain && backAgain->rgb == back->rgb;
    })) << "the history changed";
    Key(GetParam().emulator.pageDown);

    // The information screen and back: its key moves the arrow up again.
    ASSERT_EQ(WaitForFrame(Program().apply), "");
    Key("2");
    ASSERT_EQ(WaitForFrame(Program().info), "");
    Key("s");
    ASSERT_TRUE(kxtest::WaitFor([&] {
        const auto s = Shot();
        return s && !Wrong(*s, Program().info, ox_, oy_).empty();
    })) << "no information screen";
    Key("8");
    std::optional<RgbImage> menu;
    EXPECT_TRUE(kxtest::WaitFor([&] {
        menu = Shot();
        return menu && menu->rgb == first.rgb;
    })) << "the menu is not back as it was: "
        << (menu ? Wrong(*menu, Program().apply, ox_, oy_) : "no shot");

    Key("ctrl+backslash");
    ASSERT_TRUE(kxtest::WaitFor([&] { return fs::exists(dir_ / "rc"); }));
    EXPECT_EQ(Slurp(dir_ / "rc"), "255\n");
    EXPECT_EQ(Slurp(dir_ / "stty.before"), Slurp(dir_ / "stty.after"));
}

// Each size: the menu as large as the terminal holds it, the rest black, a
// move still light; the form's text screen from the top left in the PC's
// colours, on a terminal of 24 rows the 24 that hold the cursor's.
class EmulatorSizes : public Emulators {};

TEST_P(EmulatorSizes, TheMenuFillsTheTerminalAndTheFormKeepsItsCursorsRow) {
    // Four times the cells, at most four times the bytes.
    const long moveLimit = (InPixels() ? 20'000L : 2'000L) * (GetParam().cols > 80 ? 4 : 1);
    Start();
    if (HasFatalFailure()) return;
    const std::string size = std::to_string(GetParam().cols) + "x" + std::to_string(GetParam().rows);
    const std::string keep = std::string(GetParam().emulator.name) == "xterm" ? "xterm-" + size : "";
    ASSERT_EQ(WaitForFrame(Program().apply, nullptr, keep.empty() ? "" : keep + "-menu.png"), "");
    if (GetParam().cols == 160) {
        // The menu's extent: all of the terminal that 4:3 allows.
        const kx::PictureGeometry& g = geometry_;
        if (InPixels()) {
            const int w = g.cols * cellW_, h = g.rows * cellH_;
            EXPECT_TRUE(g.cols == 160 ||
                        g.rows >= (GetParam().emulator.mode == kx::PixelMode::Sixel ? 49 : 50))
                << g.cols << " x " << g.rows;
            EXPECT_NEAR(static_cast<double>(w) / h, 4.0 / 3, 0.05);
        } else {
            EXPECT_EQ(g.cols, 160);
            EXPECT_EQ(g.rows, 50);
        }
    }
    const long before = Written();
    Key("2");
    ASSERT_EQ(WaitForFrame(Program().info), "");
    EXPECT_LE(Written() - before, moveLimit) << "bytes for one move";
    Key("8");
    ASSERT_EQ(WaitForFrame(Program().apply), "");

    // The form, every answer but the last typed: the screen has scrolled
    // and the cursor stands on its bottom row.
    Key("s");
    for (int a = 0; a < kAnswersTyped; ++a) {
        Type("a" + std::to_string(a));
        Key("Return");
    }
    const Native& n = Program();
    ASSERT_EQ(n.formY, kx::kRows - 1);
    const int top = std::max(0, n.formY - (size_.rows - 1));
    std::string why = "no screenshot";
    EXPECT_TRUE(kxtest::WaitFor([&] {
        const auto s = Shot(keep.empty() ? "" : keep + "-form.png");
        why = s ? WrongText(*s, n.form, top, n.formX, n.formY) : "no screenshot";
        return why.empty();
    })) << why;
    Key("ctrl+backslash");
    ASSERT_TRUE(kxtest::WaitFor([&] { return fs::exists(dir_ / "rc"); }));
    EXPECT_EQ(Slurp(dir_ / "rc"), "255\n");
}

std::string RunName(const ::testing::TestParamInfo<TermRun>& p) {
    return std::string(p.param.emulator.name) + "_" + std::to_string(p.param.cols) + "x" +
           std::to_string(p.param.rows);
}
INSTANTIATE_TEST_SUITE_P(Terminals, Emulators, ::testing::ValuesIn(Runs(80, 25)), RunName);
INSTANTIATE_TEST_SUITE_P(At80x25, EmulatorSizes, ::testing::ValuesIn(Runs(80, 25)), RunName);
INSTANTIATE_TEST_SUITE_P(At80x24, EmulatorSizes, ::testing::ValuesIn(Runs(80, 24)), RunName);
INSTANTIATE_TEST_SUITE_P(At160x50, EmulatorSizes, ::testing::ValuesIn(Runs(160, 50)), RunName);

// xterm as Debian starts it, black on white: after the farewell, or a
// break at the menu, the shell's output runs in the terminal's own
// colours below what the program left.
class LightXterm : public Emulators {};

TEST_P(LightXterm, TheEndGivesTheTerminalBackInItsOwnColours) {
    extra_ = {"-bg", "white", "-fg", "black"};
    const bool quit = GetParam().rows == 25;  // the farewell, or else a break at the menu
    Start("i=0; while [ $i -lt 8 ]; do echo after $i; i=$((i+1)); done; ");
    if (HasFatalFailure()) return;
    ASSERT_EQ(WaitForFrame(Program().apply), "");
    if (quit) {
        Key("2");
        Key("2");
        Key("s");
    } else {
        Key("ctrl+backslash");
    }
    ASSERT_TRUE(kxtest::WaitFor([&] { return fs::exists(dir_ / "rc"); }));
    EXPECT_EQ(Slurp(dir_ / "rc"), quit ? "0\n" : "255\n");
    // What is kept: the credit line on black, or the menu.
    const int kept = quit ? 1 : geometry_.row + geometry_.rows;
    std::optional<RgbImage> shot;
    std::string why;
    EXPECT_TRUE(kxtest::WaitFor([&] {
        shot = Shot();
        if (!shot) return false;
        // Below it, rows of white with the shell's black text only: no
        // black stripes behind the text.
        int black = 0, all = 0;
        for (int y = (kept + 1) * cellH_; y < size_.rows * cellH_; ++y)
            for (int x = 0; x < size_.cols * cellW_; ++x, ++all) {
                const std::uint32_t p = Rgb(*shot, ox_ + x, oy_ + y);
                if (p != 0xffffff && p != 0) {
                    why = "a colour of neither";
                    return false;
                }
                black += p == 0 ? 1 : 0;
            }
        why = std::to_string(black) + " of " + std::to_string(all) + " pixels black";
        return all > 0 && black * 10 < all;
    })) << why;
    if (quit) {
        // The credit line's row keeps the farewell's black.
        EXPECT_EQ(Rgb(*shot, ox_ + 2, oy_ + 2), 0U);
    }
}

// The menu of an 80 x 40 terminal leaves rows below it.
const TermRun kLightRuns[] = {{kEmulators[1], 80, 25}, {kEmulators[1], 80, 40}};
INSTANTIATE_TEST_SUITE_P(Ends, LightXterm, ::testing::ValuesIn(kLightRuns),
                         [](const ::testing::TestParamInfo<TermRun>& p) {
                             return p.param.rows == 25 ? std::string("quit")
                                                       : std::string("break_at_the_menu");
                         });

}  // namespace
