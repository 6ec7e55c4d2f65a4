// The SDL2 window: shows the machine in both modes at 4:3 with sharp pixels,
// feeds it the keyboard and sounds the speaker. Presents through the window
// surface with our own scaler: a GPU renderer would load a GL stack that
// costs far more at start than the whole program.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontends.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/planar.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/render.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/tone.h"
#include "platform/sdl/window_icon.h"

namespace kx {
namespace {

using sdl::KeyAction;

// The VGA toggled its cursor every 8 frames at 70 Hz and blinking
// attributes at half that rate.
constexpr std::uint64_t kBlinkTickNs = 8'000'000'000ULL / 70;
constexpr std::uint64_t kMs = 1'000'000;
constexpr const char* kTitle = "KoRAX Net Application";
constexpr int kSampleRate = 48000;
// 5 ms at 48 kHz: a whole number of milliseconds, so that SDL's disk driver,
// which paces itself in whole milliseconds, plays at the true rate too.
constexpr int kAudioSamples = 240;
// Our choice of sounds for the bell and the full key queue.
constexpr std::uint32_t kBellHz = 896;
constexpr int kBellMs = 200;
constexpr std::uint32_t kOverflowHz = 1000;
constexpr int kOverflowMs = 40;
// SDL's audio thread keeps waking at the buffer's rate even while paused, so
// the device is opened at the first sound and closed after this much silence.
constexpr std::uint64_t kAudioKeepNs = 3'000'000'000ULL;

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

class WindowFrontend final : public Frontend {
   public:
    bool Open(std::string& why);
    ~WindowFrontend() override { Close(); }

    std::uint64_t NowNs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void Present() override;
    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override;
    void Poll() override;
    void SpeakerChanged() override;
    void OverflowBeep() override { Beep(kOverflowHz, kOverflowMs); }
    void Bell() override { Beep(kBellHz, kBellMs); }
    bool HasGraphics() override { return true; }
    void Finish(EndKind kind, int code, const std::string& report) override;

   private:
    void Close();
    void Handle(const SDL_Event& e);
    void Drain();
    void Configure();
    bool UpdateBlink();
    // The text screen as shown at this blink phase, cursor included.
    sdl::TextView ShownText() const;
    void Show(std::vector<Rect> native);
    // The part of `r` where fresh_ differs from native_, copied into native_.
    Rect Changed(const Rect& r);
    void Screenshot();

    bool OpenAudio();
    void CloseAudioWhenQuiet();
    void Beep(std::uint32_t hz, int ms);
    void Wake();
    static void AudioCallback(void* self, Uint8* stream, int len);

    SDL_Window* window_ = nullptr;
    sdl::KeyTranslator keys_;
    sdl::Scaler scaler_;
    DisplayMode mode_ = DisplayMode::Text;
    bool full_ = true;  // everything must be drawn again
    Rect fit_;          // the 4:3 picture within the window surface
    int surfaceW_ = -1, surfaceH_ = -1;
    SDL_Surface* shadow_ = nullptr;  // when the window's pixels are not 8-bit RGB in 32 bits
    std::array<std::uint32_t, 16> colours_{};
    std::vector<std::uint32_t> native_ =
        std::vector<std::uint32_t>(static_cast<std::size_t>(sdl::kTextWidth) * sdl::kTextHeight, 0);
    std::vector<std::uint32_t> fresh_ = std::vector<std::uint32_t>(native_.size(), 0);
    std::uint64_t blinkTick_ = 0;
    int shownCursorX_ = -1, shownCursorY_ = -1;
    bool finishing_ = false;
    bool pressed_ = false;   // a key came while finishing
    bool finished_ = false;  // Finish ran: the process is ending

    // Speaker: the main thread and the callback share speaker_ under the
    // device's lock; it exists while the device is open.
    SDL_AudioDeviceID audio_ = 0;
    std::unique_ptr<sdl::Speaker> speaker_;
    std::atomic<bool> idleSent_{false};
    bool audioFailed_ = false;
    std::uint64_t quietSinceNs_ = kForever;  // when the open device fell silent
    Uint32 idleEvent_ = 0;
#ifdef _WIN32
    Uint32 breakEvent_ = 0;       // Ctrl+Break, queued for VK_CANCEL
    bool dropCancelKey_ = false;  // SDL's KEYDOWN of that VK_CANCEL is dropped
#endif
};

bool WindowFrontend::Open(std::string& why) {
    // Without a desktop SDL would try the console's own graphics device
    // (KMS/DRM) and take over the screen of a machine reached over a
    // terminal; that is the terminal front end's case.
    if (!host::MayShowWindow(why)) return false;
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != 0;
    };
    // The window surface must stay a plain framebuffer, never a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    // When the desktop named by DISPLAY cannot be reached, SDL falls back to
    // drivers that show nothing (offscreen, dummy) or take over the console
    // (KMS/DRM); a window nobody sees, polling all the while, is worse than
    // the terminal. Those drivers are used only when asked for by name.
    if (!set("SDL_VIDEODRIVER")) {
        const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
        if (driver != "x11" && driver != "wayland" && driver != "cocoa" && driver != "windows") {
            why = "no desktop reached (SDL offered the \"" + driver + "\" video driver)";
            SDL_Quit();
            return false;
        }
    }
    // The first size: the largest whole multiple of 640 x 480 that leaves
    // room for the window's frame and the desktop's panels.
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) usable = {0, 0, dm.w, dm.h};
    }
    const int k = std::max(1, std::min((usable.w - 32) / 640, (usable.h - 64) / 480));
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * k, 480 * k,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        why = SDL_GetError();
        SDL_Quit();
        return false;
    }
#ifdef _WIN32
    // Ctrl+Break reaches the window as VK_CANCEL, which only the window
    // messages name. The hook sees each message before SDL dispatches it:
    // for VK_CANCEL it queues the break just there, and the filter drops
    // the KEYDOWN that SDL makes of that one message, if it makes one, so
    // the break is never another key and no other key is ever the break.
    breakEvent_ = SDL_RegisterEvents(1);
    if (breakEvent_ == static_cast<Uint32>(-1)) breakEvent_ = 0;
    if (breakEvent_ != 0) {
        keys_.SetBreakEvent(breakEvent_);
        SDL_SetEventFilter(
            [](void* self, SDL_Event* e) -> int {
                auto* fe = static_cast<WindowFrontend*>(self);
                if (e->type != SDL_KEYDOWN || !fe->dropCancelKey_) return 1;
                fe->dropCancelKey_ = false;
                return 0;
            },
            this);
        SDL_SetWindowsMessageHook(
            [](void* self, void* /*hwnd*/, unsigned int message, Uint64 wParam, Sint64 /*lParam*/) {
                constexpr unsigned int kKeyDown = 0x0100;  // WM_KEYDOWN
                constexpr Uint64 kCancel = 0x03;           // VK_CANCEL
                auto* fe = static_cast<WindowFrontend*>(self);
                // The message before this one is dispatched: what it made is queued.
                fe->dropCancelKey_ = false;
                if (message != kKeyDown || wParam != kCancel) return;
                SDL_Event brk{};
                brk.type = fe->breakEvent_;
                SDL_PushEvent(&brk);
                fe->dropCancelKey_ = true;
            },
            this);
    }
#endif
    if (SDL_Surface* icon = sdl::WindowIcon()) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
    SDL_StartTextInput();
    idleEvent_ = SDL_RegisterEvents(1);
    blinkTick_ = NowNs() / kBlinkTickNs;
    Present();
    return true;
}

void WindowFrontend::Close() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    if (window_ != nullptr && !finished_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }
}

// --- showing --------------------------------------------------------------

void WindowFrontend::Configure() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    const SDL_PixelFormat* f = s->format;
    const bool direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    shadow_ = direct ? nullptr : SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_XRGB8888);
    const SDL_PixelFormat* pf = shadow_ != nullptr ? shadow_->format : f;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t c = kPalette[i];
        colours_[static_cast<std::size_t>(i)] =
            SDL_MapRGB(pf, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
    }
    fit_ = sdl::Fit43(s->w, s->h);
    const int srcH = mode_ == DisplayMode::Text ? sdl::kTextHeight : kGraphHeight;
    scaler_.Configure(sdl::kTextWidth, srcH, fit_.x1 - fit_.x0, fit_.y1 - fit_.y0);
    full_ = true;
}

sdl::TextView WindowFrontend::ShownText() const {
    const Machine& m = M();
    sdl::TextView view;
    view.cells = m.cells.data();
    view.blinkShown = ((blinkTick_ >> 1) & 1) == 0;
    if ((blinkTick_ & 1) == 0) {
        view.cursorX = m.cursorX;
        view.cursorY = m.cursorY;
    }
    return view;
}

bool WindowFrontend::UpdateBlink() {
    const std::uint64_t tick = NowNs() / kBlinkTickNs;
    if (tick == blinkTick_) return false;
    const bool attrFlip = (tick >> 1) != (blinkTick_ >> 1);
    blinkTick_ = tick;
    if (mode_ != DisplayMode::Text) return false;
    Machine& m = M();
    m.dirty.Add(sdl::CellRect(m.cursorX, m.cursorY));
    if (attrFlip) sdl::AddBlinkingCells(m.cells.data(), m.dirty);
    return true;
}

void WindowFrontend::Present() {
    Machine& m = M();
    std::vector<Rect> native;
    if (m.modeChanged || m.display != mode_) {
        mode_ = m.display;
        m.modeChanged = false;
        surfaceW_ = -1;  // the source size changes
    }
    native.push_back(m.dirty);
    m.dirty = {};
    if (mode_ == DisplayMode::Text && (m.cursorX != shownCursorX_ || m.cursorY != shownCursorY_)) {
        for (auto [x, y] : {std::pair{shownCursorX_, shownCursorY_}, std::pair{m.cursorX, m.cursorY}})
            if (x >= 0 && y >= 0) native.push_back(sdl::CellRect(x, y));
        shownCursorX_ = m.cursorX;
        shownCursorY_ = m.cursorY;
    }
    Show(std::move(native));
}

void WindowFrontend::Show(std::vector<Rect> native) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return;
    if (s->w != surfaceW_ || s->h != surfaceH_) Configure();
    SDL_Surface* target = shadow_ != nullptr ? shadow_ : s;
    const Machine& m = M();
    const int srcH = mode_ == DisplayMode::Text ? sdl::kTextHeight : kGraphHeight;
    if (full_) native = {Rect{0, 0, sdl::kTextWidth, srcH}};

    const sdl::TextView view = ShownText();
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    auto* pixels = static_cast<std::uint32_t*>(target->pixels);
    const int pitch = target->pitch / 4;
    if (full_) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));  // the letterbox
    }
    std::vector<SDL_Rect> out;
    std::uint32_t* origin = pixels + static_cast<std::ptrdiff_t>(fit_.y0) * pitch + fit_.x0;
    for (Rect r : native) {
        if (r.Empty()) continue;
        // After a full frame, draw into a scratch frame and pass on only the
        // part that differs from what is shown: a cleared screen that was
        // blank already, or an eraser over blank pixels, then costs nothing.
        std::uint32_t* into = full_ ? native_.data() : fresh_.data();
        if (mode_ == DisplayMode::Text) {
            r = sdl::CellAligned(r);
            sdl::RenderText(view, colours_.data(), into, sdl::kTextWidth, r);
        } else {
            sdl::RenderGraphics(m.frame.data(), colours_.data(), into, sdl::kTextWidth, r);
        }
        if (!full_) {
            r = Changed(r);
            if (r.Empty()) continue;
        }
        const Rect o = scaler_.OutputFor(r);
        if (o.Empty()) continue;
        scaler_.Scale(native_.data(), sdl::kTextWidth, origin, pitch, o);
        out.push_back(SDL_Rect{fit_.x0 + o.x0, fit_.y0 + o.y0, o.x1 - o.x0, o.y1 - o.y0});
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (full_) out = {SDL_Rect{0, 0, s->w, s->h}};
    full_ = false;
    if (out.empty()) return;
    if (shadow_ != nullptr)
        for (SDL_Rect r : out) SDL_BlitSurface(shadow_, &r, s, &r);
    SDL_UpdateWindowSurfaceRects(window_, out.data(), static_cast<int>(out.size()));
}

Rect WindowFrontend::Changed(const Rect& r) {
    Rect c{r.x1, r.y1, r.x0, r.y0};
    const auto w = static_cast<std::size_t>(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * sdl::kTextWidth + static_cast<std::size_t>(r.x0);
        const std::uint32_t* a = fresh_.data() + at;
        std::uint32_t* b = native_.data() + at;
        if (std::equal(a, a + w, b)) continue;
        int x0 = 0, x1 = static_cast<int>(w);
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        std::copy(a + x0, a + x1, b + x0);
        c = Rect{std::min(c.x0, r.x0 + x0), std::min(c.y0, y), std::max(c.x1, r.x0 + x1), y + 1};
    }
    return c;
}

// --- events ---------------------------------------------------------------

void WindowFrontend::Handle(const SDL_Event& e) {
    if (e.type == idleEvent_ && idleEvent_ != 0) {
        // The speaker fell silent: the device closes if it stays so.
        if (audio_ != 0 && quietSinceNs_ == kForever) quietSinceNs_ = NowNs();
        return;
    }
    sdl::KeyResult r = keys_.Translate(e);
    if (finishing_) {
        if (!r.keys.empty() || r.brk) pressed_ = true;
    } else {
        for (const Keystroke& k : r.keys) PushKey(k);
        if (r.brk) NoteBreak();
    }
    if (r.action == KeyAction::ToggleFullscreen) {
        const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (r.action == KeyAction::Screenshot) {
        Screenshot();
    }
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                surfaceW_ = -1;
                Show({});
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                SDL_UpdateWindowSurface(window_);
                break;
            default:
                break;
        }
    }
}

void WindowFrontend::Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) Handle(e);
}

void WindowFrontend::Poll() {
    Drain();
    CloseAudioWhenQuiet();
    if (UpdateBlink()) Present();
}

void WindowFrontend::WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) {
    const auto waitForEvents = [&](int ms) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, ms) != 0) {
            Handle(e);
            Drain();
        }
    };
    Drain();
    for (;;) {
        CloseAudioWhenQuiet();
        if (UpdateBlink()) Present();
        if (wakeOnKey && KeyOrBreakWaiting()) return;
        const std::uint64_t now = NowNs();
        if (now >= deadlineNs) return;
        // The blink (in text mode only) and closing the quiet audio device
        // are the only reasons to wake by itself. Neither needs the
        // caller's precision: waking a millisecond late for them, once,
        // costs less than waking early and then sleeping out the rest. Close
        // to the caller's deadline they wait for it.
        std::uint64_t own = kForever;
        if (mode_ == DisplayMode::Text) own = (blinkTick_ + 1) * kBlinkTickNs;
        if (quietSinceNs_ != kForever) own = std::min(own, quietSinceNs_ + kAudioKeepNs);
        if (own < deadlineNs && deadlineNs - own > 2 * kMs) {
            waitForEvents(own <= now ? 0 : static_cast<int>((own - now) / kMs + 1));
        } else if (deadlineNs == kForever || deadlineNs - now >= 2 * kMs) {
            waitForEvents(deadlineNs == kForever ? -1 : static_cast<int>((deadlineNs - now) / kMs - 1));
        } else {
            // The last stretch in a precise sleep: the event wait counts in
            // whole milliseconds.
            std::this_thread::sleep_for(std::chrono::nanoseconds(deadlineNs - now));
        }
    }
}

// --- screenshot -----------------------------------------------------------

void WindowFrontend::Screenshot() {
    const std::string base = sdl::NextShotBase("");
    if (base.empty()) return;
    const Machine& m = M();
    if (mode_ == DisplayMode::Graphics) {
        sdl::WritePalettePng(base + ".png", kGraphWidth, kGraphHeight, m.frame.data(), kPalette);
        return;
    }
    // The text frame as it is shown now, cursor and blink included.
    std::vector<std::uint8_t> idx(static_cast<std::size_t>(sdl::kTextWidth) * sdl::kTextHeight);
    std::uint8_t identity[16];
    for (int i = 0; i < 16; ++i) identity[i] = static_cast<std::uint8_t>(i);
    const sdl::TextView view = ShownText();
    sdl::RenderText(view, identity, idx.data(), sdl::kTextWidth,
                    Rect{0, 0, sdl::kTextWidth, sdl::kTextHeight});
    sdl::WritePalettePng(base + ".png", sdl::kTextWidth, sdl::kTextHeight, idx.data(), kPalette);
    sdl::WriteFileBytes(base + ".txt", sdl::ScreenUtf8(m.cells.data()));
}

// --- speaker --------------------------------------------------------------

bool WindowFrontend::OpenAudio() {
    // No audio device means silence, never a failure.
    if (audio_ != 0) return true;
    if (audioFailed_) return false;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audioFailed_ = true;
        return false;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioSamples;
    want.callback = &WindowFrontend::AudioCallback;
    want.userdata = this;
    speaker_.reset();
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        audioFailed_ = true;
        return false;
    }
    // The device starts paused: the callback sees the speaker only once it
    // is made.
    speaker_ = std::make_unique<sdl::Speaker>(have.freq);
    idleSent_.store(false);
    audio_ = dev;
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void WindowFrontend::CloseAudioWhenQuiet() {
    if (audio_ == 0 || quietSinceNs_ == kForever || NowNs() < quietSinceNs_ + kAudioKeepNs) return;
    SDL_LockAudioDevice(audio_);
    const bool quiet = speaker_->Idle();
    SDL_UnlockAudioDevice(audio_);
    quietSinceNs_ = kForever;
    if (!quiet) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

void WindowFrontend::Wake() {
    quietSinceNs_ = kForever;
    OpenAudio();
}

void WindowFrontend::SpeakerChanged() {
    const Machine& m = M();
    const std::uint16_t d = m.toneOn ? m.toneDivisor : 0;
    if (d != 0) Wake();
    if (audio_ == 0) return;
    SDL_LockAudioDevice(audio_);
    speaker_->Change(NowNs(), d);
    // Under the lock, so that the callback's report of the silence before
    // this change cannot stand for the silence after it.
    idleSent_.store(false);
    SDL_UnlockAudioDevice(audio_);
}

void WindowFrontend::Beep(std::uint32_t hz, int ms) {
    Wake();
    if (audio_ == 0) return;
    SDL_LockAudioDevice(audio_);
    speaker_->Beep(NowNs(), hz, ms);
    idleSent_.store(false);
    SDL_UnlockAudioDevice(audio_);
}

// SDL holds the device's lock while it runs this.
void WindowFrontend::AudioCallback(void* self, Uint8* stream, int len) {
    auto* fe = static_cast<WindowFrontend*>(self);
    fe->speaker_->Fill(reinterpret_cast<std::int16_t*>(stream), len / 2, fe->NowNs());
    if (fe->speaker_->Idle() && !fe->idleSent_.exchange(true)) {
        SDL_Event e{};
        e.type = fe->idleEvent_;
        SDL_PushEvent(&e);
    }
}

// --- the end --------------------------------------------------------------

void WindowFrontend::Finish(EndKind kind, int code, const std::string& report) {
    (void)code;
    Present();
    if (kind == EndKind::Error) {
        // Keep the last frame up, the report in the title, until a key or
        // the window's close.
        SDL_SetWindowTitle(window_, Trimmed(report).c_str());
        if (audio_ != 0) {
            SDL_LockAudioDevice(audio_);
            speaker_->Hush();
            SDL_UnlockAudioDevice(audio_);
        }
        finishing_ = true;
        pressed_ = false;
        while (!pressed_) {
            SDL_Event e;
            if (SDL_WaitEvent(&e) == 0) break;
            Handle(e);
        }
    }
    // The window is hidden, not destroyed: the process ends next and the X
    // server removes it with the connection. Destroyed now, a key's release
    // that the input method forwards to it afterwards would be an X error,
    // and Xlib's handler would end the process with code 1.
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SDL_HideWindow(window_);
    finished_ = true;
}

}  // namespace

std::unique_ptr<Frontend> OpenWindowFrontend(std::string& why) {
    auto fe = std::make_unique<WindowFrontend>();
    if (!fe->Open(why)) return nullptr;
    return fe;
}

}  // namespace kx
