// The sysop's log of the door's calls: DIR/door.log, a line when a call
// starts and a line when it ends, and the reason whenever a door cannot
// start. Many doors append to it at once, each line whole in one write, so
// lines never mix. A start-up error that cannot reach the file goes to the
// system log too. Internal to platform/.
#pragma once

#include <string>
#include <string_view>

namespace kx {

inline constexpr const char* kDoorLogName = "door.log";

// Opens `dir`/door.log for appending; false (errno says why) when it cannot
// be, and then lines go nowhere but where LogStartError sends them.
bool OpenDoorLog(const std::string& dir);

// The node the lines name from now on.
void SetLogNode(int node);

// Appends one line: the local time, "kxapp[PID]", the node when known,
// then `text`, which must hold no line end.
void LogLine(std::string_view text);

// Why the door cannot start: to door.log when it is open, else (and then
// also) to the system log.
void LogStartError(std::string_view text);

// The host's part (door_log_posix.cpp, door_log_windows.cpp): the file
// opened for appending, one line appended whole in one write, the
// process's number, and the system's log (syslog; Windows' event log).
bool OpenLogFile(const std::string& path);
void AppendToLog(std::string_view line);
long ProcessId();
void ToSystemLog(std::string_view text);

// `bytes` fit for a line of the log: printable ASCII as it is, quotes and
// backslashes escaped, anything else as \xNN; in double quotes.
std::string Quoted(std::string_view bytes);

}  // namespace kx
