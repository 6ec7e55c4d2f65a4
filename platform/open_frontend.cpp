#include <cstdio>
#include <cstdlib>

#include "platform/frontends.h"

namespace kx {

std::unique_ptr<Frontend> OpenFrontend() {
    std::string windowWhy;
    if (auto fe = OpenWindowFrontend(windowWhy)) return fe;
    std::string termWhy;
    if (auto fe = OpenTerminalFrontend(termWhy)) return fe;
    std::fprintf(stderr, "kxapp: no window can be opened: %s\n", windowWhy.c_str());
    std::exit(1);
}

}  // namespace kx
