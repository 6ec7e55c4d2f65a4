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
        if (auto fe = OpenWindowFrontend(windowWhy)) return fe;
    }
    std::string termWhy;
    if (auto fe = OpenTerminalFrontend(termWhy)) return fe;
    std::fprintf(stderr, "kxapp: no window (%s) and no terminal (%s)\n", windowWhy.c_str(), termWhy.c_str());
    return OpenStderrFrontend();
}

}  // namespace kx
