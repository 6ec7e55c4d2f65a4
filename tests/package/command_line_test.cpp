// The command line: the option table's reading, and kxapp's and kxpic's
// --help and --version as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& Taken() {
    static std::vector<std::string> taken;
    return taken;
}

// A table with one option of each kind, as the door's options will be.
constexpr kx::CommandOption kTable[] = {
    {"--flag", nullptr, "an option without a value", [](const char*) { Taken().emplace_back("flag"); }},
    {"--file", "FILE", "an option with one",
     [](const char* v) { Taken().push_back(std::string("file ") + v); }},
};

void Take(std::vector<std::string> args) {
    args.insert(args.begin(), "kxapp");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Taken().clear();
    kx::TakeOptions(kTable, static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsRunInOrderAndOthersAreIgnored) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> taken;
    } cases[] = {
        {{}, {}},
        {{"--flag"}, {"flag"}},
        {{"--file", "a.txt"}, {"file a.txt"}},
        {{"--file=a.txt"}, {"file a.txt"}},
        {{"--file="}, {"file "}},
        {{"--file", "--flag"}, {"file --flag"}},  // a value may look like an option
        {{"stray", "--flag", "-x", "--file", "b", "--flag"}, {"flag", "file b", "flag"}},
        {{"--flags", "--fil", "-flag", "--flag=1", "--FLAG", "--"}, {}},
        {{"--files", "x", "--file_a", "--filer=b"}, {}},  // a longer name is another option
    };
    for (const auto& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += " " + a;
        SCOPED_TRACE("kxapp" + args);
        Take(c.args);
        EXPECT_EQ(Taken(), c.taken);
    }
}

TEST(CommandLine, AnOptionWithoutItsValueIsAUsageError) {
    EXPECT_EXIT(Take({"--flag", "--file"}), testing::ExitedWithCode(kx::kUsageExit),
                "^kxapp: --file needs FILE; see kxapp --help\n$");
}

TEST(CommandLine, HelpListsTheOptionsInOneColumn) {
    EXPECT_EQ(kx::OptionList(kTable),
              "  --flag       an option without a value\n"
              "  --file FILE  an option with one\n");
}

// kxapp or kxpic as a user runs them, without a display or a terminal (in
// a session of its own, so that it cannot find one in /dev/tty either).
kxtest::CommandRun Invoke(const std::vector<std::string>& argv) {
    std::vector<std::string> all = {
        "setsid", "-w", "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    all.insert(all.end(), argv.begin(), argv.end());
    return kxtest::RunCommand(all);
}

int ExitCode(const kxtest::CommandRun& r) {
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndExitZero) {
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> says;
    } cases[] = {
        {{KXAPP, "--help"},
         {"Usage: kxapp [OPTION]...\n", "  --help              show this help and exit\n",
          "  --version           show the version and exit\n",
          "  --door DROPFILE     be a bulletin board's door for the call in DROPFILE\n",
          "  --applications DIR  where a door files finished applications\n",
          "  --idle MINUTES      end a door's call after MINUTES without a key\n", "KXNET.APP in the current directory",
          "read from the current directory;\nno installed set was found beside the program.\n", "kxapp(1)"}},
        {{KXAPP, "--version"}, {"kxapp " KX_VERSION "\n", "MIT licence", "console-data", "version 2"}},
        // The first of them answers; what comes after is not looked at.
        {{KXAPP, "stray", "--version", "--help"}, {"kxapp " KX_VERSION "\n"}},
        {{KXPIC, "--version"}, {"kxpic " KX_VERSION "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[1]);
        const auto r = Invoke(c.argv);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(ExitCode(r), 0);
        for (const auto& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << " in:\n" << r.out;
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
    // Standard error to the pipe, standard output to a full disk.
    const auto r = kxtest::RunCommand({"sh", "-c", std::string(KXAPP) + " --help 2>&1 >/dev/full"});
    EXPECT_EQ(ExitCode(r), 1);
    EXPECT_EQ(r.out, "kxapp: cannot write to standard output: No space left on device\n");
}

TEST(CommandLine, UnknownArgumentsStartTheProgramAsWithoutAny) {
    // Without a screen the program ends at its first drawing with 1, after
    // reading its first picture; an empty directory ends it with 2 first.
    const fs::path empty = kxtest::MakeTempDir((fs::temp_directory_path() / "kxargsXXXXXX").string());
    ASSERT_FALSE(empty.empty());
    for (const fs::path& dir : {fs::path(KX_RUN_DIR), empty}) {
        SCOPED_TRACE(dir.string());
        const std::string cd = "cd " + kxtest::Quote(dir.string()) + " && ";
        const auto plain = Invoke({"sh", "-c", cd + KXAPP " </dev/null 2>/dev/null"});
        const auto odd =
            Invoke({"sh", "-c", cd + KXAPP " --frobnicate -h x --doorstep y --idler </dev/null 2>/dev/null"});
        EXPECT_EQ(ExitCode(plain), dir == empty ? 2 : 1);
        EXPECT_EQ(ExitCode(odd), ExitCode(plain));
        EXPECT_EQ(odd.out, plain.out);
    }
    fs::remove_all(empty);
}

}  // namespace
