// Holding a live call's folder on POSIX: flock on the folder itself, which
// a tidy-up script can test with flock(1).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/door/live_calls.h"

namespace kx {

host::File HoldFolder(const std::string& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return host::kNoFile;
    int got = 0;
    while ((got = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (got != 0) {
        ::close(fd);
        return host::kNoFile;
    }
    return fd;
}

void ReleaseFolder(host::File held) {
    // Closing the descriptor ends the lock.
    ::close(static_cast<int>(held));
}

}  // namespace kx
