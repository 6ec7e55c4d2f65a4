// The process's entry. The program takes no arguments; the command line is
// the platform's (how to run it, never what it does), read before start-up.
#include "platform/command_line.h"

[[noreturn]] void RunProgram();

int main(int argc, char** argv) {
    kx::TakeCommandLine(argc, argv);
    RunProgram();
}
