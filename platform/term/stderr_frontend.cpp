// Neither window nor terminal: the console's text goes to standard error as
// lines, there is no graphics screen and no keyboard. The program then ends
// at its first drawing, with the graphics error line seen here.
#include <array>
#include <memory>
#include <string>

#include "platform/frontends.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/term/text_painter.h"

namespace kx {
namespace {

std::size_t Index(int col, int row) {
    return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
}

class StderrFrontend final : public Frontend {
   public:
    StderrFrontend() { host::BreakOnStopRequests(); }

    std::uint64_t NowNs() override { return host::MonoNs(); }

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
            if (wakeOnKey && KeyOrBreakWaiting()) return;
            const std::uint64_t now = NowNs();
            if (now >= deadlineNs) return;
            host::SleepUnlessWoken(deadlineNs - now);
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
        host::WriteStandard(2, line.data(), line.size());
    }

    int row_ = 0;
    std::array<Cell, static_cast<std::size_t>(kCols) * kRows> shown_{};
};

}  // namespace

std::unique_ptr<Frontend> OpenStderrFrontend() {
    return std::make_unique<StderrFrontend>();
}

}  // namespace kx
