// The host layer on POSIX systems (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/fdio.h"
#include "platform/host.h"
#include "platform/term/tty.h"

namespace kx::host {

namespace {
bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

int Fd(File file) {
    return static_cast<int>(file);
}
}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

// The system's errors as the PC's codes:
//   ENOENT                          2  file not found
//   ENOTDIR, ENAMETOOLONG, ELOOP    3  path not found
//   EMFILE, ENFILE                  4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY,
//   EEXIST                          5  access denied
//   ENOSPC, EDQUOT at a create      5  the directory is full
//   ENOSPC, EDQUOT, EFBIG otherwise 101 disk full
//   EROFS                           150 write-protected disk
//   EIO and anything else           162 general failure of the device
// A short read gives 100 and a short write 101 without an errno.
int CodeForError(int err, FileStep step) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return 5;
        case ENOSPC:
        case EDQUOT:
            return step == FileStep::Create ? 5 : 101;
        case EFBIG:
            return 101;
        case EROFS:
            return 150;
        default:
            return 162;
    }
}

int OpenForReading(const std::string& path, File& file) {
    file = kNoFile;
    // Read-only: the program only reads, so a picture marked read-only loads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CodeForError(errno, FileStep::Open);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A directory is no file to open.
        ::close(fd);
        return 5;
    }
    file = fd;
    return 0;
}

int CreateOrEmpty(const std::string& path, File& file) {
    file = kNoFile;
    const auto fail = [](int err) { return CodeForError(err, FileStep::Create); };
    // An existing file is opened first and emptied only once it is known to
    // be writable: a file without a write bit is read-only, as the PC's
    // read-only attribute was, for root too, and is left as it was.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int code = fail(errno);
            ::close(fd);
            return code;
        }
        if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            ::close(fd);
            return 5;
        }
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            const int code = fail(errno);
            ::close(fd);
            return code;
        }
    } else if (errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0) return fail(errno);
    file = fd;
    return 0;
}

int FileSize(File file, std::int64_t& size) {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) return CodeForError(errno, FileStep::Read);
    size = st.st_size;
    return 0;
}

int ReadSome(File file, void* into, std::size_t count, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(Fd(file), into, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CodeForError(errno, FileStep::Read);
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int WriteAll(File file, const void* data, std::size_t size) {
    const int failure = WriteFully(Fd(file), data, size);
    return failure == 0 ? 0 : CodeForError(failure, FileStep::Write);
}

int CloseFile(File file) {
    return ::close(Fd(file)) != 0 ? CodeForError(errno, FileStep::Write) : 0;
}

std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    struct stat st {};
    if (::lstat((prefix + name).c_str(), &st) == 0) return prefix + name;
    if (HasFolder(name)) return std::nullopt;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (SameIgnoringCase(name, e->d_name) && (found.empty() || found > e->d_name)) found = e->d_name;
    }
    ::closedir(dir);
    if (found.empty()) return std::nullopt;
    return prefix + found;
}

bool HasFolder(const std::string& name) {
    return name.find('/') != std::string::npos;
}

int WriteStandard(int stream, const void* data, std::size_t size) {
    return WriteFully(stream, data, size);
}

std::string ErrorText(int err) {
    return std::strerror(err);
}

std::tm LocalTime(std::time_t when) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    return tm;
}

std::uint64_t MonoNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

void BreakOnStopRequests() {
    // No line to read: the wake pipe alone ends a wait early.
    tty::OpenWakePipe();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) tty::Handle(sig, tty::OnBreakSignal);
}

void SleepUnlessWoken(std::uint64_t ns) {
    std::string none;
    tty::TakeInput(-1, ns, none);
}

bool MayShowWindow(std::string& why) {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    // Without a display SDL would still "open" a window on its offscreen
    // driver, which nobody sees; a chosen video driver is respected.
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return true;
    why = "no DISPLAY or WAYLAND_DISPLAY";
    return false;
}

namespace {
int keptStderr = -1;
}  // namespace

void SetStandardErrorAside() {
    std::fflush(stderr);
    keptStderr = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (keptStderr >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
}

void RestoreStandardError() {
    if (keptStderr < 0) return;
    ::dup2(keptStderr, 2);
    ::close(keptStderr);
    keptStderr = -1;
}

void StartProcess() {
    // Standard output may be a pipe that is gone by the time the report is
    // written: that write fails, the program still ends as it should.
    std::signal(SIGPIPE, SIG_IGN);
}

std::string ExecutableFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The kernel's name for the running file: symbolic links on the way to it
    // are already followed, so a link in ~/bin finds the real install.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    return self.parent_path().string();
}

}  // namespace kx::host
