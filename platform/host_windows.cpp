// The host layer on Windows: Win32 files, whose errors keep the detail the
// PC's codes need (the C library's errno folds "path not found" into "file
// not found"). Names are UTF-8 inside the program and UTF-16 for Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "platform/host.h"
#include "platform/machine.h"

namespace kx::host {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

namespace {

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                              nullptr);
    return utf8;
}

HANDLE Handle(File file) {
    return reinterpret_cast<HANDLE>(file);
}

File Of(HANDLE h) {
    return reinterpret_cast<File>(h);
}

// Writes all of `data`: 0, or Windows' error (a disk that takes nothing is
// full).
DWORD WriteWhole(HANDLE h, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD n = 0;
        const DWORD ask = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
        if (::WriteFile(h, p, ask, &n, nullptr) == 0) return ::GetLastError();
        if (n == 0) return ERROR_HANDLE_DISK_FULL;
        p += n;
        size -= n;
    }
    return 0;
}

int Last(FileStep step) {
    return CodeForError(static_cast<int>(::GetLastError()), step);
}
}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
    ::LocalFree(static_cast<HLOCAL>(wide));
    return args;
}

// Windows' errors as the PC's codes (DOS's own numbers, where Windows kept
// them):
//   ERROR_FILE_NOT_FOUND                          2  file not found
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
//   ERROR_BAD_PATHNAME, ERROR_FILENAME_EXCED_RANGE,
//   ERROR_INVALID_DRIVE, ERROR_DIRECTORY          3  path not found
//   ERROR_TOO_MANY_OPEN_FILES                     4  too many open files
//   ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
//   ERROR_LOCK_VIOLATION, ERROR_FILE_EXISTS,
//   ERROR_ALREADY_EXISTS, ERROR_WRITE_PROTECT
//   on a file                                     5  access denied
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL at a
//   create                                        5  the directory is full
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL,
//   ERROR_FILE_TOO_LARGE otherwise                101 disk full
//   ERROR_WRITE_PROTECT (the medium)              150 write-protected disk
//   ERROR_NOT_READY                               152 drive not ready
//   anything else                                 162 general failure
int CodeForError(int err, FileStep step) {
    switch (static_cast<DWORD>(err)) {
        case ERROR_FILE_NOT_FOUND:
            return 2;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY:
            return 3;
        case ERROR_TOO_MANY_OPEN_FILES:
            return 4;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return 5;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return step == FileStep::Create ? 5 : 101;
        case ERROR_FILE_TOO_LARGE:
            return 101;
        case ERROR_WRITE_PROTECT:
            return 150;
        case ERROR_NOT_READY:
            return 152;
        default:
            return 162;
    }
}

int OpenForReading(const std::string& path, File& file) {
    file = kNoFile;
    // Read access only, and others may go on reading and writing it: the
    // program only reads, so a picture marked read-only loads.
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Last(FileStep::Open);
    file = Of(h);
    return 0;
}

int CreateOrEmpty(const std::string& path, File& file) {
    file = kNoFile;
    // Opened (or made) first and emptied once open: a read-only file is
    // refused by the open and keeps its bytes. Others may read it meanwhile.
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // A folder of that name: as on the PC, no file can be made there.
        return err == ERROR_ACCESS_DENIED ? 5 : CodeForError(static_cast<int>(err), FileStep::Create);
    }
    if (::SetEndOfFile(h) == 0) {
        const int code = Last(FileStep::Create);
        ::CloseHandle(h);
        return code;
    }
    file = Of(h);
    return 0;
}

int FileSize(File file, std::int64_t& size) {
    LARGE_INTEGER n{};
    if (::GetFileSizeEx(Handle(file), &n) == 0) return Last(FileStep::Read);
    size = n.QuadPart;
    return 0;
}

int ReadSome(File file, void* into, std::size_t count, std::size_t& got) {
    DWORD n = 0;
    const DWORD ask = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
    if (::ReadFile(Handle(file), into, ask, &n, nullptr) == 0) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) {
            got = 0;
            return 0;
        }
        return CodeForError(static_cast<int>(err), FileStep::Read);
    }
    got = n;
    return 0;
}

int WriteAll(File file, const void* data, std::size_t size) {
    const DWORD err = WriteWhole(Handle(file), data, size);
    return err == 0 ? 0 : CodeForError(static_cast<int>(err), FileStep::Write);
}

int CloseFile(File file) {
    return ::CloseHandle(Handle(file)) == 0 ? Last(FileStep::Write) : 0;
}

std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    // Windows' names do not tell case apart: the name as it is finds the file.
    const std::string path = folder.empty() ? name : folder + "\\" + name;
    if (::GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return path;
}

bool HasFolder(const std::string& name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

namespace {
// A window program started from a command prompt has no standard output
// of its own: its answers and reports go to that prompt's console.
HANDLE ParentConsole() {
    static const HANDLE console = [] {
        if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0) return INVALID_HANDLE_VALUE;
        return ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return console;
}
}  // namespace

int WriteStandard(int stream, const void* data, std::size_t size) {
    HANDLE h = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) h = ParentConsole();
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(ERROR_INVALID_HANDLE);
    return static_cast<int>(WriteWhole(h, data, size));
}

std::string ErrorText(int err) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? Narrow(std::wstring(text, n)) : "error " + std::to_string(err);
    if (text != nullptr) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

std::tm LocalTime(std::time_t when) {
    std::tm tm{};
    ::localtime_s(&tm, &when);
    return tm;
}

std::uint64_t MonoNs() {
    static const std::uint64_t perSecond = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c{};
    ::QueryPerformanceCounter(&c);
    const auto ticks = static_cast<std::uint64_t>(c.QuadPart);
    return ticks / perSecond * 1'000'000'000ULL + ticks % perSecond * 1'000'000'000ULL / perSecond;
}

namespace {
// Set by a stop request, from the console's own thread.
HANDLE StopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleRequest(DWORD /*kind*/) {
    NoteBreak();
    ::SetEvent(StopEvent());
    // Taken: the program ends by the break, with its own code.
    return TRUE;
}
}  // namespace

void BreakOnStopRequests() {
    StopEvent();
    ::SetConsoleCtrlHandler(OnConsoleRequest, TRUE);
}

void SleepUnlessWoken(std::uint64_t ns) {
    const std::uint64_t ms = (ns + 999'999) / 1'000'000;
    ::WaitForSingleObject(StopEvent(), ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms));
}

bool MayShowWindow(std::string& /*why*/) {
    // Windows always has a desktop to try; SDL says when it cannot be had.
    return true;
}

// SDL prints nothing of its own on Windows while a window is tried.
void SetStandardErrorAside() {}
void RestoreStandardError() {}

void StartProcess() {
    // No dialog for a missing disk or a failed drive: the file operation
    // fails and gets its code, as the PC's device-error handler made it.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Waits and pauses are counted in milliseconds; the default tick of
    // 15.6 ms would stretch every pause of the farewell and every beep.
    ::timeBeginPeriod(1);
}

void EnterDocuments() {
    wchar_t* path = nullptr;
    // Without a Documents folder the program stays where it was started.
    if (::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        ::SetCurrentDirectoryW(path);
    ::CoTaskMemFree(path);
}

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Narrow(path.substr(0, slash));
}

}  // namespace kx::host
