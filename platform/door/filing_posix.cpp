// Filing on POSIX: a second link to the open file, or a file without a
// name until it is whole, linked to a name that is free.
#include "platform/door/filing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fdio.h"

namespace kx {
namespace {

// Writes all of `bytes` to a file that is then closed; the errno, or 0.
int WriteAndClose(int fd, std::string_view bytes) {
    int err = WriteFully(fd, bytes.data(), bytes.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// The name through which an open file can be linked or opened again.
std::string ProcName(host::File fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Links the open file `fd` to the first free numbered name: its path, or
// "" with `err` (EEXIST only when every name was taken).
std::string LinkNumbered(host::File fd, const std::string& dir, const std::string& stem, const std::string& ext, int& err) {
    const std::string from = ProcName(fd);
    return TakeFreeName(dir, stem, ext, [&](const std::string& path) {
        return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }, err);
}

// The bytes of the open file `fd`, read through a descriptor of its own;
// false when it cannot be read. An application is a few kilobytes: more
// than a megabyte is no application.
bool ReadWhole(host::File fd, std::string& bytes, int& err) {
    const int in = ::open(ProcName(fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        err = errno;
        return false;
    }
    constexpr std::size_t kMax = 1 << 20;
    char buf[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMax) {
            err = n < 0 ? errno : EFBIG;
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(in);
    return ok;
}

// Errors that say the file system has no such thing, not that this try failed.
bool Unsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == EPERM || err == EMLINK || err == EXDEV;
}

}  // namespace

host::File OpenToRead(const std::string& path, host::File file) {
    // Through /proc the very file the program opened, whatever has become
    // of its name since; else by its name, when that is still the file.
    int fd = ::open(ProcName(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && !NamesFile(path, file)) {
            ::close(fd);
            fd = -1;
        }
    }
    return fd < 0 ? host::kNoFile : fd;
}

bool NamesFile(const std::string& path, host::File file) {
    struct stat a {}, b {};
    return ::stat(path.c_str(), &a) == 0 && ::fstat(static_cast<int>(file), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool RemoveName(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::string FileOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err) {
    std::string path = LinkNumbered(fd, dir, stem, ext, err);
    if (!path.empty() || err == EEXIST) return path;
    // No name left to link from (the file was deleted), or no links here:
    // its bytes, then.
    const int linkErr = err;
    path = CopyOpenFile(dir, stem, ext, fd, err);
    if (path.empty() && err == ENOENT) err = linkErr;
    return path;
}

void ClearDeadFiling(const std::string& /*dir*/) {}

std::string CopyOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err) {
    std::string bytes;
    if (!ReadWhole(fd, bytes, err)) return "";
    return FileNew(dir, stem, ext, bytes, err);
}

std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err) {
    // Written whole as a file without a name, then linked to the free
    // name: a sysop collecting the folder never finds half a file, a link
    // never replaces a file, and a door killed meanwhile leaves nothing.
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (!Unsupported(errno)) {
            err = errno;
            return "";
        }
        return FileNewInPlace(dir, stem, ext, bytes, err);
    }
    err = WriteFully(fd, bytes.data(), bytes.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    std::string path;
    if (err == 0) path = LinkNumbered(fd, dir, stem, ext, err);
    ::close(fd);
    if (path.empty() && err != 0 && Unsupported(err)) return FileNewInPlace(dir, stem, ext, bytes, err);
    return path;
}

std::string FileNewInPlace(const std::string& dir, const std::string& stem, const std::string& ext,
                           std::string_view bytes, int& err) {
    return TakeFreeName(dir, stem, ext, [&](const std::string& path) {
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) return errno;
        const int failed = WriteAndClose(out, bytes);
        if (failed != 0) ::unlink(path.c_str());
        return failed;
    }, err);
}

std::string MakeNewFolder(const std::string& dir, const std::string& stem, int& err) {
    return TakeFreeName(dir, stem, "", [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; },
                        err);
}

std::string MoveFolderNew(const std::string& from, const std::string& dir, const std::string& stem, int& err) {
    return TakeFreeName(dir, stem, "", [&](const std::string& path) {
        // The name taken first, as an empty folder that the move replaces:
        // a rename alone would replace another door's empty folder.
        if (::mkdir(path.c_str(), 0700) != 0) return errno;
        if (::rename(from.c_str(), path.c_str()) == 0) return 0;
        const int failed = errno;
        ::rmdir(path.c_str());
        return failed;
    }, err);
}

}  // namespace kx
