/*
 * Resolves KX_DATA_FROM_BIN against the executable's folder and gives the result only if it is an
 * existing directory, otherwise an empty string.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_places.h"
#include "platform/host.h"

namespace kx {

std::string InstalledFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string self = host::ExecutableFolder();
    if (self.empty()) return {};
    const fs::path folder = (host::FsPath(self) / KX_DATA_FROM_BIN).lexically_normal();
    if (!fs::is_directory(folder, ec)) return {};
    return host::FsName(folder);
}

}  // namespace kx
