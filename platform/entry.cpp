// The process's entry. The program takes no arguments; the command line is
// the platform's (how to run it, never what it does), read before start-up.
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_places.h"
#include "platform/host.h"

[[noreturn]] void RunProgram();

int main(int argc, char** argv) {
    std::vector<std::string> args = kx::host::Arguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    kx::TakeCommandLine(static_cast<int>(args.size()), pointers.data());
    // A picture the current directory lacks comes from the installed set, so
    // that kxapp starts from any folder; KXNET.APP stays in the current one.
    if (const std::string installed = kx::InstalledFolder(); !installed.empty()) kx::AddReadFolder(installed);
    RunProgram();
}
