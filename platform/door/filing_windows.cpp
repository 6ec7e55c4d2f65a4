// Filing on Windows: a hard link to the call's file where the file system
// has them, else the bytes written whole under a hidden name of its own and
// then renamed, through the handle that wrote them, to the free name by a
// rename that never replaces a file. That handle is shared with nobody, so
// no other door can delete a file being filed; one that a killed door left
// is deleted by the next door (ClearDeadFiling).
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

// Writes all of `bytes` to `h`, flushed to the disk: 0 or the error.
DWORD WriteWhole(HANDLE h, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        const DWORD ask = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        if (::WriteFile(h, p, ask, &n, nullptr) == 0) return ::GetLastError();
        if (n == 0) return ERROR_HANDLE_DISK_FULL;
        p += n;
        left -= n;
    }
    return ::FlushFileBuffers(h) != 0 ? 0 : ::GetLastError();
}

// Writes `bytes` to the new file `path`, flushed to the disk; 0 or the error.
DWORD WriteNew(const std::wstring& path, std::string_view bytes) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    DWORD err = WriteWhole(h, bytes);
    if (::CloseHandle(h) == 0 && err == 0) err = ::GetLastError();
    if (err != 0) ::DeleteFileW(path.c_str());
    return err;
}

// Renames the open file `h` to `name`, never replacing a file there: 0 or
// the error. The new name goes as an absolute path, one of the forms
// FILE_RENAME_INFO takes.
DWORD RenameOpen(HANDLE h, const std::wstring& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
        if (n == 0) return ::GetLastError();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    std::string buf(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    path.copy(info->FileName, path.size());
    if (::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) == 0)
        return ::GetLastError();
    return 0;
}

// The attributes of the open file `h` set to `attributes`: 0 or the error.
DWORD SetAttributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times left as they are
    basic.FileAttributes = attributes;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0 ? 0 : ::GetLastError();
}

}  // namespace

std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err) {
    // A sysop collecting the folder never finds half a file: it is written
    // under a hidden name first, open unshared until it has its own name.
    const std::wstring tmp = host::Wide(dir + "\\" + kFilingPrefix + std::to_string(::GetCurrentProcessId()) + "-" +
                                        std::to_string(::GetTickCount64()));
    const HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = Failed();
        return "";
    }
    std::string path;
    DWORD e = WriteWhole(h, bytes);
    // Seen as soon as it has its name: a door killed before the rename
    // leaves a visible leftover at worst, which ClearDeadFiling deletes.
    if (e == 0) e = SetAttributes(h, FILE_ATTRIBUTE_NORMAL);
    if (e == 0) {
        path = TakeFreeName(dir, stem, ext, [&](const std::string& name) {
            const DWORD r = RenameOpen(h, host::Wide(name));
            return r == 0 ? 0 : Errno(r);
        }, err);
        // The new name written through.
        if (!path.empty()) ::FlushFileBuffers(h);
    } else {
        err = Errno(e);
    }
    if (path.empty()) {
        FILE_DISPOSITION_INFO gone{TRUE};
        ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    ::CloseHandle(h);
    return path;
}

void ClearDeadFiling(const std::string& dir) {
    // A door that is filing holds its file unshared, so only a dead door's
    // can be deleted. Its attributes are left alone: hidden is no bar to
    // deletion, and a live door's file, which sharing does not guard
    // against a change of attributes, must keep what its door gives it.
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(host::Wide(dir + "\\" + kFilingPrefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::wstring folder = host::Wide(dir + "\\");
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        ::DeleteFileW((folder + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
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
    // A second name for the file while it still has its first: the name
    // asked of the handle, and the link checked to be that very file, for
    // the name may have gone to another file meanwhile.
    const auto h = reinterpret_cast<HANDLE>(fd);
    std::wstring from(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, from.data(), static_cast<DWORD>(from.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n < from.size()) {
            from.resize(n);
            break;
        }
        from.resize(n + 1);
    }
    std::string path;
    if (!from.empty()) {
        path = TakeFreeName(dir, stem, ext, [&](const std::string& name) {
            if (::CreateHardLinkW(host::Wide(name).c_str(), from.c_str(), nullptr) == 0) return Failed();
            if (NamesFile(name, fd)) return 0;
            ::DeleteFileW(host::Wide(name).c_str());
            return ENOENT;
        }, err);
        if (!path.empty() || err == EEXIST) return path;
    }
    // No name left to link from, or no links on this file system (FAT,
    // another volume): its bytes, then.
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
