// Filing on Windows: written whole under a name of its own, then moved to
// the free name by a rename that never replaces a file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/door/filing.h"

namespace kx {
namespace {


// The errno nearest to Windows' error, for the door's messages.
int Errno(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

// The last error as an errno: EEXIST for a name that is taken.
int Failed() {
    return Errno(::GetLastError());
}

// Writes `bytes` to the new file `path`, flushed to the disk; 0 or the error.
DWORD WriteNew(const std::wstring& path, std::string_view bytes) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    DWORD err = 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && err == 0) {
        DWORD n = 0;
        const DWORD ask = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        if (::WriteFile(h, p, ask, &n, nullptr) == 0) {
            err = ::GetLastError();
        } else if (n == 0) {
            err = ERROR_HANDLE_DISK_FULL;
        }
        p += n;
        left -= n;
    }
    if (err == 0 && ::FlushFileBuffers(h) == 0) err = ::GetLastError();
    if (::CloseHandle(h) == 0 && err == 0) err = ::GetLastError();
    if (err != 0) ::DeleteFileW(path.c_str());
    return err;
}

}  // namespace

std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err) {
    // A sysop collecting the folder never finds half a file: it is written
    // under a hidden name first. MoveFileEx without REPLACE_EXISTING never
    // replaces a file another caller's door filed meanwhile.
    const std::wstring tmp =
        host::Wide(dir + "\\.filing-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()));
    if (const DWORD e = WriteNew(tmp, bytes); e != 0) {
        err = Errno(e);
        return "";
    }
    std::string path = TakeFreeName(dir, stem, ext, [&](const std::string& name) {
        return ::MoveFileExW(tmp.c_str(), host::Wide(name).c_str(), MOVEFILE_WRITE_THROUGH) != 0 ? 0 : Failed();
    }, err);
    if (path.empty()) ::DeleteFileW(tmp.c_str());
    return path;
}

std::string MakeNewFolder(const std::string& dir, const std::string& stem, int& err) {
    return TakeFreeName(dir, stem, "", [](const std::string& path) {
        return ::CreateDirectoryW(host::Wide(path).c_str(), nullptr) != 0 ? 0 : Failed();
    }, err);
}

namespace {

// Whether two handles are open on one file: its volume and index.
bool SameFile(HANDLE x, HANDLE y) {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return ::GetFileInformationByHandle(x, &a) != 0 && ::GetFileInformationByHandle(y, &b) != 0 &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

HANDLE OpenShared(const std::string& path, DWORD access) {
    return ::CreateFileW(host::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool NamesFile(const std::string& path, host::File file) {
    const HANDLE named = OpenShared(path, 0);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = SameFile(named, reinterpret_cast<HANDLE>(file));
    ::CloseHandle(named);
    return same;
}

host::File OpenToRead(const std::string& path, host::File file) {
    // By its name, when that is still the file the program opened; shared,
    // so that the program's writes and the name's removal go on.
    const HANDLE h = OpenShared(path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return host::kNoFile;
    if (!SameFile(h, reinterpret_cast<HANDLE>(file))) {
        ::CloseHandle(h);
        return host::kNoFile;
    }
    return reinterpret_cast<host::File>(h);
}

bool RemoveName(const std::string& path) {
    return ::DeleteFileW(host::Wide(path).c_str()) != 0;
}

std::string FileOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err) {
    // No second name for an open file here: its bytes, always.
    return CopyOpenFile(dir, stem, ext, fd, err);
}

std::string CopyOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err) {
    // Read from the start through the door's own handle, whatever the
    // program's handle of the same file has done with its position.
    const auto h = reinterpret_cast<HANDLE>(fd);
    std::string bytes;
    char buf[4096];
    for (LONGLONG at = 0;;) {
        OVERLAPPED o{};
        o.Offset = static_cast<DWORD>(at & 0xffffffff);
        o.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (::ReadFile(h, buf, sizeof buf, &n, &o) == 0) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_HANDLE_EOF) break;
            err = Errno(e);
            return "";
        }
        if (n == 0) break;
        bytes.append(buf, n);
        at += n;
        // An application is a few kilobytes: more than a megabyte is none.
        if (bytes.size() > (1U << 20)) {
            err = EFBIG;
            return "";
        }
    }
    return FileNew(dir, stem, ext, bytes, err);
}

std::string FileNewInPlace(const std::string& dir, const std::string& stem, const std::string& ext,
                           std::string_view bytes, int& err) {
    return TakeFreeName(dir, stem, ext, [&](const std::string& path) {
        const DWORD e = WriteNew(host::Wide(path), bytes);
        return e == 0 ? 0 : Errno(e);
    }, err);
}

std::string MoveFolderNew(const std::string& from, const std::string& dir, const std::string& stem, int& err) {
    // A move without REPLACE_EXISTING never takes a name that is there.
    return TakeFreeName(dir, stem, "", [&](const std::string& path) {
        return ::MoveFileExW(host::Wide(from).c_str(), host::Wide(path).c_str(), 0) != 0 ? 0 : Failed();
    }, err);
}

}  // namespace kx
