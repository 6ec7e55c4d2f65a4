// Windows has no POSIX terminal for the terminal front end to hold; without
// a window the program shows its console on standard error.
#include <memory>
#include <string>

#include "platform/frontends.h"

namespace kx {

std::unique_ptr<Frontend> OpenTerminalFrontend(std::string& why) {
    why = "no terminal front end on Windows";
    return nullptr;
}

}  // namespace kx
