// The window end to end: the probe program in a real X window under its own
// Xvfb, with real key presses from xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for a condition by looking again every few milliseconds; fails
// after a generous limit rather than hanging.
bool WaitFor(const std::function<bool()>& ok, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs a command to its end; gives its standard output, or nothing on failure.
bool Command(const std::vector<std::string>& argv, std::string* out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> a;
        a.reserve(argv.size() + 1);
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Window : public ::testing::Test {
   protected:
    void SetUp() override {
        // Our own X server; it writes its display number to a pipe when ready.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);

        std::string t = (fs::temp_directory_path() / "kxwinXXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }

    void TearDown() override {
        if (probe_ > 0) {
            kill(probe_, SIGKILL);
            waitpid(probe_, nullptr, 0);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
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
        std::string id;
        ASSERT_TRUE(Command(
            {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^kxapp$"}, &id));
        window_ = id.substr(0, id.find('\n'));
        ASSERT_TRUE(Command({"xdotool", "windowfocus", "--sync", window_}));
    }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers", "--delay", "10"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Command(argv));
    }

    int WaitExit() {
        int status = 0;
        bool done = WaitFor([&] { return waitpid(probe_, &status, WNOHANG) == probe_; });
        if (!done) return -1;
        probe_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    pid_t xvfb_ = -1, probe_ = -1;
    std::string display_, window_;
    fs::path dir_;
};

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::size_t at = 0;
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
        v.push_back(s.substr(at, nl - at));
    return v;
}

TEST_F(Window, TypedKeysScreenshotAndBreak) {
    StartProbe();
    // Letters, shift, Enter, arrows, a function key, Ctrl letters, Ctrl+arrow,
    // Shift+Tab, Alt+letter; F11 and Ctrl+F5 are the window's own.
    Keys({"a", "shift+b", "Return", "Up", "F1", "ctrl+c", "ctrl+a", "ctrl+Left", "shift+Tab", "alt+x",
          "BackSpace", "Escape", "F11", "F11", "q"});
    const fs::path keys = dir_ / "keys.txt";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(keys).ends_with("\r\n"); })) << "the probe wrote no keys.txt";
    EXPECT_EQ(ReadFile(keys), "97 66 13 0 72 0 59 3 1 0 115 0 15 0 45 8 27 113 \r\n");

    Keys({"ctrl+F5"});
    const fs::path txt = dir_ / "kxapp-0001.txt", png = dir_ / "kxapp-0001.png";
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadFile(txt)).size() == 25; })) << "no screenshot text";
    const auto lines = Lines(ReadFile(txt));
    EXPECT_EQ(lines[0], "probe ready" + std::string(69, ' '));
    EXPECT_TRUE(lines[1].starts_with("97 66 13 0 72 ")) << lines[1];

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&img, png.c_str()), 0);
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 400u);
    png_image_free(&img);

    // A second screenshot takes the next number.
    Keys({"ctrl+F5"});
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadFile(dir_ / "kxapp-0002.txt")).size() == 25; }));

    Keys({"ctrl+Pause"});
    EXPECT_EQ(WaitExit(), 255);
    EXPECT_EQ(ReadFile(dir_ / "stdout.txt"), "");  // nothing but a report ever goes there
}

TEST_F(Window, AfterARunTimeErrorTheReportStaysInTheTitleUntilAKey) {
    StartProbe();
    Keys({"e"});
    std::string id;
    ASSERT_TRUE(
        Command({"timeout", "20", "xdotool", "search", "--sync", "--name", "^Runtime error 002 at "}, &id));
    EXPECT_EQ(id.substr(0, id.find('\n')), window_);
    // Still up until a key comes.
    int status = 0;
    EXPECT_EQ(waitpid(probe_, &status, WNOHANG), 0);
    Keys({"space"});
    EXPECT_EQ(WaitExit(), 2);
    EXPECT_TRUE(ReadFile(dir_ / "stdout.txt").starts_with("Runtime error 002 at "))
        << ReadFile(dir_ / "stdout.txt");
}

TEST_F(Window, SpeakerSoundsTheToneThroughSdlAudio) {
    // SDL's disk driver writes what the device plays: signed 16-bit mono.
    StartProbe("disk");
    Keys({"t", "q"});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir_ / "keys.txt").ends_with("\r\n"); }));
    std::vector<std::int16_t> pcm;
    auto tone = [&](std::size_t& first, std::size_t& last) {
        const std::string raw = ReadFile(dir_ / "audio.raw");
        pcm.assign(raw.size() / 2, 0);
        std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
        first = last = 0;
        for (std::size_t i = 0; i < pcm.size(); ++i)
            if (pcm[i] != 0) {
                if (first == 0) first = i;
                last = i;
            }
        return first != 0 && pcm.size() > last + 4800;  // 100 ms of silence after it
    };
    std::size_t first = 0, last = 0;
    ASSERT_TRUE(WaitFor([&] { return tone(first, last); })) << "no tone reached the audio device";
    // 200 ms at 48 kHz (the pause's own length, give or take a buffer), at
    // 262 Hz, fading in.
    EXPECT_NEAR(static_cast<double>(last - first), 9600, 1000);
    int edges = 0;
    for (std::size_t i = first + 1; i <= last; ++i)
        if (pcm[i - 1] < 0 && pcm[i] > 0) ++edges;
    EXPECT_NEAR(edges * 48000.0 / static_cast<double>(last - first), 262, 15);
    EXPECT_LT(std::abs(pcm[first]), 200);
    Keys({"ctrl+Pause"});
    EXPECT_EQ(WaitExit(), 255);
}

}  // namespace
