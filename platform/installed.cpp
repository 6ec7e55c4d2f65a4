#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_places.h"

namespace kx {

std::string InstalledFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The kernel's name for the running file: symbolic links on the way to it
    // are already followed, so a link in ~/bin finds the real install.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path folder = (self.parent_path() / KX_DATA_FROM_BIN).lexically_normal();
    if (!fs::is_directory(folder, ec)) return {};
    return folder.string();
}

}  // namespace kx
