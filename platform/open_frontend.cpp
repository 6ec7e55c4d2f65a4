#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/door/door.h"
#include "platform/frontends.h"

namespace kx {
namespace {
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// What the libraries under SDL print while a window is tried (a display
// that has gone, no runtime folder) is no news to a user who gets the
// terminal instead: standard error is set aside meanwhile, and why no
// window came is in SDL's own error.
std::unique_ptr<Frontend> TryWindow(std::string& why) {
    std::fflush(stderr);
    const int kept = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
    auto fe = OpenWindowFrontend(why);
    if (kept >= 0) {
        ::dup2(kept, 2);
        ::close(kept);
    }
    return fe;
}
}  // namespace

// A window where one can be had; else the terminal the program was started
// from (over SSH, or with DISPLAY cleared); else standard error, where the
// program's graphics error line is seen.
std::unique_ptr<Frontend> OpenFrontend() {
    // A door talks to its caller's line, whatever this machine has.
    if (const DoorCall* door = Door()) return OpenDoorFrontend(*door);
    std::string windowWhy = "no DISPLAY or WAYLAND_DISPLAY";
    // Without a display SDL would still "open" a window on its offscreen
    // driver, which nobody sees; a chosen video driver is respected.
    const bool display = Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER");
    if (display) {
        if (auto fe = TryWindow(windowWhy)) return fe;
    }
    std::string termWhy;
    if (auto fe = OpenTerminalFrontend(termWhy)) return fe;
    std::fprintf(stderr,
                 "kxapp: no window (%s) and no terminal (%s): start it from a terminal, or over SSH with a "
                 "terminal of its own: ssh -t HOST kxapp\n",
                 windowWhy.c_str(), termWhy.c_str());
    return OpenStderrFrontend();
}

}  // namespace kx
