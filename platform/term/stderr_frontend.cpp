// Neither window nor terminal: the console's text goes to standard error as
// lines, there is no graphics screen and no keyboard. The program then ends
// at its first drawing, with the graphics error line seen here.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>

#include "platform/fdio.h"
#include "platform/frontends.h"
#include "platform/machine.h"
#include "platform/term/text_painter.h"

namespace kx {
namespace {

std::size_t Index(int col, int row) {
    return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
}

int stderrWakeRead = -1, stderrWakeWrite = -1;

void OnStderrBreak(int /*sig*/) {
    NoteBreak();
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(stderrWakeWrite, &b, 1);
    errno = saved;
}

class StderrFrontend final : public Frontend {
   public:
    StderrFrontend() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            stderrWakeRead = fds[0];
            stderrWakeWrite = fds[1];
        }
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction sa {};
            sa.sa_handler = OnStderrBreak;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            ::sigaction(sig, &sa, nullptr);
        }
    }

    std::uint64_t NowNs() override {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
               static_cast<std::uint64_t>(ts.tv_nsec);
    }

    // A row is written out once the cursor has left it; the row the cursor
    // stands on goes out at the end.
    void Present() override {
        Machine& m = M();
        if (m.display == DisplayMode::Text) {
            if (m.cursorY > row_) {
                for (int r = row_; r < m.cursorY; ++r) EmitRow(r, kCols);
            } else if (m.cursorY == kRows - 1 && row_ == kRows - 1 && Scrolled()) {
                EmitRow(kRows - 2, kCols);
            }
            row_ = m.cursorY;
            shown_ = m.cells;
        }
        m.dirty = {};
        m.modeChanged = false;
    }

    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override {
        for (;;) {
            const Machine& m = M();
            if (wakeOnKey && (!m.keys.empty() || m.pendingScan >= 0 || m.breakNoted.load())) return;
            const std::uint64_t now = NowNs();
            if (now >= deadlineNs) return;
            const std::uint64_t ns = deadlineNs - now;
            timespec ts{static_cast<time_t>(ns / 1'000'000'000ULL), static_cast<long>(ns % 1'000'000'000ULL)};
            pollfd p{stderrWakeRead, POLLIN, 0};
            if (::ppoll(&p, 1, ns > 86'400'000'000'000ULL ? nullptr : &ts, nullptr) > 0) {
                char buf[64];
                while (::read(stderrWakeRead, buf, sizeof buf) > 0) {
                }
            }
        }
    }

    void Poll() override {}
    void SpeakerChanged() override {}
    bool HasGraphics() override { return false; }

    void Finish(EndKind /*kind*/, int /*code*/, const std::string& /*report*/) override {
        const Machine& m = M();
        if (m.display == DisplayMode::Text && m.cursorX > 0) EmitRow(m.cursorY, m.cursorX);
    }

   private:
    // Whether the screen moved up one row since it was last seen.
    [[nodiscard]] bool Scrolled() const {
        const Machine& m = M();
        for (int r = 0; r + 1 < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                if (!(m.cells[Index(c, r)] == shown_[Index(c, r + 1)])) return false;
            }
        }
        return true;
    }

    static void EmitRow(int row, int width) {
        const Machine& m = M();
        std::string line;
        for (int c = 0; c < width; ++c) AppendGlyph(line, m.cells[Index(c, row)].ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        WriteFully(2, line.data(), line.size());
    }

    int row_ = 0;
    std::array<Cell, static_cast<std::size_t>(kCols) * kRows> shown_{};
};

}  // namespace

std::unique_ptr<Frontend> OpenStderrFrontend() {
    return std::make_unique<StderrFrontend>();
}

}  // namespace kx
