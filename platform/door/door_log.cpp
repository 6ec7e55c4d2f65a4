#include "platform/door/door_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <ctime>

#include "platform/fdio.h"

namespace kx {
namespace {

int logFd = -1;
int logNode = -1;

// The system's log, for what cannot reach DIR: the door may have no other
// place a sysop looks.
void ToSystemLog(std::string_view text) {
    ::openlog("kxapp", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%.*s", static_cast<int>(text.size()), text.data());
    ::closelog();
}

}  // namespace

bool OpenDoorLog(const std::string& dir) {
    if (logFd >= 0) return true;
    logFd = ::open((dir + "/" + kDoorLogName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return logFd >= 0;
}

void SetLogNode(int node) {
    logNode = node;
}

void LogLine(std::string_view text) {
    if (logFd < 0) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &tm);
    std::string line = stamp;
    line += " kxapp[" + std::to_string(::getpid()) + "]";
    if (logNode >= 0) line += " node " + std::to_string(logNode);
    line += ": ";
    line += text;
    line += '\n';
    // One write: O_APPEND puts it whole at the end, whoever else writes.
    (void)WriteFully(logFd, line.data(), line.size());
}

void LogStartError(std::string_view text) {
    if (logFd >= 0) {
        LogLine(std::string("cannot start: ") + std::string(text));
    } else {
        ToSystemLog(std::string("door cannot start: ") + std::string(text));
    }
}

std::string Quoted(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string s = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            s += '\\';
            s += c;
        } else if (b >= 0x20 && b < 0x7f) {
            s += c;
        } else {
            s += "\\x";
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
    }
    return s + "\"";
}

}  // namespace kx
