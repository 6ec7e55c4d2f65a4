/*
 * Wraps the process calls, file reads and polling that the tests share, and drives tmux on top of
 * them. Sh hands a line to a shell, so its callers must quote, while RunCommand forks and passes
 * its arguments through Exec as they are. TmuxPane works through Sh and through files: the script
 * from StartInPane leaves its results in dir_, and ExitCode waits for the last of them.
 */
#include "tests/support/shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace kxtest {

std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::size_t at = 0;
    // "a\nb" gives only "a", and "\n" gives one empty line.
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
        v.push_back(s.substr(at, nl - at));
    return v;
}

fs::path MakeTempDir(const std::string& tmpl) {
    // mkdtemp writes the chosen name over the X's, so it needs a copy it may change.
    std::string t = tmpl;
    if (::mkdtemp(t.data()) == nullptr) return {};
    return t;
}

bool WaitFor(const std::function<bool()>& ok, std::chrono::milliseconds limit,
             std::chrono::milliseconds every) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition comes before the clock, so one that came true during the last sleep still
    // counts.
    while (!ok()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

int WaitExit(pid_t& pid) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid just once, when it reaps it.
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> a;
    a.reserve(argv.size() + 1);
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
}

bool CommandRun::Succeeded() const {
    // A command that could not be executed counts as started, but its code of 127 fails here.
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CommandRun RunCommand(const std::vector<std::string>& argv, Stderr err) {
    CommandRun r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        if (err == Stderr::kDiscard) ::dup2(::open("/dev/null", O_WRONLY), 2);
        Exec(argv);
    }
    ::close(fds[1]);
    // With the parent's write end closed, read gives 0 once no process holds the pipe open for
    // writing. Reading comes before waitpid, or a command that fills the pipe would block for
    // ever.
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &r.status, 0);
    r.started = true;
    return r;
}

bool Command(const std::vector<std::string>& argv, std::string* out) {
    CommandRun r = RunCommand(argv);
    if (out != nullptr) *out = std::move(r.out);
    return r.Succeeded();
}

// --- tmux ---------------------------------------------------------------------

std::string TmuxPane::Tmux(const std::string& args) const {
    return Sh("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

// The exit code goes to rc.new, which is then renamed, so that rc is complete from the moment
// ExitCode sees it.
void TmuxPane::StartInPane(const std::string& command, const std::string& prelude, int cols, int rows) const {
    // stty's complaint, should the terminal be gone by then, would only
    // land on a screen that no one reads any more.
    const std::string script =
        prelude + "cd " + Quote(dir_.string()) +
        " && stty -a > stty.before; env -u DISPLAY -u WAYLAND_DISPLAY " + command +
        " > out 2> err; code=$?; stty -a > stty.after 2>/dev/null; echo $code > rc.new;"
        " mv rc.new rc; exec sleep 600";
    // Quoted twice: the inner quotes make the script one argument of sh -c, the outer ones make
    // that whole command one argument of tmux.
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
         Quote("sh -c " + Quote(script)));
}

std::string TmuxPane::Screen(bool colours) const {
    return Tmux(std::string("capture-pane -p") + (colours ? " -e" : ""));
}

bool TmuxPane::ScreenHas(const std::string& text) const {
    return Screen().find(text) != std::string::npos;
}

void TmuxPane::Keys(const std::string& keys) const {
    // Left unquoted, so that one call can name several keys.
    Tmux("send-keys " + keys);
}

void TmuxPane::Type(const std::string& text) const {
    // With -l, "Enter" is typed as five letters instead of pressing the key.
    Tmux("send-keys -l " + Quote(text));
}

pid_t TmuxPane::Program() const {
    const std::string shell = Tmux("display -p '#{pane_pid}'");
    if (shell.empty() || std::atoi(shell.c_str()) <= 0) return -1;
    const std::string id = std::to_string(std::atoi(shell.c_str()));
    // The kernel lists the children's pids here with spaces between; atoi below takes the first.
    const std::string child = Slurp("/proc/" + id + "/task/" + id + "/children");
    if (child.empty()) return -1;
    return static_cast<pid_t>(std::atoi(child.c_str()));
}

int TmuxPane::ExitCode() const {
    if (!WaitFor([&] { return fs::exists(dir_ / "rc"); })) return -1;
    return std::stoi(Slurp(dir_ / "rc"));
}

bool TmuxPane::WaitFor(const std::function<bool()>& ok) {
    return kxtest::WaitFor(ok, std::chrono::seconds(20), std::chrono::milliseconds(20));
}

}  // namespace kxtest
