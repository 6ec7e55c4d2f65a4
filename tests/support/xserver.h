// A private X server for tests and benchmarks that need a real window, and
// the xdotool calls that find one. No test framework in here, so that the
// benchmark driver can use it too.
#pragma once

#include <sys/types.h>

#include <string>

namespace kxtest {

// Xvfb on a display of its own. It is started with -displayfd: it names
// its display once it takes connections, so no one guesses a free number
// or sleeps for it to come up.
class Xvfb {
   public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { Stop(); }

    // Starts it with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") and points
    // DISPLAY at it; false when it did not come up. With `keepState`, the
    // server keeps its keyboard map when its last client leaves (-noreset),
    // so that a key bound with xmodmap before a program starts is there for it.
    bool Start(const std::string& screen = "1280x1024x24", bool keepState = false);
    void Stop();

    const std::string& Display() const { return display_; }

   private:
    pid_t pid_ = -1;
    std::string display_;
};

// The pattern that kxapp's own window's name matches.
inline constexpr const char* kAppWindow = "^KoRAX Net Application$";

// The id of the first window whose name matches `pattern`, waiting up to
// 20 s for one to appear (to show, with `visible`); empty when none does.
std::string WaitForWindow(const std::string& pattern, bool visible = true);

// Gives `window` the keyboard focus, waiting until it has it.
bool Focus(const std::string& window);

// The first line of `s`: one id, or one name, of xdotool's answer.
std::string FirstLine(const std::string& s);

}  // namespace kxtest
