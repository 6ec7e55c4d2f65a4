// Holding a live call's folder on Windows: a file beside it, NAME.lock,
// open with no sharing at all and deleted when its handle closes, so that
// it goes with the door however the door ends. A folder whose lock file
// can be had belongs to no door. (The folder itself cannot be held so: it
// is the door's current directory.)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/door/live_calls.h"

namespace kx {
host::File HoldFolder(const std::string& folder, bool wait) {
    if (::GetFileAttributesW(host::Wide(folder).c_str()) == INVALID_FILE_ATTRIBUTES) return host::kNoFile;
    const std::wstring lock = host::Wide(folder + ".lock");
    // A wait for another door's brief hold: a few seconds at most.
    for (int tries = 0;; ++tries) {
        const HANDLE h = ::CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<host::File>(h);
        const DWORD e = ::GetLastError();
        if (!wait || (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED) || tries >= 500)
            return host::kNoFile;
        ::Sleep(10);
    }
}

void ReleaseFolder(host::File held) {
    ::CloseHandle(reinterpret_cast<HANDLE>(held));
}

}  // namespace kx
