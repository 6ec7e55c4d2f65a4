/*
 * Builds each entry as one string from two process-wide values, whether the log is open and the
 * node, then hands it to the host's AppendToLog in a single call.
 */
#include "platform/door/door_log.h"

#include <ctime>

#include "platform/host.h"

namespace kx {
namespace {

bool logOpen = false;
// Negative means not yet known, so node 0 is still printed.
int logNode = -1;

}  // namespace

bool OpenDoorLog(const std::string& dir) {
    // Once open, later calls ignore `dir` and return true; after a failure the next call tries
    // again.
    if (!logOpen) logOpen = OpenLogFile(dir + "/" + kDoorLogName);
    return logOpen;
}

void SetLogNode(int node) {
    logNode = node;
}

void LogLine(std::string_view text) {
    if (!logOpen) return;
    const std::tm tm = host::LocalTime(std::time(nullptr));
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &tm);
    std::string line = stamp;
    line += " kxapp[" + std::to_string(ProcessId()) + "]";
    if (logNode >= 0) line += " node " + std::to_string(logNode);
    line += ": ";
    line += text;
    line += '\n';
    AppendToLog(line);
}

void LogStartError(std::string_view text) {
    if (logOpen) {
        LogLine(std::string("cannot start: ") + std::string(text));
    } else {
        ToSystemLog(std::string("door cannot start: ") + std::string(text));
    }
}

std::string Quoted(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string s = "\"";
    for (const char c : bytes) {
        // Where char is signed, 0xe9 would be negative and b >> 4 would index before kHex.
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            s += '\\';
            s += c;
        } else if (b >= 0x20 && b < 0x7f) {
            s += c;
        } else {
            // Byte 0x1b gives 1 and 11, written as \x1b.
            s += "\\x";
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
    }
    return s + "\"";
}

}  // namespace kx
