/*
 * Turns the program's arguments into calls of the handlers in one constant table. TakeCommandLine
 * passes that table to TakeOptions, which runs a handler as soon as its option is met, and then
 * calls PrepareDoor once the whole line is read. The same table gives OptionList its text, so the
 * help can't drift from what is accepted. The two answering handlers end the process from inside
 * the scan, so nothing after them on the line is read.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/door/door.h"
#include "platform/file_places.h"
#include "platform/host.h"

namespace kx {

namespace {

// Declared ahead because the table names both handlers, while ShowHelp in turn prints the table.
[[noreturn]] void ShowHelp(const char* value);
[[noreturn]] void ShowVersion(const char* value);

// kxapp's options, in the order --help lists them.
constexpr CommandOption kOptions[] = {
    {"--help", nullptr, "show this help and exit", ShowHelp},
    {"--version", nullptr, "show the version and exit", ShowVersion},
    {"--door", "DROPFILE", "be a bulletin board's door for the call in DROPFILE", TakeDoorFile},
    {"--applications", "DIR", "where a door files finished applications", TakeApplicationsFolder},
    {"--idle", "MINUTES", "end a door's call after MINUTES without a key", TakeIdleMinutes},
#ifdef _WIN32
    {"--in-documents", nullptr, "start in your Documents folder, as the Start menu's entry does",
     [](const char* /*value*/) { host::EnterDocuments(); }},
#endif
};

// Writes `text` to standard output and ends the process: 0, or 1 with a
// line on standard error when the text could not be written whole.
[[noreturn]] void Answer(const std::string& text) {
    // The result is 0 only for a complete write; otherwise it is the host's error, which ErrorText
    // puts into words for standard error.
    const int err = host::WriteStandard(1, text.data(), text.size());
    if (err == 0) std::_Exit(0);
    const std::string line =
        std::string("kxapp: cannot write to standard output: ") + host::ErrorText(err) + "\n";
    (void)host::WriteStandard(2, line.data(), line.size());
    // _Exit runs no atexit handlers and no static destructors, here as in the successful case.
    std::_Exit(1);
}

void ShowHelp(const char* /*value*/) {
    const std::string installed = InstalledFolder();
    std::string text =
        "Usage: kxapp [OPTION]...\n"
        "The KoRAX net's membership application. Its menu offers to apply, to read\n"
        "about the net, or to quit; apply asks twenty questions and writes the\n"
        "answers to KXNET.APP in the current directory.\n"
        "\n"
        "Options:\n";
    text += OptionList(kOptions);
    text += "\nThe menu's pictures are read from the current directory";
    text += installed.empty() ? ";\nno installed set was found beside the program.\n"
                              : ", then from\n" + installed + ".\n";
    text +=
        "kxapp runs in a window on a desktop, else in the terminal it was started\n"
        "from. Keys, files and exit codes: see kxapp(1).\n"
        "\n"
        "As a door (--door), kxapp talks to the caller's line instead, files each\n"
        "finished application in DIR (default: applications) and ends a call after\n"
        "MINUTES without a key (default: 10).\n";
    Answer(text);
}

void ShowVersion(const char* /*value*/) {
    Answer("kxapp " KX_VERSION
           "\n"
           "Copyright (c) 2026 The kxapp developers. MIT licence.\n"
           "The 8x16 console font compiled in is from Debian's console-data, under the\n"
           "GNU General Public License, version 2.\n");
}

}  // namespace

// Takes effect strictly left to right: with "--idle 5 --help" the idle handler has already run
// when the help ends the process. An option given twice runs its handler twice.
void TakeOptions(std::span<const CommandOption> options, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        for (const CommandOption& option : options) {
            const std::string_view name = option.name;
            if (arg == name) {
                if (option.value == nullptr) {
                    option.take(nullptr);
                } else if (i + 1 < argc) {
                    // Advancing i uses up the value, so it is never matched as an option itself:
                    // "--door --help" hands "--help" to the door handler. The view in arg still
                    // holds the option's own text for the rest of the inner loop.
                    option.take(argv[++i]);
                } else {
                    const std::string line =
                        "kxapp: " + std::string(name) + " needs " + option.value + "; see kxapp --help\n";
                    (void)host::WriteStandard(2, line.data(), line.size());
                    std::_Exit(kUsageExit);
                }
            } else if (option.value != nullptr && arg.size() > name.size() && arg.starts_with(name) &&
                       arg[name.size()] == '=') {
                // The size test above keeps arg[name.size()] in range. For "--idle=5" the name has
                // 6 characters, so the pointer skips 7 and lands on "5", still ended by argv's own
                // null. "--idle=" passes an empty string, not nullptr, and is not a usage error.
                option.take(argv[i] + name.size() + 1);
            }
        }
    }
}

std::string OptionList(std::span<const CommandOption> options) {
    const auto written = [](const CommandOption& o) {
        return std::string(o.name) + (o.value != nullptr ? std::string(" ") + o.value : std::string());
    };
    std::size_t width = 0;
    // The longest written form sets the column. "--applications DIR" has 18 characters, so "--idle
    // MINUTES" with 14 is followed by 18 - 14 + 2 = 6 blanks.
    for (const CommandOption& o : options) width = std::max(width, written(o).size());
    std::string list;
    for (const CommandOption& o : options) {
        const std::string w = written(o);
        list += "  " + w + std::string(width - w.size() + 2, ' ') + o.help + "\n";
    }
    return list;
}

void TakeCommandLine(int argc, char** argv) {
    TakeOptions(kOptions, argc, argv);
    // Once every option is in: the drop file read, the call's folder made.
    PrepareDoor();
}

}  // namespace kx
