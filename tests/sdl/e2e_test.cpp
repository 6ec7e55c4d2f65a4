// The window end to end: the probe program in a real X window under its own
// Xvfb, with real key presses from xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/shell.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;
using kxtest::Command;
using kxtest::Lines;
using kxtest::Slurp;
using kxtest::WaitFor;

namespace {

constexpr int kRate = 48000;  // what the window asks SDL for

class Window : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";

        dir_ = kxtest::MakeTempDir((fs::temp_directory_path() / "kxwinXXXXXX").string());
        ASSERT_FALSE(dir_.empty());
    }

    void TearDown() override {
        if (probe_ > 0) {
            kill(probe_, SIGKILL);
            waitpid(probe_, nullptr, 0);
        }
        xvfb_.Stop();
        fs::remove_all(dir_);
    }

    // Starts the probe in the temporary directory, standard output to a file,
    // and waits for its window to take the focus.
    void StartProbe(const std::string& audio = "dummy") {
        probe_ = fork();
        if (probe_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            setenv("SDL_AUDIODRIVER", audio.c_str(), 1);
            setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
            setenv("LSAN_OPTIONS", "suppressions=" KX_LSAN_SUPP, 1);
            execl(KX_SDL_PROBE, KX_SDL_PROBE, static_cast<char*>(nullptr));
            _exit(127);
        }
        window_ = kxtest::WaitForWindow(kxtest::kAppWindow);
        ASSERT_FALSE(window_.empty());
        ASSERT_TRUE(kxtest::Focus(window_));
    }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers", "--delay", "10"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Command(argv));
    }

    int WaitExit() { return kxtest::WaitExit(probe_); }

    kxtest::Xvfb xvfb_;
    pid_t probe_ = -1;
    std::string window_;
    fs::path dir_;
};

// The window carries the program's name and its icon, as the desktop's
// task bar and window switcher show them.
TEST_F(Window, TitleAndIcon) {
    StartProbe();
    std::string title, icon;
    ASSERT_TRUE(Command({"xprop", "-id", window_, "_NET_WM_NAME"}, &title));
    EXPECT_NE(title.find("\"KoRAX Net Application\""), std::string::npos) << title;
    // _NET_WM_ICON: width, height, then the pixels as ARGB words.
    ASSERT_TRUE(Command({"xprop", "-id", window_, "-notype", "32c", "_NET_WM_ICON"}, &icon));
    const auto eq = icon.find('=');
    ASSERT_NE(eq, std::string::npos) << "no icon: " << icon;
    std::stringstream words(icon.substr(eq + 1));
    std::vector<std::uint64_t> v;
    for (std::string w; std::getline(words, w, ',');) v.push_back(std::stoull(w));
    ASSERT_GE(v.size(), 2U);
    EXPECT_EQ(v[0], 48U);
    EXPECT_EQ(v[1], 48U);
    ASSERT_EQ(v.size(), 2U + 48 * 48);
    // Drawn in more than one colour, and opaque: the logo's letter on black.
    std::vector<std::uint64_t> colours(v.begin() + 2, v.end());
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GE(colours.size(), 2U);
    for (const std::uint64_t c : colours) EXPECT_EQ(c >> 24, 0xFFU);
}

TEST_F(Window, TypedKeysScreenshotAndBreak) {
    StartProbe();
    // Letters, shift, Enter, arrows, a function key, Ctrl letters, Ctrl+arrow,
    // Shift+Tab, Alt+letter; F11 and Ctrl+F5 are the window's own.
    Keys({"a", "shift+b", "Return", "Up", "F1", "ctrl+c", "ctrl+a", "ctrl+Left", "shift+Tab", "alt+x",
          "BackSpace", "Escape", "F11", "F11", "q"});
    const fs::path keys = dir_ / "keys.txt";
    ASSERT_TRUE(WaitFor([&] { return Slurp(keys).ends_with("\r\n"); })) << "the probe wrote no keys.txt";
    EXPECT_EQ(Slurp(keys), "97 66 13 0 72 0 59 3 1 0 115 0 15 0 45 8 27 113 \r\n");

    Keys({"ctrl+F5"});
    const fs::path txt = dir_ / "kxapp-0001.txt", png = dir_ / "kxapp-0001.png";
    ASSERT_TRUE(WaitFor([&] { return Lines(Slurp(txt)).size() == 25; })) << "no screenshot text";
    const auto lines = Lines(Slurp(txt));
    EXPECT_EQ(lines[0], "probe ready" + std::string(69, ' '));
    EXPECT_TRUE(lines[1].starts_with("97 66 13 0 72 ")) << lines[1];

    const auto img = kxtest::ReadPng(png);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 640);
    EXPECT_EQ(img->height, 400);

    // A second screenshot takes the next number.
    Keys({"ctrl+F5"});
    ASSERT_TRUE(WaitFor([&] { return Lines(Slurp(dir_ / "kxapp-0002.txt")).size() == 25; }));

    Keys({"ctrl+Pause"});
    EXPECT_EQ(WaitExit(), 255);
    EXPECT_EQ(Slurp(dir_ / "stdout.txt"), "");  // nothing but a report ever goes there
}

TEST_F(Window, AfterARunTimeErrorTheReportStaysInTheTitleUntilAKey) {
    StartProbe();
    Keys({"e"});
    const std::string id = kxtest::WaitForWindow("^Runtime error 002 at ", false);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id, window_);
    // Still up until a key comes.
    int status = 0;
    EXPECT_EQ(waitpid(probe_, &status, WNOHANG), 0);
    // A screenshot then is the window's own, no key: the next key closes.
    Keys({"ctrl+F5"});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "kxapp-0001.png"); })) << "no screenshot";
    EXPECT_EQ(waitpid(probe_, &status, WNOHANG), 0) << "a screenshot closed the window";
    Keys({"space"});
    EXPECT_EQ(WaitExit(), 2);
    EXPECT_TRUE(Slurp(dir_ / "stdout.txt").starts_with("Runtime error 002 at "))
        << Slurp(dir_ / "stdout.txt");
}

// The sounding runs of a recording: [first, last] of each, parted by at
// least 1 ms of silence (a sounding square wave never gives 0 between its
// ramps).
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<std::int16_t>& pcm) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        if (pcm[i] == 0) continue;
        if (runs.empty() || i - runs.back().second > kRate / 1000)
            runs.emplace_back(i, i);
        else
            runs.back().second = i;
    }
    return runs;
}

TEST_F(Window, SpeakerSoundsTheToneThroughSdlAudio) {
    // SDL's disk driver writes what the device plays: signed 16-bit mono.
    StartProbe("disk");
    Keys({"t"});
    // The probe's clock around its StartTone and StopTone calls, for each
    // of its two tones.
    std::vector<std::array<std::int64_t, 4>> calls;
    ASSERT_TRUE(WaitFor([&] {
        calls.clear();
        for (const std::string& line : Lines(Slurp(dir_ / "tone.txt"))) {
            std::array<std::int64_t, 4> t{};
            std::istringstream in(line);
            for (auto& v : t) in >> v;
            if (in) calls.push_back(t);
        }
        return calls.size() == 2;
    })) << "the probe wrote no tone.txt";

    std::vector<std::int16_t> pcm;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    ASSERT_TRUE(WaitFor([&] {
        const std::string raw = Slurp(dir_ / "audio.raw");
        pcm.assign(raw.size() / 2, 0);
        std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
        runs = Runs(pcm);
        return runs.size() >= 2 && pcm.size() > runs.back().second + kRate / 10;  // 100 ms of silence after
    })) << "no two tones reached the audio device";
    ASSERT_EQ(runs.size(), 2U);

    const auto samples = [](std::int64_t ns) { return static_cast<double>(ns) * kRate / 1e9; };
    for (std::size_t n = 0; n < 2; ++n) {
        const auto [first, last] = runs[n];
        const auto& t = calls[n];
        // The speaker sounds from its start to its stop as the program
        // timed them, and then fades out: as long as the call times allow,
        // give or take a sample, plus at most the 1.5 ms fade.
        const double length = static_cast<double>(last - first);
        EXPECT_GE(length, samples(t[2] - t[1]) - 1) << "tone " << n + 1;
        EXPECT_LE(length, samples(t[3] - t[0]) + 1 + 1.5 * kRate / 1000) << "tone " << n + 1;
        // Its pitch from the wave's own period, first to last rising edge:
        // 1193181 / 4554 Hz.
        std::vector<std::size_t> rises;
        for (std::size_t i = first + 1; i <= last; ++i)
            if (pcm[i - 1] < 0 && pcm[i] > 0) rises.push_back(i);
        ASSERT_GE(rises.size(), 40U) << "tone " << n + 1;
        const double period = static_cast<double>(rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
        EXPECT_NEAR(kRate / period, 262.007, 0.2) << "tone " << n + 1;
        // Fading in: no click.
        EXPECT_LT(std::abs(pcm[first]), 200) << "tone " << n + 1;
    }
    Keys({"ctrl+Pause"});
    EXPECT_EQ(WaitExit(), 255);
}

}  // namespace
