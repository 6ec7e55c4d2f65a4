/*
 * A loop over write() that reports failure by its return value alone; a size of 0 succeeds without
 * a call.
 */
#include "platform/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace kx {

int WriteFully(int fd, const void* data, std::size_t size) {
    const int saved = errno;
    const auto* p = static_cast<const char*>(data);
    int failure = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 sets no errno, and retrying it could loop forever.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    errno = saved;
    return failure;
}

}  // namespace kx
