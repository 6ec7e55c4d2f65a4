// A tiny program on the platform layer, run as a real process by the tests:
// its standard output, standard error and exit code are what they check.
// Its front end has no screen; at the end it tells standard error how the
// program ended and what the console's first row shows.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/machine.h"

namespace {

void Say(const std::string& text) {
    if (::write(2, text.data(), text.size()) < 0) ::_exit(98);
}

class ProbeFrontend final : public kx::Frontend {
   public:
    std::uint64_t NowNs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void Present() override {}
    void WaitUntil(std::uint64_t, bool) override {
        // No keys ever come; waiting for one would be for ever.
        Say("waited\n");
        ::_exit(99);
    }
    void Poll() override {}
    void SpeakerChanged() override {}
    bool HasGraphics() override { return false; }
    void Finish(kx::EndKind kind, int code, const std::string& report) override {
        std::string row;
        for (int col = 0; col < kx::kCols; ++col) row += static_cast<char>(kx::M().At(col, 0).ch);
        row.erase(row.find_last_not_of(' ') + 1);
        Say("finish " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(code) + "\nrow0 " +
            row + "\nreport " + report + "\n");
    }
};

// The system gives no more address space than is mapped now.
bool CapAddressSpace() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const auto bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit lim{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &lim) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 97;
    const std::string what = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    kx::InstallFrontend(std::make_unique<ProbeFrontend>());
    StartRuntime();
    StartGraphics();
    StartConsole();
    if (what == "runerror") {
        Say("line " + std::to_string(__LINE__ + 1) + "\n");
        RunError(n);
    }
    if (what == "checkio") {
        ByteFile f;
        OpenByteFile(f, "/nonexistent/QUIT.krx");
        Say("line " + std::to_string(__LINE__ + 1) + "\n");
        CheckIo();
    }
    if (what == "memory") {
        for (int i = 0; i < 11; ++i) {
            Say("line " + std::to_string(__LINE__ + 1) + "\n");
            AllocateBlock(65535);
        }
        return 96;  // the eleventh block cannot fit
    }
    if (what == "system-memory") {
        // The heap's own limit is never reached.
        if (!CapAddressSpace()) return 94;
        for (int i = 0; i < 10; ++i) {
            Say("line " + std::to_string(__LINE__ + 1) + "\n");
            AllocateBlock(65535);
        }
        return 93;  // ten blocks fit the heap; the system gave them all
    }
    if (what == "system-memory-elsewhere") {
        // The same ceiling, met by memory taken outside a block.
        if (!CapAddressSpace()) return 94;
        const std::vector<char> big(std::size_t{1} << 26);
        return big.empty() ? 92 : 91;
    }
    if (what == "lost-buffer" && argc > 3) {
        // 200 bytes: the first 128 reach the disk, the rest wait in the buffer.
        TextFile t;
        CreateTextFile(t, argv[2]);
        CheckIo();
        WriteText(t, std::string(200, 'x'));
        CheckIo();
        if (std::string(argv[3]) == "break") {
            kx::NoteBreak();
            TakeKey();
        }
        Say("line " + std::to_string(__LINE__ + 1) + "\n");
        RunError(101);
    }
    if (what == "exit") ExitProgram(n);
    if (what == "break") {
        WriteText("typed");
        kx::NoteBreak();
        TakeKey();
    }
    if (what == "graphics") {
        std::int16_t family = 3, mode = 1;
        InitGraph(family, mode, "");
        static const std::uint8_t block[] = {0, 0, 0, 0, 0x80, 0, 0, 0};
        DrawImage(0, 0, block, sizeof block, 0);
    }
    return 95;
}
