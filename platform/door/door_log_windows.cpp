// The door's log on Windows: appended through a handle that writes at the
// end only, one write a line, and the Application event log for what
// cannot reach DIR.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/door/door_log.h"
#include "platform/host.h"

namespace kx {
namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;

}  // namespace

bool OpenLogFile(const std::string& path) {
    // FILE_APPEND_DATA alone: every write goes whole to the end, whoever
    // else writes.
    logFile = ::CreateFileW(host::Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return logFile != INVALID_HANDLE_VALUE;
}

void AppendToLog(std::string_view line) {
    DWORD n = 0;
    ::WriteFile(logFile, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
}

long ProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

void ToSystemLog(std::string_view text) {
    const HANDLE source = ::RegisterEventSourceW(nullptr, L"kxapp");
    if (source == nullptr) return;
    const std::wstring wide = host::Wide(text);
    const wchar_t* strings[] = {wide.c_str()};
    ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

}  // namespace kx
