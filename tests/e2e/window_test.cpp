// kxapp itself, end to end: the real program in a real X window under a
// private Xvfb, real key presses from xdotool, each run in a fresh directory
// with the seven pictures. The screen is read back through the screenshot
// key, and every wait is for something seen, with a deadline. Built a second
// time with KX_WINE, the same tests drive the Windows build's kxapp.exe under
// Wine, in the prefix that the suite makes for the run, and compare it with
// the frames this machine's build draws.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/planar.h"
#include "tests/support/shell.h"
#include "tests/support/window_app.h"
#include "tests/support/xserver.h"
#ifdef KX_WINE
#include "tests/windows/wine.h"
#endif

namespace fs = std::filesystem;
using kxtest::Command;
using kxtest::FirstLine;
using kxtest::Slurp;

namespace {

constexpr int kWidth = 640, kHeight = 350;

// The EGA's default palette, as the screenshots must show it.
constexpr std::array<std::uint32_t, 16> kEga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

const char* const kPictures[] = {"QUIT.krx",   "INFO.KRX",  "APPLY.KRX", "Korax.krx",
                                 "select.krx", "black.krx", "Arrow.krx"};

// --- what the menu must look like, composed from its picture files --------

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
};

Picture LoadPicture(const std::string& name) {
    const std::string bytes = Slurp(fs::path(KX_RUN_DIR) / name);
    kx::ImageHeader h;
    auto px = kx::DecodePlanar(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &h);
    if (!px) return {};
    return {h.width, h.height, std::move(*px)};
}

using Frame = std::vector<std::uint8_t>;  // 640 x 350 colour indices

// Every picture of the menu fits the screen, so no clipping is needed here.
void Put(Frame& f, const std::string& name, int x, int y) {
    const Picture p = LoadPicture(name);
    ASSERT_GT(p.w, 0) << name;
    ASSERT_LE(x + p.w, kWidth) << name;
    ASSERT_LE(y + p.h, kHeight) << name;
    const auto w = static_cast<std::size_t>(p.w), x0 = static_cast<std::size_t>(x);
    for (std::size_t r = 0; r < static_cast<std::size_t>(p.h); ++r)
        std::copy_n(p.px.data() + r * w, w, f.data() + (static_cast<std::size_t>(y) + r) * kWidth + x0);
}

// An empty screen with the menu's items drawn, up to `count` of the five
// static pictures in their order.
Frame Statics(int count = 5) {
    Frame f(static_cast<std::size_t>(kWidth) * kHeight, 0);
    const struct {
        const char* name;
        int x, y;
    } statics[] = {{"QUIT.krx", 400, 230},
                   {"INFO.KRX", 400, 160},
                   {"APPLY.KRX", 400, 90},
                   {"Korax.krx", 417, 0},
                   {"select.krx", 0, 0}};
    for (int i = 0; i < count; ++i) Put(f, statics[i].name, statics[i].x, statics[i].y);
    return f;
}

// The freshly drawn menu, arrow at the apply item.
Frame ApplyMenu() {
    Frame f = Statics();
    Put(f, "black.krx", 300, 140);
    Put(f, "Arrow.krx", 300, 80);
    return f;
}

// The menu after one move down from the apply item.
Frame InfoMenu() {
    Frame f = ApplyMenu();
    Put(f, "black.krx", 300, 80);
    Put(f, "black.krx", 300, 210);
    Put(f, "Arrow.krx", 300, 150);
    return f;
}

// --- screenshots ----------------------------------------------------------

struct Shot {
    int w = 0, h = 0;
    Frame idx;                       // colour indices; 255 for a colour not in the palette
    std::vector<std::string> lines;  // the text screen's rows, in text mode
};

// A screenshot in the palette's colour indices.
Shot Indexed(const kxtest::Screenshot& shot) {
    Shot s;
    s.w = shot.image.width;
    s.h = shot.image.height;
    s.lines = shot.rows;
    s.idx.resize(static_cast<std::size_t>(s.w) * s.h, 255);
    const auto& rgb = shot.image.rgb;
    for (std::size_t i = 0; i < s.idx.size(); ++i) {
        const std::uint32_t c = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
        for (std::size_t k = 0; k < kEga.size(); ++k)
            if (kEga[k] == c) s.idx[i] = static_cast<std::uint8_t>(k);
    }
    return s;
}

std::size_t Differences(const Frame& a, const Frame& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}


class KxappWindow : public ::testing::Test {
   protected:
    void SetUp() override {
#ifdef KX_WINE
        KX_NEEDS("wine", Command({"sh", "-c", "command -v wine >/dev/null"}));
        KX_NEEDS("the Windows build (./kx windows)", fs::exists(KXAPP));
        KX_NEEDS("the run's Wine prefix", fs::exists(fs::path(KX_WINE_PREFIX) / "system.reg"));
        kxtest::UseWinePrefix();
        // Wine reads the keyboard map once, as it starts: the server must
        // keep what is bound before it.
        ASSERT_TRUE(xvfb_.Start("1280x1024x24", true)) << "Xvfb did not start";
#else
        ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
#endif

        dir_ = kxtest::MakeTempDir((fs::temp_directory_path() / "kxe2eXXXXXX").string());
        ASSERT_FALSE(dir_.empty());
        for (const char* name : kPictures) fs::copy_file(fs::path(KX_RUN_DIR) / name, dir_ / name);
        shots_ = kxtest::Screenshots(dir_);
    }

    void TearDown() override {
        if (app_ > 0) {
            kill(app_, SIGKILL);
            waitpid(app_, nullptr, 0);
        }
#ifdef KX_WINE
        // Wine's server and its desktop process stay bound to this test's
        // display: the next test starts them afresh on its own.
        Command({"wineserver", "-k"});
        Command({"wineserver", "-w"});
#endif
        xvfb_.Stop();
        fs::remove_all(dir_);
    }

    // Starts kxapp in the run directory, standard output and standard error
    // to files of their own, and waits for its window, named by `title`, to
    // show and take the focus.
    void Start(const std::string& title = kxtest::kAppWindow) {
#ifdef KX_WINE
        // Every character the tests type that has no key of its own.
        ASSERT_NO_FATAL_FAILURE(BindCharacters("é"));
        app_ = kxtest::LaunchInWindow({KXAPP, dir_, dir_ / "stdout.bin", dir_ / "stderr.txt", "", {"wine"}, audio_});
#else
        app_ = kxtest::LaunchInWindow({KXAPP, dir_, dir_ / "stdout.bin", dir_ / "stderr.txt", KX_LSAN_SUPP, {}, audio_});
#endif
        window_ = kxtest::WaitForWindow(title);
        ASSERT_FALSE(window_.empty()) << "no window named " << title;
        ASSERT_TRUE(kxtest::Focus(window_));
    }

    void Keys(const std::vector<std::string>& keys) { ASSERT_TRUE(kxtest::PressKeys(keys)); }

    // Binds each character of `text` that is not ASCII to a key code of its
    // own, from 255 down, for the rest of the run. Otherwise xdotool would
    // bind one only while it types and take it back after its delay; a
    // program that reads the key later, as under load, would find no
    // character there. Needs the program connected: the server resets its
    // keyboard map when its last client leaves.
    void BindCharacters(const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            const auto b = static_cast<unsigned char>(text[at]);
            const int more = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            char32_t c = more == 0 ? b : b & (0x3F >> more);
            for (int i = 1; i <= more; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
            at += static_cast<std::size_t>(more) + 1;
            if (c < 0x80 || std::find(bound_.begin(), bound_.end(), c) != bound_.end()) continue;
            char sym[16];
            std::snprintf(sym, sizeof sym, "U%04X", static_cast<unsigned>(c));
#ifdef KX_WINE
            // Wine takes only keys with a PC scan code of their own: the
            // 102nd key (<LSGT>), which the tests never press as itself.
            ASSERT_TRUE(bound_.empty()) << "one character without a key of its own at most under Wine";
            const std::string code = "94";
#else
            const std::string code = std::to_string(255 - bound_.size());
#endif
            ASSERT_TRUE(Command({"xmodmap", "-e", "keycode " + code + " = " + sym})) << sym;
            bound_.push_back(c);
        }
    }

    // Types `text` as characters, then presses the Return key (a line end
    // in xdotool's text would come on a borrowed key code). With `echo`, it
    // first waits for the program to show that row: the line as typed.
    void Answer(const std::string& text, const std::string& echo = "") {
        ASSERT_NO_FATAL_FAILURE(BindCharacters(text));
        if (!text.empty()) {
            ASSERT_TRUE(Command({"xdotool", "type", "--delay", "10", text}));
        }
        if (!echo.empty()) {
            ASSERT_NO_FATAL_FAILURE(WaitForRow(echo));
        }
        Keys({"Return"});
    }

    // Takes screenshots until one shows what `ok` wants; gives the last one.
    bool WaitForScreen(const std::function<bool(const Shot&)>& ok, Shot* last = nullptr) {
        kxtest::Screenshot seen;
        const bool shown = shots_.WaitFor([&](const kxtest::Screenshot& s) { return ok(Indexed(s)); }, &seen);
        if (last != nullptr) *last = Indexed(seen);
        return shown;
    }

    // Waits for the graphics screen to be exactly `want`.
    void WaitForFrame(const Frame& want, const char* what) {
        Shot last;
        const bool seen = WaitForScreen(
            [&](const Shot& s) { return s.w == kWidth && s.h == kHeight && s.idx == want; }, &last);
        ASSERT_TRUE(seen) << what << ": last screenshot " << last.w << "x" << last.h << ", "
                          << Differences(last.idx, want) << " pixels differ";
    }

    // Waits for a text-mode row to read `row` (trailing blanks aside).
    void WaitForRow(const std::string& row) {
        kxtest::Screenshot last;
        const bool seen = shots_.WaitFor([&](const kxtest::Screenshot& s) { return s.HasRow(row); }, &last);
        ASSERT_TRUE(seen) << "no row \"" << row << "\" on the screen:\n" << last.Text();
    }

    bool Running() { return waitpid(app_, nullptr, WNOHANG) == 0; }

    int WaitExit() { return kxtest::WaitExit(app_); }

    kxtest::Xvfb xvfb_;
    std::string audio_;            // set before Start: the disk audio driver's file
    std::vector<char32_t> bound_;  // characters with a key code of their own
    pid_t app_ = -1;
    std::string window_;
    fs::path dir_;
    kxtest::Screenshots shots_;
};

TEST_F(KxappWindow, ApplyRoadWritesTheFileAndComesBackToTheMenu) {
    Start();
    WaitForFrame(ApplyMenu(), "the menu at start");
    Keys({"s"});

    // Each answer is typed once its prompt stands alone on a row, so that the
    // answer before it has been taken: the keyboard queue holds 15 keys, as
    // the PC's did, and drops the rest.
    const struct {
        const char* prompt;
        const char* typed;  // as xdotool types it, UTF-8
    } answers[] = {
        {"HANDLE:", "Night Owl"},
        {"REAL NAME:", "René Roy"},
        {"BOARD NAME:", "Dark Side"},
        {"BBS MAILER NODE:", ""},
        {"BBS PROG:", "Telegard"},
        {"CITY/STATE:", "Boise/ID"},
        {"VOICE NUMBER:", "555-0142"},
        {"1:", "Acme, Inc"},
        {"2:", "Bits"},
        {"3:", "Bytes"},
        {"1:", "NetA"},
        {"2:", "NetB"},
        {"3:", "NetC"},
        {"MODEM/TYPE:", "14400/USR"},
        {"HOW MANY TIMES A WEEK DO YOU POLL:", "7"},
        {"AFFILIATIONS:", "none"},
        {"MAILER TYPE:", "FrontDoor"},
        {"1:", "I run a BBS."},
        {"2:", "Call anytime"},
        {"3:", "Bye."},
    };
    for (const auto& a : answers) {
        ASSERT_NO_FATAL_FAILURE(WaitForRow(a.prompt));
        // An answer with a character that is not ASCII is looked at on the
        // screen before its Enter: its echo shows it arrived.
        const std::string typed = a.typed;
        const bool ascii = std::all_of(typed.begin(), typed.end(), [](char c) { return (c & 0x80) == 0; });
        ASSERT_NO_FATAL_FAILURE(Answer(typed, ascii ? "" : a.prompt + typed));
    }

    WaitForFrame(ApplyMenu(), "the menu after the form");
    EXPECT_EQ(Slurp(dir_ / "KXNET.APP"),
              "HANDLE:Night Owl\r\n"
              "REAL NAME:Ren\x82 Roy\r\n"
              "BOARD NAME:Dark Side\r\n"
              "BBS MAILER NODE:\r\n"
              "BBS PROG:Telegard\r\n"
              "CITY/STATE:Boise/ID\r\n"
              "VOICE NUMBER:555-0142\r\n"
              "\r\n"
              "THREE CO'S:\r\n"
              "Acme, Inc,Bits,Bytes\r\n"
              "\r\n"
              "THREE NETS:\r\n"
              "NetA,NetB,NetC\r\n"
              "\r\n"
              "MODEM SPEED/TYPE:14400/USR\r\n"
              "POLL:7\r\n"
              "AFFILIATIONS:none\r\n"
              "MAILER:FrontDoor\r\n"
              "\r\n"
              "ESSAY:\r\n"
              "\r\n"
              "I run a BBS.\r\n"
              "Call anytime\r\n"
              "Bye.\r\n");
    EXPECT_TRUE(Running());
    EXPECT_EQ(Slurp(dir_ / "stdout.bin"), "");
}

TEST_F(KxappWindow, InformationRoadLeavesItsKeyForTheMenu) {
    Start();
    Keys({"2", "s"});
    // "Press Enter..." is the screen's last write.
    Shot info;
    ASSERT_TRUE(WaitForScreen(
        [](const Shot& s) { return s.lines.size() == 25 && kxtest::RightTrimmed(s.lines[9]) == "Press Enter..."; },
        &info))
        << "no information screen";
    EXPECT_EQ(info.w, 640);
    EXPECT_EQ(info.h, 400);
    EXPECT_EQ(kxtest::RightTrimmed(info.lines[0]), std::string(29, ' ') + "KoRAX");

    // "2" ends the wait and is still there for the menu, which moves down.
    Keys({"2"});
    WaitForFrame(InfoMenu(), "the menu after the information screen");
    EXPECT_TRUE(Running());
}

TEST_F(KxappWindow, QuitEndsWithZeroAndNothingOnStandardOutput) {
    Start();
    Keys({"2", "2", "s"});
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(Slurp(dir_ / "stdout.bin"), "");
}

// The menu's refusal beep sounds through SDL's audio: 50 ms of the
// speaker's 262 Hz, caught by SDL's disk audio driver.
TEST_F(KxappWindow, RefusalBeepSoundsThroughSdlAudio) {
    audio_ = (dir_ / "audio.raw").string();
    Start();
    WaitForFrame(ApplyMenu(), "the menu at start");
    Keys({"x"});
    constexpr int kRate = 48000;  // what the window asks SDL for
    std::vector<std::int16_t> loud;
    std::size_t first = 0, last = 0;
    const bool heard = kxtest::WaitFor([&] {
        const std::string raw = Slurp(audio_);
        const std::size_t n = raw.size() / 2;
        first = n;
        last = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                                     static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
            if (v > 1000 || v < -1000) {
                first = std::min(first, i);
                last = i;
            }
        }
        // The whole beep, and silence after it.
        if (first >= n || n - last < kRate / 10) return false;
        loud.clear();
        for (std::size_t i = first; i <= last; ++i)
            loud.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                                     static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
        return true;
    });
    ASSERT_TRUE(heard) << "no beep in " << audio_;
    const double seconds = static_cast<double>(loud.size()) / kRate;
    EXPECT_NEAR(seconds, 0.050, 0.012);
    int changes = 0;
    for (std::size_t i = 1; i < loud.size(); ++i) changes += (loud[i] > 0) != (loud[i - 1] > 0);
    EXPECT_NEAR(changes / 2.0 / seconds, 262, 30);
    EXPECT_TRUE(Running());
}

// Ctrl+Break, in whatever form the window system delivers it (Windows: as
// VK_CANCEL), ends the program at the menu's key read.
TEST_F(KxappWindow, BreakKeyEndsWith255) {
    Start();
    WaitForFrame(ApplyMenu(), "the menu at start");
    Keys({"ctrl+Pause"});
    EXPECT_EQ(WaitExit(), 255);
    EXPECT_EQ(Slurp(dir_ / "stdout.bin"), "");
}

TEST_F(KxappWindow, MissingPictureReportsAndWaitsForAKey) {
    fs::remove(dir_ / "Korax.krx");
    Start("^Runtime error 002 at ");
    std::string title;
    ASSERT_TRUE(Command({"xdotool", "getwindowname", window_}, &title));
    EXPECT_TRUE(
        std::regex_match(FirstLine(title), std::regex(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
        << title;
    // The pictures drawn before the failing one stay up, and so does the
    // program, until a key.
    WaitForFrame(Statics(3), "the screen after the failed load");
    EXPECT_TRUE(Running());

    Keys({"space"});
    EXPECT_EQ(WaitExit(), 2);
    const std::string out = Slurp(dir_ / "stdout.bin");
    EXPECT_TRUE(std::regex_match(out, std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << out;
    EXPECT_EQ(FirstLine(title), out.substr(0, out.size() - 2));
}

#ifdef KX_WINE
// The installer, silent, into the run's prefix: the program, its pictures
// and the Start menu's entry land where Windows keeps them, and the entry
// starts the program in the user's Documents folder, where its screenshot
// (and KXNET.APP) then go.
TEST_F(KxappWindow, InstallerInstallsSilentlyAndItsStartMenuEntryRuns) {
    KX_NEEDS("the installer (./kx windows)", fs::exists(KX_WINE_SETUP));
    ASSERT_TRUE(Command({"wine", KX_WINE_SETUP, "/S"}));
    const fs::path drive = fs::path(KX_WINE_PREFIX) / "drive_c";
    const fs::path installed = drive / "Program Files/kxapp";
    ASSERT_TRUE(kxtest::WaitFor([&] { return fs::exists(installed / "uninstall.exe"); })) << "nothing installed";
    EXPECT_TRUE(fs::exists(installed / "kxapp.exe"));
    for (const char* name : kPictures) EXPECT_EQ(Slurp(installed / name), Slurp(fs::path(KX_RUN_DIR) / name)) << name;
    const fs::path entry =
        drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/KoRAX Net Application/KoRAX Net Application.lnk";
    ASSERT_TRUE(fs::exists(entry));

    // The Documents folder of the prefix's user (Wine links it to HOME).
    fs::path documents;
    for (const auto& user : fs::directory_iterator(drive / "users"))
        if (user.path().filename() != "Public") documents = user.path() / "Documents";
    ASSERT_TRUE(fs::is_directory(documents)) << documents;
    shots_ = kxtest::Screenshots(documents);
    app_ = kxtest::LaunchInWindow(
        {entry, dir_, dir_ / "stdout.bin", dir_ / "stderr.txt", "", {"wine", "start", "/wait", "/unix"}, {}});
    window_ = kxtest::WaitForWindow(kxtest::kAppWindow);
    ASSERT_FALSE(window_.empty()) << "the Start menu's entry showed no window";
    ASSERT_TRUE(kxtest::Focus(window_));
    WaitForFrame(ApplyMenu(), "the installed program's menu");
    EXPECT_TRUE(fs::exists(documents / "kxapp-0001.png"));
    Keys({"2", "2", "s"});
    EXPECT_EQ(WaitExit(), 0);
}
#endif

}  // namespace
