// Writing a whole buffer to a file descriptor. Internal to platform/.
#pragma once

#include <cstddef>

namespace kx {

// Writes all `size` bytes, going on after partial writes and EINTR. Gives 0,
// or the errno of the failure (ENOSPC when the descriptor took nothing).
// Safe in a signal handler: no allocation, errno left as it was.
int WriteFully(int fd, const void* data, std::size_t size);

}  // namespace kx
