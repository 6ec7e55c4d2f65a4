// Runs a piece of a test in a forked child, for faults that only a process
// of its own may suffer (resource limits, another user), and hands back
// what it reports.
#pragma once

#include <functional>
#include <string>

namespace kxtest {

struct ChildResult {
    bool exited = false;  // ended through _exit, not by a signal
    std::string out;      // what `body` returned
};

// Forks; the child runs `limits` and then `body`, and sends `body`'s result
// back. The parent waits for it.
ChildResult InChild(const std::function<void()>& limits, const std::function<std::string()>& body);

// In a child: when root, becomes an unprivileged user, since root reads
// and writes whatever the mode bits say. False when that failed.
bool DropRoot();

// The run's code and report as one line each, for a child to send back.
std::string Describe(int code, const std::string& report);

}  // namespace kxtest
