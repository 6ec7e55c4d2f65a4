// What the command line asks of the platform, read once before start-up.
// Internal to platform/; the program itself never sees its arguments.
#pragma once

namespace kx {

// Reads the arguments. Arguments it does not know are ignored, as the
// program always ignored its command line.
void TakeCommandLine(int argc, char** argv);

}  // namespace kx
