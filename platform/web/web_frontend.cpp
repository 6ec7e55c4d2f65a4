// The web page: shows the machine on the page's canvas at its native size
// (the page scales it), feeds it the page's keys, sounds the speaker through
// WebAudio and hands the application file to the page. Every wait yields to
// the browser until a key, the break or its time: a waiting program runs
// nothing at all. The page's side is page.js, reached through library.js.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/frontends.h"
#include "platform/machine.h"
#include "platform/planar.h"
#include "platform/sdl/render.h"
#include "platform/web/dom_keys.h"
#include "platform/web/menu_map.h"

extern "C" {
// Sleeps until ms pass (ms < 0: no time limit) or, when wakeOnKey, until a
// key or the break comes. `awaits` says what for: 0 time, 1 a key read (the
// menu's, or the line editor's with `lineLength` typed), 2 any key, asked
// for again and again (the information screen's way).
void kx_web_wait(int ms, int wakeOnKey, int awaits, int lineLength);
// Sleeps for good: the program has ended.
void kx_web_end();
// The next key event: its modifiers, with code and key in the buffers; -1
// when none waits, -2 for the break, -3 for text put in at once (in key).
int kx_web_next_event(char* code, int codeSize, char* key, int keySize);
// What became of text put in at once: keys typed, characters left out for
// having no key, beyond the answer's 126, and whether a line break cut it.
void kx_web_typed(int typed, int noKey, int overLimit, int cut);
// The text screen as UTF-8 rows joined by line feeds, trailing blanks
// removed, with the cursor's cell and the line editor's answer length (-1
// when it reads none).
void kx_web_text(const char* rows, int cursorX, int cursorY, int lineLength);
// The menu as drawn: its three plates' rows (found) and the item under the
// arrow (-1 for none).
void kx_web_menu(int found, int item, int y0, int y1, int y2, int y3, int y4, int y5);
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
// The line editor's longest answer.
constexpr int kLineMax = 126;
// Text put in at once is at most this many bytes of UTF-8 (the page cuts it
// to fewer characters first).
constexpr std::size_t kTextMax = 16384;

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
        const bool changed = !m.dirty.Empty();
        Show(m.dirty);
        m.dirty = {};
        ShowCursor();
        if (changed || textShown_.empty() || m.lineLength != lineShown_) Describe();
    }

    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override {
        Drain();
        const Machine& m = M();
        const int awaits = !wakeOnKey || deadlineNs != kForever ? 0 : m.idlePolls > 0 ? 2 : 1;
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
            kx_web_wait(ms, wakeOnKey ? 1 : 0, awaits, m.lineLength);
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

    // What the screen shows, for the page's text: the rows of a text screen,
    // or the menu's plates and arrow. Only what changed is sent.
    void Describe() {
        const Machine& m = M();
        if (mode_ == DisplayMode::Text) {
            std::string text;
            for (int row = 0; row < kRows; ++row) {
                std::string line;
                for (int col = 0; col < kCols; ++col)
                    line += Cp437ToUtf8(m.cells[static_cast<std::size_t>(row * kCols + col)].ch);
                line.erase(line.find_last_not_of(' ') + 1);
                if (row > 0) text += '\n';
                text += line;
            }
            // An answer entered changes the line editor's state only.
            if (text == textShown_ && m.lineLength == lineShown_) return;
            textShown_ = text;
            lineShown_ = m.lineLength;
            menuShown_ = {};
            kx_web_text(text.c_str(), m.cursorX, m.cursorY, m.lineLength);
            return;
        }
        textShown_ = " ";
        const web::MenuMap map = web::ReadMenuMap(m.frame);
        if (map == menuShown_) return;
        menuShown_ = map;
        const auto& p = map.plates;
        kx_web_menu(map.found ? 1 : 0, map.item, p[0].y0, p[0].y1, p[1].y0, p[1].y1, p[2].y0, p[2].y1);
    }

    // Keys from the page: into the program's 15-key queue as the PC's
    // keyboard gave them, a full queue beeping and dropping. Text put in at
    // once waits here instead and tops the queue up as the program takes
    // keys, so that a paste is kept whole; keys typed behind it wait too.
    void Drain() {
        std::array<char, 64> code{};
        std::vector<char> key(kTextMax);
        for (;;) {
            const int mods = kx_web_next_event(code.data(), static_cast<int>(code.size()), key.data(),
                                               static_cast<int>(key.size()));
            if (mods == -1) break;
            if (mods == -2) {
                NoteBreak();
                continue;
            }
            if (mods == -3) {
                Type(key.data());
                continue;
            }
            const web::DomKeys r = web::TranslateDomKey(code.data(), key.data(), static_cast<unsigned>(mods));
            for (const Keystroke& k : r.keys) Give(k);
            if (r.brk) NoteBreak();
        }
        Machine& m = M();
        while (!backlog_.empty() && m.keys.size() < kKeyQueueCapacity) {
            PushKey(backlog_.front());
            backlog_.pop_front();
        }
    }

    void Give(const Keystroke& k) {
        if (backlog_.empty())
            PushKey(k);
        else
            backlog_.push_back(k);
    }

    void Type(const char* utf8) {
        const web::TypedText t = web::TranslateText(utf8);
        // What the answer can still hold, from where it stands with the keys
        // already on their way.
        const Machine& m = M();
        int over = 0;
        if (m.lineLength >= 0) {
            const int ahead = static_cast<int>(m.keys.size() + backlog_.size());
            const int room = std::max(0, kLineMax - m.lineLength - ahead);
            over = std::max(0, static_cast<int>(t.keys.size()) - room);
        }
        backlog_.insert(backlog_.end(), t.keys.begin(), t.keys.end());
        kx_web_typed(static_cast<int>(t.keys.size()), t.leftOut, over, t.cut ? 1 : 0);
    }

    DisplayMode mode_ = DisplayMode::Text;
    bool shown_ = false;
    std::array<std::uint32_t, 16> colours_{};
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    std::uint64_t blinkPhase_ = 0;  // blinking characters show in even phases
    std::array<int, 4> cursor_{-1, -1, -1, -1};  // as last shown: column, row, colour, shown
    std::string textShown_;  // the text last described, " " in graphics mode
    int lineShown_ = -1;
    web::MenuMap menuShown_;
    std::deque<Keystroke> backlog_;
};

}  // namespace

// The page is the only front end of the web build.
std::unique_ptr<Frontend> OpenFrontend() {
    return std::make_unique<WebFrontend>();
}

}  // namespace kx
