// Runs kxapp and its references under a private Xvfb and in ptys of our
// own, and prints one table: each figure beside its reference and target.
// Every figure is a median over repeated runs; these machines are noisy.
//
//   kxbench [--quick] BUILD_DIR [FAMILY...]
//
// With families named, only those run (window, sound, terminal, ...).
// --quick is the short run the test command makes: few repetitions and
// waits of a second, enough to fail on a figure that cannot be measured or
// is far off its target. It ends with 1 on such a figure. With
// KXBENCH_KEEP set, the work directory (the disk driver's samples, the
// hook's events of the sound session, the programs' standard error) stays.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/common.h"
#include "tests/support/xserver.h"

int main(int argc, char** argv) {
    using namespace kxbench;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--quick") {
        SetQuick(true);
        ++first;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: kxbench [--quick] BUILD_DIR [FAMILY...]\n");
        return 2;
    }
    P.build = fs::absolute(argv[first]);
    P.run = P.build / "run";
    P.bare = P.build / "bench" / "kxbench_bare";
    P.hook = P.build / "bench" / "libkxbench_hook.so";
    P.pause = P.build / "bench" / "kxbench_pause";
    P.scaler = P.build / "bench" / "kxbench_scaler";
    const std::vector<std::string> only(argv + first + 1, argv + argc);
    char dir[] = "/tmp/kxbench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    P.tmp = dir;
    signal(SIGPIPE, SIG_IGN);
    kxtest::Xvfb xvfb;
    int rc = 0;
    try {
        if (!xvfb.Start("1920x1080x24")) Fail("Xvfb did not start");
        unsetenv("WAYLAND_DISPLAY");
        RunFamilies(only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kxbench: %s (logs in %s)\n", e.what(), P.tmp.c_str());
        rc = 1;
    }
    if (!Print()) {
        std::fprintf(stderr, "kxbench: a figure is BROKEN (logs in %s)\n", P.tmp.c_str());
        rc = 1;
    }
    xvfb.Stop();
    if (rc == 0 && std::getenv("KXBENCH_KEEP") == nullptr) fs::remove_all(P.tmp);
    return rc;
}
