/*
 * Starts the program in a child process and works it from outside: keys go in through xdotool, and
 * the screen comes back in files that the program writes. Screenshots joins the two, pressing the
 * key and then waiting for the file of the number it expects. Its count must match the program's,
 * so each run needs a Screenshots object of its own.
 */
#include "tests/support/window_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/shell.h"

namespace kxtest {

pid_t LaunchInWindow(const WindowLaunch& launch) {
    // Made before the fork: the child only calls what is safe there.
    const std::string lsan = "suppressions=" + launch.lsanSuppressions;
    std::vector<std::string> args;
    // Wine's words come before the program, which then is their argument.
    if (!launch.wine.empty()) args = launch.wine;
    args.push_back(launch.program.string());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // These point into the strings of `args`, which must not change from here on.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Comes before the files are opened, so relative output paths are taken from launch.dir.
        if (::chdir(launch.dir.c_str()) != 0) ::_exit(127);
        ::dup2(::open(launch.stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(launch.stderrTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::unsetenv("WAYLAND_DISPLAY");
        if (launch.wine.empty()) ::setenv("SDL_VIDEODRIVER", "x11", 1);
        if (launch.audioFile.empty()) {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        } else {
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", launch.audioFile.c_str(), 1);
        }
        if (!launch.lsanSuppressions.empty()) ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "10"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Command(argv);
}

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool Screenshot::HasRow(const std::string& row) const {
    // Only the screen's row is trimmed, so `row` has to come without trailing blanks.
    for (const auto& r : rows)
        if (RightTrimmed(r) == row) return true;
    return false;
}

std::string Screenshot::Text() const {
    std::string text;
    for (const auto& r : rows) text += RightTrimmed(r) + "\n";
    return text;
}

std::optional<Screenshot> Screenshots::Take() {
    if (!PressKeys({"ctrl+F5"})) return std::nullopt;
    // Counted before the wait, so a screenshot that does not come in time still uses up its
    // number.
    std::string n = std::to_string(++taken_);
    // Pads to four digits: 7 gives kxapp-0007. The min keeps the subtraction from wrapping below
    // zero when the number is longer.
    const std::filesystem::path base = dir_ / ("kxapp-" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n);
    Screenshot s;
    if (!kxtest::WaitFor([&] {
            auto image = ReadPng(base.string() + ".png");
            if (image) s.image = std::move(*image);
            return image.has_value();
        }))
        return std::nullopt;
    // A text screen is 400 pixels high; its rows come beside the picture.
    if (s.image.height == 400 &&
        !kxtest::WaitFor([&] { return (s.rows = Lines(Slurp(base.string() + ".txt"))).size() == 25; }))
        return std::nullopt;
    return s;
}

bool Screenshots::WaitFor(const std::function<bool(const Screenshot&)>& ok, Screenshot* last) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto s = Take();
        // Take has already done its own waiting, so its failure ends this at once.
        if (!s) return false;
        // Stored before the check, so that after a time-out the caller can tell what was on the
        // screen.
        if (last != nullptr) *last = *s;
        if (ok(*s)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kxtest
