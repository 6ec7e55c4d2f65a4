// The process's entry. The program takes no arguments; the command line is
// the platform's (how to run it, never what it does), read before start-up.
#include <string>

#include "platform/command_line.h"
#include "platform/file_places.h"

[[noreturn]] void RunProgram();

int main(int argc, char** argv) {
    kx::TakeCommandLine(argc, argv);
    // A picture the current directory lacks comes from the installed set, so
    // that kxapp starts from any folder; KXNET.APP stays in the current one.
    if (const std::string installed = kx::InstalledFolder(); !installed.empty()) kx::AddReadFolder(installed);
    RunProgram();
}
