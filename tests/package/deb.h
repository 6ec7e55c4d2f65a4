// The package that the tests' fixture builds from this tree.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/shell.h"

namespace kxtest {

// Named as Debian names packages: kxapp_<version>_<architecture>.deb.
inline std::filesystem::path DebPath() {
    std::string arch = Sh("dpkg --print-architecture");
    arch = arch.substr(0, arch.find('\n'));
    return std::filesystem::path(KX_DEB_DIR) / ("kxapp_" KX_VERSION "_" + arch + ".deb");
}

// The package unpacked as dpkg would install it, into a new directory (its
// usr/ is the install's /usr); empty when that failed.
inline std::filesystem::path Unpack(const std::string& tmpl) {
    std::filesystem::path root = MakeTempDir((std::filesystem::temp_directory_path() / tmpl).string());
    if (root.empty() || !Command({"dpkg-deb", "-x", DebPath().string(), root.string()})) return {};
    return root;
}

}  // namespace kxtest
