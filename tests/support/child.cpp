/*
 * Runs a test body in a forked process, so that limits or dropped rights stay out of the test
 * runner, and brings its text back through a pipe. The text is sent only after the body returns,
 * so a child that dies earlier delivers none.
 */
#include "tests/support/child.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kxtest {

ChildResult InChild(const std::function<void()>& limits, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        limits();
        const std::string out = body();
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[4096];
    // Reads to the end of the pipe before waiting; a child blocked on a full pipe would otherwise
    // never exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

bool DropRoot() {
    // Groups go before the user id, because setuid gives up the right to change them.
    if (::geteuid() != 0) return true;
    // Root's own groups go too, or files of group root stay open to it.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

std::string Describe(int code, const std::string& report) {
    return "code " + std::to_string(code) + "\nreport " + report;
}

}  // namespace kxtest
