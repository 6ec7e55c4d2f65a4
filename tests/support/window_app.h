// kxapp in a window on the private X server, as the end-to-end tests drive
// it: started in a folder of its own, keys from xdotool, the screen read
// back through its screenshot key (Ctrl+F5 writes kxapp-NNNN.png, and of a
// text screen kxapp-NNNN.txt, in its current directory). No test framework
// in here.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_file.h"

namespace kxtest {

struct WindowLaunch {
    std::filesystem::path program;
    std::filesystem::path dir;  // its current directory
    std::filesystem::path stdoutTo, stderrTo;
    std::string lsanSuppressions;  // LeakSanitizer's file, for a sanitizer build
    // A Windows program: started by `wine` with these arguments before its
    // own, and SDL left to its Windows video driver.
    std::vector<std::string> wine;
    // Where SDL's disk audio driver writes the sound (signed 16-bit samples
    // as the program opened the device); empty for no sound at all.
    std::string audioFile;
};

// Forks and starts the program with SDL's X11 video driver (or, under Wine,
// its Windows one) and no sound; its pid.
pid_t LaunchInWindow(const WindowLaunch& launch);

// Presses xdotool's named keys ("s", "Return", "ctrl+F5") in the focused
// window, 10 ms apart.
bool PressKeys(const std::vector<std::string>& keys);

// `s` without its trailing blanks.
std::string RightTrimmed(std::string s);

struct Screenshot {
    RgbImage image;
    std::vector<std::string> rows;  // a text screen's 25 rows; none of a graphics screen

    // Whether a row reads `row`, trailing blanks aside.
    [[nodiscard]] bool HasRow(const std::string& row) const;
    // The rows, trimmed, a line each.
    [[nodiscard]] std::string Text() const;
};

// The screenshots of a program that runs in `dir`, numbered from 1.
class Screenshots {
   public:
    explicit Screenshots(std::filesystem::path dir = {}) : dir_(std::move(dir)) {}

    // Presses the key and reads what it wrote; nothing when the files did
    // not come whole in time.
    std::optional<Screenshot> Take();
    // Takes screenshots until one shows what `ok` wants, for 20 s; `last`
    // gets the last one taken.
    bool WaitFor(const std::function<bool(const Screenshot&)>& ok, Screenshot* last = nullptr);

   private:
    std::filesystem::path dir_;
    int taken_ = 0;
};

}  // namespace kxtest
