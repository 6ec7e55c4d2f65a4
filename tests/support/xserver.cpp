/*
 * Runs Xvfb as a child process and finds windows on it with xdotool. Start sets DISPLAY for this
 * process, and later children inherit it, so it has to come before WaitForWindow and Focus.
 */
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/support/shell.h"

namespace kxtest {

bool Xvfb::Start(const std::string& screen, bool keepState) {
    Stop();
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The server inherits the pipe's write end and is told its number. Without keepState, a
        // null in that place ends the argument list early.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 keepState ? "-noreset" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The answer is read up to its line end: "99\n" makes the display ":99".
    std::string number;
    char c = 0;
    // A server that fails closes the pipe unwritten: an empty number.
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void Xvfb::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Lets Stop run again, as the destructor does, without signalling a pid already reaped.
    pid_ = -1;
    display_.clear();
}

std::string WaitForWindow(const std::string& pattern, bool visible) {
    // `timeout` bounds the search, since --sync alone waits until a window matches.
    std::vector<std::string> argv{"timeout", "20", "xdotool", "search", "--sync"};
    if (visible) argv.emplace_back("--onlyvisible");
    argv.insert(argv.end(), {"--name", pattern});
    std::string ids;
    if (!Command(argv, &ids)) return {};
    return FirstLine(ids);
}

bool Focus(const std::string& window) {
    return Command({"xdotool", "windowfocus", "--sync", window});
}

std::string FirstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

}  // namespace kxtest
