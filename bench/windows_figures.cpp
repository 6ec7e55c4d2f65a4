// The Windows build's downloads: the zip and the installer, each against
// its 4 MB target. Needs build-windows/ (./kx windows).
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/common.h"

namespace fs = std::filesystem;

namespace {

// In MB of 1024 * 1024 bytes, so 4,194,304 bytes still meets it. The "<= 4" in the rows is
// separate text and must change with it.
constexpr double kTargetMb = 4.0;

void WindowsFamily() {
    const fs::path build = fs::path(KX_SOURCE_DIR) / "build-windows";
    const std::string version = KX_VERSION;
    const struct {
        const char* figure;
        fs::path file;
    } files[] = {
        {"windows: the zip, MB", build / ("kxapp-" + version + "-win64.zip")},
        {"windows: the installer, MB", build / ("kxapp-" + version + "-setup.exe")},
    };
    for (const auto& f : files) {
        // With an error code file_size does not throw, so a missing zip becomes a failed row and
        // the installer is still measured.
        std::error_code ec;
        const auto bytes = fs::file_size(f.file, ec);
        if (ec) {
            kxbench::Add(f.figure, "no " + f.file.filename().string() + " (./kx windows)", "", "", "<= 4", false,
                         true);
            continue;
        }
        const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
        // The unrounded size is compared: 4.004 prints as 4.00 yet misses. The last flag needs
        // more than 8.
        kxbench::Add(f.figure, kxbench::Fmt("%.2f", mb), "", "", "<= 4", mb <= kTargetMb, mb > 2 * kTargetMb);
    }
}

}  // namespace

KXBENCH_FAMILY(50, "windows", WindowsFamily);
