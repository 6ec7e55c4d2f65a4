// The door's log on POSIX: appended with O_APPEND, one write a line, and
// syslog for what cannot reach DIR.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "platform/door/door_log.h"
#include "platform/fdio.h"

namespace kx {
namespace {
int logFd = -1;
}  // namespace

bool OpenLogFile(const std::string& path) {
    logFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return logFd >= 0;
}

void AppendToLog(std::string_view line) {
    // One write: O_APPEND puts it whole at the end, whoever else writes.
    (void)WriteFully(logFd, line.data(), line.size());
}

long ProcessId() {
    return static_cast<long>(::getpid());
}

// The system's log: the door may have no other place a sysop looks.
void ToSystemLog(std::string_view text) {
    ::openlog("kxapp", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%.*s", static_cast<int>(text.size()), text.data());
    ::closelog();
}

}  // namespace kx
