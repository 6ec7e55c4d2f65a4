// What the command line asks of the platform, read once before start-up.
// Internal to platform/; the program itself never sees its arguments.
#pragma once

#include <span>
#include <string>

namespace kx {

// Reads kxapp's arguments. Arguments it does not know are ignored, as the
// program always ignored its command line. --help and --version answer on
// standard output and end the process with 0, before anything starts.
void TakeCommandLine(int argc, char** argv);

// One option of the command line: as it is written ("--help"), the name of
// the value it takes ("FILE"; nullptr for none), its line in --help, and
// what it does with its value (nullptr when it takes none).
struct CommandOption {
    const char* name;
    const char* value;
    const char* help;
    void (*take)(const char* value);
};

// An option that wants a value and has none is a mistake of the caller, not
// a run-time error, so it gets a code of its own beside the program's.
constexpr int kUsageExit = 64;

// Reads `argv` against `options`: TakeCommandLine's own table, or a test's.
// Each option found runs its `take`, in the order given; a value follows its
// option as the next argument or after "=". Other arguments are skipped. An
// option without its value ends the process with kUsageExit and a line on
// standard error.
void TakeOptions(std::span<const CommandOption> options, int argc, char** argv);

// The options as --help lists them, one a line, their texts in one column.
std::string OptionList(std::span<const CommandOption> options);

}  // namespace kx
