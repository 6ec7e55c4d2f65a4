// Filing on POSIX: a link that never replaces a file.
#include "platform/door/filing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fdio.h"

namespace kx {
namespace {

// The mode a new file gets from open(..., 0666): what the umask leaves.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Writes all of `bytes` to a file that is then closed; the errno, or 0.
int WriteAndClose(int fd, std::string_view bytes) {
    int err = WriteFully(fd, bytes.data(), bytes.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err) {
    // Written whole under a name of its own first, then linked to the free
    // name: a sysop collecting the folder never finds half a file, and a
    // link never replaces a file.
    std::string tmp = dir + "/.filing-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd >= 0) {
        // As readable as any file the program writes, not mkstemp's 0600.
        ::fchmod(fd, NewFileMode());
        err = WriteAndClose(fd, bytes);
        if (err == 0) {
            for (int n = 1; n <= kMaxNumbered; ++n) {
                std::string path = NumberedName(dir, stem, n, ext);
                if (::link(tmp.c_str(), path.c_str()) == 0) {
                    ::unlink(tmp.c_str());
                    return path;
                }
                if (errno != EEXIST) break;
            }
        }
        ::unlink(tmp.c_str());
    }
    // A file system without links: create the free name exclusively.
    for (int n = 1; n <= kMaxNumbered; ++n) {
        std::string path = NumberedName(dir, stem, n, ext);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return "";
        }
        err = WriteAndClose(out, bytes);
        if (err == 0) return path;
        ::unlink(path.c_str());
        return "";
    }
    err = EEXIST;
    return "";
}

std::string MakeNewFolder(const std::string& dir, const std::string& stem, int& err) {
    for (int n = 1; n <= kMaxNumbered; ++n) {
        std::string path = NumberedName(dir, stem, n, "");
        if (::mkdir(path.c_str(), 0777) == 0) return path;
        if (errno != EEXIST) {
            err = errno;
            return "";
        }
    }
    err = EEXIST;
    return "";
}

}  // namespace kx
