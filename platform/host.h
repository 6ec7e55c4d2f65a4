// What differs from one host to the next: files and their error codes,
// standard output, the clock, the process's start, and where the program
// itself lies. One file per host implements it all: host_posix.cpp and
// host_windows.cpp. Internal to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

// The process's arguments in UTF-8, as every name inside the program is:
// on Windows from the wide command line, for main() gets them in the ANSI
// code page.
std::vector<std::string> Arguments(int argc, char** argv);

// A path for the C++ library from a name inside the program, and back:
// through UTF-8, which the library otherwise takes on Windows for a code
// page. On POSIX the bytes as they are.
inline std::filesystem::path FsPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string FsName(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
}

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// What a file operation was doing when the system refused it.
enum class FileStep { Open, Create, Read, Write };

// The PC's run-time error code for the host's error `err` (errno, or
// GetLastError) at `step`.
int CodeForError(int err, FileStep step);

// Each file operation gives 0 or the PC's error code.

// Opens an existing file to read it. A directory is no file: 5.
int OpenForReading(const std::string& path, File& file);
// Creates the file, or empties an existing one, to write it. A read-only
// file is refused with 5 and left as it was.
int CreateOrEmpty(const std::string& path, File& file);
int FileSize(File file, std::int64_t& size);
// Reads up to `count` bytes; `got` 0 at the end of the file.
int ReadSome(File file, void* into, std::size_t count, std::size_t& got);
// Writes all of `data`; a disk that takes only part of it is full (101).
int WriteAll(File file, const void* data, std::size_t size);
int CloseFile(File file);

// The name to open for `name` in `folder` ("" for the current directory):
// the name itself when it exists; else, where file names tell case apart,
// a file of the folder whose name differs only in ASCII case (the first in
// byte order); else nothing.
std::optional<std::string> Find(const std::string& folder, const std::string& name);
// Whether `name` names a folder as well as a file ("a/b").
bool HasFolder(const std::string& name);

// Writes all of `text` to standard output (1) or standard error (2); 0 or
// the host's error. Safe where a crash or a signal is being handled.
int WriteStandard(int stream, const void* data, std::size_t size);

// The host's words for its error `err`.
std::string ErrorText(int err);

// The local time of `when`.
std::tm LocalTime(std::time_t when);

// Nanoseconds on a monotonic clock.
std::uint64_t MonoNs();

// --- the wait, where no front end waits on events of its own ---------------

// Has the host's requests to stop the process (POSIX's SIGINT, SIGTERM and
// SIGHUP; a Windows console's Ctrl+C, Ctrl+Break and close) note the break
// and end the sleep under way.
void BreakOnStopRequests();
// Sleeps `ns`, or until a stop request comes.
void SleepUnlessWoken(std::uint64_t ns);

// Whether a window could be shown here; else `why` says why not.
bool MayShowWindow(std::string& why);

// Standard error goes nowhere until RestoreStandardError: for what libraries
// print while a window is only being tried.
void SetStandardErrorAside();
void RestoreStandardError();

// What the process sets up before anything else runs.
void StartProcess();

// The folder of the running executable, links followed; "" when unknown.
std::string ExecutableFolder();

#ifdef _WIN32
// Makes the user's Documents folder the current directory: the Start
// menu's entry starts the program there.
void EnterDocuments();

// UTF-8 as the UTF-16 that Windows' wide calls take.
std::wstring Wide(std::string_view utf8);
#endif

}  // namespace kx::host
