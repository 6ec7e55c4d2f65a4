// Runs kxapp and its references under a private Xvfb and in ptys of our
// own, and prints one table: each figure beside its reference and target.
// Every figure is a median over repeated runs; these machines are noisy.
//
//   kxbench BUILD_DIR [FAMILY...]
//
// With families named, only those run (window, sound, terminal, ...). With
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: kxbench BUILD_DIR [FAMILY...]\n");
        return 2;
    }
    P.build = fs::absolute(argv[1]);
    P.run = P.build / "run";
    P.bare = P.build / "bench" / "kxbench_bare";
    P.hook = P.build / "bench" / "libkxbench_hook.so";
    P.pause = P.build / "bench" / "kxbench_pause";
    P.scaler = P.build / "bench" / "kxbench_scaler";
    const std::vector<std::string> only(argv + 2, argv + argc);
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
    Print();
    xvfb.Stop();
    if (rc == 0 && std::getenv("KXBENCH_KEEP") == nullptr) fs::remove_all(P.tmp);
    return rc;
}
