// PauseMs through the front end StartRuntime opens (the window under a
// display): prints each pause's wall-clock length in nanoseconds on
// standard error, one a line.
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 30;
    const int ms = argc > 2 ? std::atoi(argv[2]) : 100;
    StartRuntime();
    StartConsole();
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        PauseMs(static_cast<std::uint16_t>(ms));
        const auto t1 = std::chrono::steady_clock::now();
        std::cerr << "pause " << std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()
                  << '\n';
    }
    std::cerr.flush();
    ExitProgram(0);
}
