// The graphics screen in real terminal emulators on a private Xvfb: xterm
// as a VT340 (sixel), plain xterm (block symbols in 16 colours), mlterm
// (sixel) and kitty (its own graphics). Each runs kxapp at 80 x 25; the
// screenshots of its window are held against the program's own frames,
// taken from the scripted machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The menu as the program draws it, with the arrow at apply and at info.
struct NativeFrames {
    Frame apply, info;
};
const NativeFrames& Native() {
    static const NativeFrames frames = [] {
        NativeFrames f;
        const fs::path was = fs::current_path();
        fs::current_path(KX_RUN_DIR);
        kxtest::RunScripted([] { RunProgram(); }, {});
        f.apply.assign(kx::M().frame.begin(), kx::M().frame.end());
        kxtest::RunScripted([] { RunProgram(); }, {kxtest::Key('2')});
        f.info.assign(kx::M().frame.begin(), kx::M().frame.end());
        fs::current_path(was);
        return f;
    }();
    return frames;
}

struct Emulator {
    const char* name;
    kx::PixelMode mode;
    const char* pageUp;  // its keys for a page of history, up and down
    const char* pageDown;
};
const Emulator kEmulators[] = {
    {"xterm_vt340", kx::PixelMode::Sixel, "shift+Prior", "shift+Next"},
    {"xterm", kx::PixelMode::Symbols, "shift+Prior", "shift+Next"},
    {"mlterm", kx::PixelMode::Sixel, "shift+Prior", "shift+Next"},
    {"kitty", kx::PixelMode::Kitty, "ctrl+shift+Prior", "ctrl+shift+Next"},
};

// The PC's colours as plain xterm's 16, by ANSI number.
const char* const kXtermPalette[16] = {"#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA",
                                       "#00AAAA", "#AAAAAA", "#555555", "#FF5555", "#55FF55", "#FFFF55",
                                       "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};

std::uint32_t Rgb(const RgbImage& im, int x, int y) {
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return 0xff000000;
    const std::size_t i = (static_cast<std::size_t>(y) * im.width + x) * 3;
    return static_cast<std::uint32_t>(im.rgb[i]) << 16 | static_cast<std::uint32_t>(im.rgb[i + 1]) << 8 |
           im.rgb[i + 2];
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > tolerance)
            return false;
    return true;
}

class Emulators : public ::testing::TestWithParam<Emulator> {
   protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.Start("1280x1024x24"));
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
        fs::remove_all(dir_);
    }

    // Starts the emulator on a shell that fills some history, notes the
    // program's pid and terminal size, runs kxapp, and keeps its exit code
    // and the terminal's mode before and after.
    void Start() {
        const Emulator& e = GetParam();
        title_ = std::string("kxemu-") + e.name + "-" + std::to_string(::getpid());
        const std::string script =
            "cd " + Quote(dir_.string()) + " && stty -a > stty.before; " + Quote(KX_TERM_PROBE) +
            " --winsize > winsize; i=0; while [ $i -lt 40 ]; do echo history $i; i=$((i+1)); done; "
            "sh -c 'echo $$ > pid; exec env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM -u TMUX " +
            std::string(KXAPP) + "' > out 2> err; code=$?; stty -a > stty.after; echo $code > rc.new; mv rc.new rc; exec sleep 600";
        std::vector<std::string> argv;
        const std::string name = e.name;
        if (name == "xterm_vt340" || name == "xterm") {
            argv = {"xterm", "-T", title_, "-geometry", "80x25+0+0", "-xrm", "XTerm*saveLines: 500"};
            if (name == "xterm_vt340") {
                argv.insert(argv.end(), {"-ti", "vt340"});
            } else {
                argv.emplace_back("-u8");
                for (int c = 0; c < 16; ++c)
                    argv.insert(argv.end(), {"-xrm", "XTerm*color" + std::to_string(c) + ": " + kXtermPalette[c]});
            }
            argv.insert(argv.end(), {"-e", "sh", "-c", script});
        } else if (name == "mlterm") {
            argv = {"mlterm", "--title=" + title_, "-g", "80x25+0+0", "--sbmod=none", "--bel=none", "-e", "sh", "-c",
                    script};
        } else {
            argv = {"kitty", "--config", "NONE", "--title", title_, "-o", "initial_window_width=80c", "-o",
                    "initial_window_height=25c", "-o", "remember_window_size=no", "-o", "window_padding_width=0",
                    "-o", "enable_audio_bell=no", "sh", "-c", script};
        }
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::setenv("HOME", (dir_ / "home").c_str(), 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // kitty's GL under Xvfb
            kxtest::Exec(argv);
        }
        window_ = kxtest::WaitForWindow(title_);
        ASSERT_FALSE(window_.empty()) << "no window for " << title_;
        ASSERT_TRUE(kxtest::WaitFor([&] { return !Slurp(dir_ / "pid").empty(); }));
        program_ = std::atoi(Slurp(dir_ / "pid").c_str());
        std::istringstream ws(Slurp(dir_ / "winsize"));
        ws >> size_.cols >> size_.rows >> size_.xpixel >> size_.ypixel;
        ASSERT_EQ(size_.cols, 80);
        ASSERT_EQ(size_.rows, 25);
        geometry_ = kx::GeometryFor(GetParam().mode, size_);
        ASSERT_GT(geometry_.cols, 0);
    }

    std::optional<RgbImage> Shot() const {
        const fs::path png = dir_ / "shot.png";
        fs::remove(png);
        if (!kxtest::Command({"import", "-window", window_, "png:" + png.string()})) return std::nullopt;
        return kxtest::ReadPng(png);
    }

    // What is wrong with `shot` as a picture of `frame`, at the screen's
    // origin (ox, oy) in the window; empty when nothing is.
    std::string Wrong(const RgbImage& shot, const Frame& frame, int ox, int oy) const {
        const kx::PictureGeometry& g = geometry_;
        const int cw = g.cellW, ch = g.cellH, w = g.cols * cw, h = g.rows * ch;
        std::ostringstream why;
        int bad = 0;
        const auto note = [&](const std::string& what, int x, int y) {
            if (bad++ == 0) why << what << " at " << x << "," << y;
        };
        if (GetParam().mode == kx::PixelMode::Symbols) {
            int split = 0, splitShown = 0;
            for (int cy = 0; cy < g.rows; ++cy)
                for (int cx = 0; cx < g.cols; ++cx) {
                    std::map<std::uint32_t, int> own;
                    std::set<std::uint32_t> shown;
                    int area = 0;
                    for (int y = cy * 350 / g.rows; y <= std::min(349, (cy + 1) * 350 / g.rows); ++y)
                        for (int x = cx * 640 / g.cols; x <= std::min(639, (cx + 1) * 640 / g.cols); ++x, ++area)
                            ++own[kx::kPalette[frame[static_cast<std::size_t>(y) * 640 + x]]];
                    for (int y = 0; y < ch; ++y)
                        for (int x = 0; x < cw; ++x) shown.insert(Rgb(shot, ox + cx * cw + x, oy + cy * ch + y));
                    // A cell shows at most two colours of its own part, and
                    // one of a single colour shows just that.
                    bool ok = shown.size() <= 2;
                    for (const std::uint32_t c : shown) ok = ok && own.count(c) != 0;
                    if (own.size() == 1) ok = ok && shown.size() == 1 && own.count(*shown.begin()) != 0;
                    if (own.size() >= 2) {
                        ++split;
                        splitShown += shown.size() == 2 ? 1 : 0;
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
            const int tolerance = GetParam().mode == kx::PixelMode::Sixel ? 1 : 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = w > 1 ? x * 639 / (w - 1) : 0, sy = h > 1 ? y * 349 / (h - 1) : 0;
                    const std::uint32_t want = kx::kPalette[frame[static_cast<std::size_t>(sy) * 640 + sx]];
                    if (!Near(Rgb(shot, ox + x, oy + y), want, tolerance)) note("pixel", x, y);
                }
        }
        // The rest of the 80 x 25 screen is black.
        for (int y = 0; y < 25 * ch; ++y)
            for (int x = 0; x < 80 * cw; ++x)
                if ((x >= w || y >= h) && Rgb(shot, ox + x, oy + y) != 0) note("not black", x, y);
        if (bad > 0) why << " (" << bad << " in all)";
        return why.str();
    }

    // Waits until a screenshot shows `frame`; the screen's origin in the
    // window is found on the first try (window borders differ).
    std::string WaitForFrame(const Frame& frame, RgbImage* shot = nullptr) {
        std::string why = "no screenshot";
        const bool ok = kxtest::WaitFor(
            [&] {
                const auto s = Shot();
                if (!s) return false;
                if (ox_ < 0) {
                    for (int oy = 0; oy <= 4 && ox_ < 0; ++oy)
                        for (int ox = 0; ox <= 4 && ox_ < 0; ++ox)
                            if (Wrong(*s, frame, ox, oy).empty()) {
                                ox_ = ox;
                                oy_ = oy;
                            }
                    if (ox_ < 0) why = Wrong(*s, frame, 0, 0) + " / " + Wrong(*s, frame, 2, 2);
                    if (ox_ < 0) return false;
                }
                why = Wrong(*s, frame, ox_, oy_);
                if (why.empty() && shot != nullptr) *shot = *s;
                return why.empty();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
        return ok ? "" : why;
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

    kxtest::Xvfb xvfb_;
    fs::path dir_;
    pid_t pid_ = -1;
    pid_t program_ = -1;
    std::string title_, window_;
    kx::TermSize size_;
    kx::PictureGeometry geometry_;
    int ox_ = -1, oy_ = -1;
};

TEST_P(Emulators, TheMenuShowsWholeInThePalettesColoursAndMovesLightly) {
    const bool pixels = GetParam().mode != kx::PixelMode::Symbols;
    const long moveLimit = pixels ? 20'000 : 2'000;
    Start();
    if (HasFatalFailure()) return;

    RgbImage first;
    ASSERT_EQ(WaitForFrame(Native().apply, &first), "");
    const long firstFrame = Written();
    if (pixels) {
        EXPECT_LE(firstFrame, 60'000) << "bytes for the first frame";
    }

    // The history as the shell left it, seen half a page up.
    Key(GetParam().pageUp);
    std::optional<RgbImage> back;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        back = Shot();
        return back && back->rgb != first.rgb;
    })) << "the terminal does not scroll back";
    Key(GetParam().pageDown);
    ASSERT_EQ(WaitForFrame(Native().apply), "");

    // Ten moves: down and up again, each a picture of its own state, the
    // unmoved ones pixel for pixel as the first.
    for (int move = 0; move < 10; ++move) {
        SCOPED_TRACE(move);
        const long before = Written();
        Key(move % 2 == 0 ? "2" : "8");
        if (move % 2 == 0) {
            ASSERT_EQ(WaitForFrame(Native().info), "");
        } else {
            std::optional<RgbImage> again;
            ASSERT_TRUE(kxtest::WaitFor([&] {
                again = Shot();
                return again && again->rgb == first.rgb;
            })) << "back at apply, the screen is not as it was: "
                << (again ? Wrong(*again, Native().apply, ox_, oy_) : "no shot");
        }
        EXPECT_LE(Written() - before, moveLimit) << "bytes for one move";
    }

    // Nothing went into the history meanwhile.
    Key(GetParam().pageUp);
    std::optional<RgbImage> backAgain;
    EXPECT_TRUE(kxtest::WaitFor([&] {
        backAgain = Shot();
        return backAgain && backAgain->rgb == back->rgb;
    })) << "the history changed";
    Key(GetParam().pageDown);

    // The information screen and back: its key moves the arrow up again.
    ASSERT_EQ(WaitForFrame(Native().apply), "");
    Key("2");
    ASSERT_EQ(WaitForFrame(Native().info), "");
    Key("s");
    ASSERT_TRUE(kxtest::WaitFor([&] {
        const auto s = Shot();
        return s && !Wrong(*s, Native().info, ox_, oy_).empty();
    })) << "no information screen";
    Key("8");
    std::optional<RgbImage> menu;
    EXPECT_TRUE(kxtest::WaitFor([&] {
        menu = Shot();
        return menu && menu->rgb == first.rgb;
    })) << "the menu is not back as it was: " << (menu ? Wrong(*menu, Native().apply, ox_, oy_) : "no shot");

    Key("ctrl+backslash");
    ASSERT_TRUE(kxtest::WaitFor([&] { return fs::exists(dir_ / "rc"); }));
    EXPECT_EQ(Slurp(dir_ / "rc"), "255\n");
    EXPECT_EQ(Slurp(dir_ / "stty.before"), Slurp(dir_ / "stty.after"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Emulators, ::testing::ValuesIn(kEmulators),
                         [](const ::testing::TestParamInfo<Emulator>& p) { return std::string(p.param.name); });

}  // namespace
