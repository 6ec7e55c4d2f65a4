#include "platform/command_line.h"

#include "platform/door/door.h"

namespace kx {

void TakeCommandLine(int argc, char** argv) {
    // --door DROPFILE, --applications DIR, --idle MINUTES.
    TakeDoorArguments(argc, argv);
}

}  // namespace kx
