#include "platform/command_line.h"

namespace kx {

void TakeCommandLine(int /*argc*/, char** /*argv*/) {}

}  // namespace kx
