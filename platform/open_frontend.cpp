#include <cstdio>

#include "platform/door/door.h"
#include "platform/frontends.h"
#include "platform/host.h"

namespace kx {

// A window where one can be had; else the terminal the program was started
// from (over SSH, or with DISPLAY cleared); else standard error, where the
// program's graphics error line is seen.
std::unique_ptr<Frontend> OpenFrontend() {
    // A door talks to its caller's line, whatever this machine has.
    if (const DoorCall* door = Door()) return OpenDoorFrontend(*door);
    std::string windowWhy;
    if (host::MayShowWindow(windowWhy)) {
        // What the libraries under SDL print while a window is tried (a
        // display that has gone, no runtime folder) is no news to a user who
        // gets the terminal instead; why no window came is in SDL's own error.
        host::SetStandardErrorAside();
        auto fe = OpenWindowFrontend(windowWhy);
        host::RestoreStandardError();
        if (fe) return fe;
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
