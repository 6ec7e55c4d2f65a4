// The web page: shows the machine on the page's canvas at its native size
// (the page scales it), feeds it the page's keys, sounds the speaker through
// WebAudio and hands the application file to the page. Every wait yields to
// the browser until a key, the break or its time: a waiting program runs
// nothing at all. The page's side is page.js, reached through library.js.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontends.h"
#include "platform/machine.h"
#include "platform/planar.h"
#include "platform/sdl/render.h"
#include "platform/web/dom_keys.h"

extern "C" {
// Sleeps until ms pass (ms < 0: no time limit) or, when wakeOnKey, until a
// key or the break comes.
void kx_web_wait(int ms, int wakeOnKey);
// Sleeps for good: the program has ended.
void kx_web_end();
// The next key event: its modifiers, with code and key in the buffers; -1
// when none waits, -2 for the break.
int kx_web_next_event(char* code, char* key, int size);
void kx_web_mode(int width, int height);
void kx_web_blit(const void* pixels, int x, int y, int w, int h, int frameHeight);
// The text cursor, drawn and blinked by the page over the canvas: its cell,
// colour (0xRRGGBB), and whether there is one (text mode).
void kx_web_cursor(int col, int row, int rgb, int on);
void kx_web_tone(double hz);
void kx_web_beep(double hz, int ms);
void kx_web_file_closed(const char* path);
void kx_web_finish(int kind, int code, const char* report);
}

namespace kx {
namespace {

using sdl::kTextHeight;
using sdl::kTextWidth;

// As the window: the VGA toggled its cursor every 8 frames at 70 Hz and
// blinking attributes at half that rate. The page blinks the cursor on the
// same clock (page.js); the attributes are drawn here.
constexpr std::uint64_t kBlinkTickNs = 8'000'000'000ULL / 70;
// The window's own sounds for the bell and a full key queue.
constexpr double kBellHz = 896;
constexpr int kBellMs = 200;
constexpr double kOverflowHz = 1000;
constexpr int kOverflowMs = 40;

class WebFrontend final : public Frontend {
   public:
    WebFrontend() {
        // Canvas pixels are RGBA bytes: red lowest in a little-endian word.
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t c = kPalette[i];
            colours_[static_cast<std::size_t>(i)] = 0xFF000000U | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
        blinkPhase_ = NowNs() / (2 * kBlinkTickNs);
    }

    std::uint64_t NowNs() override { return static_cast<std::uint64_t>(emscripten_get_now() * 1e6); }

    void Present() override {
        Machine& m = M();
        if (m.modeChanged || m.display != mode_ || !shown_) {
            mode_ = m.display;
            m.modeChanged = false;
            shown_ = true;
            kx_web_mode(kTextWidth, Height());
            m.dirty = Rect{0, 0, kTextWidth, Height()};
        }
        Show(m.dirty);
        m.dirty = {};
        ShowCursor();
    }

    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override {
        Drain();
        for (;;) {
            if (UpdateBlink()) Present();
            if (wakeOnKey && KeyOrBreakWaiting()) return;
            const std::uint64_t now = NowNs();
            if (now >= deadlineNs) return;
            std::uint64_t until = deadlineNs;
            // Blinking characters are the only reason to wake by itself; the
            // cursor blinks without the program.
            if (mode_ == DisplayMode::Text && Blinking()) until = std::min(until, (blinkPhase_ + 1) * 2 * kBlinkTickNs);
            // Whole milliseconds, rounded up: the timer never fires early.
            constexpr std::uint64_t kLongest = 3'600'000;
            const int ms = until == kForever
                               ? -1
                               : static_cast<int>(std::min((until - now + 999'999) / 1'000'000, kLongest));
            kx_web_wait(ms, wakeOnKey ? 1 : 0);
            Drain();
        }
    }

    void Poll() override {
        Drain();
        if (UpdateBlink()) Present();
    }

    void SpeakerChanged() override {
        const Machine& m = M();
        kx_web_tone(m.toneOn && m.toneDivisor != 0 ? ToneHz(m.toneDivisor) : 0.0);
    }
    void OverflowBeep() override { kx_web_beep(kOverflowHz, kOverflowMs); }
    void Bell() override { kx_web_beep(kBellHz, kBellMs); }
    void TextFileClosed(const std::string& path) override { kx_web_file_closed(path.c_str()); }
    bool HasGraphics() override { return true; }

    // The page keeps the last screen and says how the program ended; the
    // program never runs again in this page.
    void Finish(EndKind kind, int code, const std::string& report) override {
        Present();
        kx_web_tone(0);
        kx_web_finish(static_cast<int>(kind), code, report.c_str());
        kx_web_end();
    }

   private:
    int Height() const { return mode_ == DisplayMode::Text ? kTextHeight : kGraphHeight; }

    void Show(Rect r) {
        const Machine& m = M();
        if (r.Empty()) return;
        if (mode_ == DisplayMode::Text) {
            r = sdl::CellAligned(r);
            if (r.Empty()) return;
            // The cursor is not in the canvas but over it: its blink then
            // redraws a few pixels, not the whole canvas.
            sdl::TextView view;
            view.cells = m.cells.data();
            view.blinkShown = (blinkPhase_ & 1) == 0;
            sdl::RenderText(view, colours_.data(), pixels_.data(), kTextWidth, r);
        } else {
            r = Rect{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, kGraphWidth), std::min(r.y1, kGraphHeight)};
            if (r.Empty()) return;
            sdl::RenderGraphics(m.frame.data(), colours_.data(), pixels_.data(), kTextWidth, r);
        }
        kx_web_blit(pixels_.data(), r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, Height());
    }

    // The cursor as the window draws it: the cell's foreground colour on its
    // two lines; the page shows it in the even blink ticks.
    void ShowCursor() {
        const Machine& m = M();
        const bool on = mode_ == DisplayMode::Text;
        const int rgb = static_cast<int>(kPalette[m.cells[static_cast<std::size_t>(m.cursorY * kCols + m.cursorX)].attr & 15]);
        const std::array<int, 4> state{m.cursorX, m.cursorY, rgb, on ? 1 : 0};
        if (state == cursor_) return;
        cursor_ = state;
        kx_web_cursor(state[0], state[1], state[2], state[3]);
    }

    static bool Blinking() {
        for (const Cell& c : M().cells)
            if ((c.attr & 0x80) != 0) return true;
        return false;
    }

    // Marks the blinking characters when their phase has turned.
    bool UpdateBlink() {
        const std::uint64_t phase = NowNs() / (2 * kBlinkTickNs);
        if (phase == blinkPhase_) return false;
        blinkPhase_ = phase;
        if (mode_ != DisplayMode::Text) return false;
        Machine& m = M();
        return sdl::AddBlinkingCells(m.cells.data(), m.dirty);
    }

    void Drain() {
        std::array<char, 64> code{};
        std::array<char, 64> key{};
        for (;;) {
            const int mods = kx_web_next_event(code.data(), key.data(), static_cast<int>(code.size()));
            if (mods == -1) return;
            if (mods == -2) {
                NoteBreak();
                continue;
            }
            const web::DomKeys r = web::TranslateDomKey(code.data(), key.data(), static_cast<unsigned>(mods));
            for (const Keystroke& k : r.keys) PushKey(k);
            if (r.brk) NoteBreak();
        }
    }

    DisplayMode mode_ = DisplayMode::Text;
    bool shown_ = false;
    std::array<std::uint32_t, 16> colours_{};
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    std::uint64_t blinkPhase_ = 0;  // blinking characters show in even phases
    std::array<int, 4> cursor_{-1, -1, -1, -1};  // as last shown: column, row, colour, shown
};

}  // namespace

// The page is the only front end of the web build.
std::unique_ptr<Frontend> OpenFrontend() {
    return std::make_unique<WebFrontend>();
}

}  // namespace kx
