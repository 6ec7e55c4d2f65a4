// The front ends that StartRuntime can open. Internal to platform/.
#pragma once

#include <memory>

#include "platform/frontend.h"

namespace kx {

// A window (SDL2), or nullptr when none can be opened; `why` then says why.
std::unique_ptr<Frontend> OpenWindowFrontend(std::string& why);
// The controlling terminal, or nullptr when there is none.
std::unique_ptr<Frontend> OpenTerminalFrontend(std::string& why);
// Neither: the console goes to standard error and there is no graphics screen.
std::unique_ptr<Frontend> OpenStderrFrontend();

// Opens the best front end there is, in the order above.
std::unique_ptr<Frontend> OpenFrontend();

}  // namespace kx
