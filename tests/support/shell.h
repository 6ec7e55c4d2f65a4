// What the end-to-end tests and the benchmark driver do around the program:
// run commands, read whole files, wait for a condition with a deadline, and
// drive a pane of a tmux server of their own. No test framework in here, so
// that the benchmark driver can use it too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kxtest {

// `s` in single quotes for sh, any single quote in it kept.
std::string Quote(const std::string& s);

// Runs `cmd` through sh and gives its standard output.
std::string Sh(const std::string& cmd);

// The whole of a file; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& p);

// The lines of `s` that a line end closes; a last line without one is
// still being written and is left out.
std::vector<std::string> Lines(const std::string& s);

// A new directory from a mkdtemp template ("/tmp/kxfoo-XXXXXX"); an empty
// path when none could be made.
std::filesystem::path MakeTempDir(const std::string& tmpl);

// Looks at `ok` every `every` until it holds; false once `limit` has passed
// without it. Generous, so that a loaded machine fails nothing, and bounded,
// so that a fault never hangs a test.
bool WaitFor(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(20),
             std::chrono::milliseconds every = std::chrono::milliseconds(5));

// Waits (as WaitFor) for the child `pid` to end. Gives its exit code, -2
// when a signal ended it, or -1 when it is still running; `pid` becomes -1
// once it is reaped, so that a tear-down does not kill it again.
int WaitExit(pid_t& pid);

// In a forked child: execvp `argv`, or _exit(127) when that fails.
[[noreturn]] void Exec(const std::vector<std::string>& argv);

enum class Stderr { kKeep, kDiscard };

struct CommandRun {
    bool started = false;  // a pipe and a process could be made
    int status = 0;        // as waitpid gives it
    std::string out;       // its standard output
    bool Succeeded() const;
};

// Runs a command to its end, its standard output captured.
CommandRun RunCommand(const std::vector<std::string>& argv, Stderr err = Stderr::kKeep);

// True when the command exits with 0; `out` gets its standard output.
bool Command(const std::vector<std::string>& argv, std::string* out = nullptr);

// A shell in a pane of a tmux server of its own (socket `socket_`), running
// one command in `dir_` with no display. What it leaves there: the
// command's standard output in "out" and error in "err", the terminal's
// mode before and after in "stty.before" and "stty.after", and, once the
// command has ended, its exit code in "rc". The shell then sleeps, so that
// the pane and its last screen stay for the test to read.
class TmuxPane {
   public:
    // A tmux command on this server; its standard output.
    std::string Tmux(const std::string& args) const;

    // Starts the server with a pane of `cols` x `rows` that runs `command`
    // (a line of sh, quoted as needed), after `prelude` (sh too, ending in
    // "; ").
    void StartInPane(const std::string& command, const std::string& prelude = "", int cols = 100,
                     int rows = 30) const;

    std::string Screen(bool colours = false) const;
    bool ScreenHas(const std::string& text) const;
    void Keys(const std::string& keys) const;  // named keys, as send-keys takes them
    void Type(const std::string& text) const;  // characters as they are

    // The pid of the pane shell's only child, the command; -1 when none.
    pid_t Program() const;

    // Waits for "rc" and gives the exit code in it; -1 when none comes.
    int ExitCode() const;

    // WaitFor, looking less often: each look at the screen starts a tmux
    // client, and many of those at once load the machine.
    static bool WaitFor(const std::function<bool()>& ok);

   protected:
    std::filesystem::path dir_;
    std::string socket_;
};

}  // namespace kxtest
