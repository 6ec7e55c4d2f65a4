// The reference window: opens the window kxapp opens, in the same way, and
// presents one black frame through its window surface, then waits to be
// closed or terminated. Anything kxapp costs beyond this is its own.
//
// With "blink" it also blinks one text cell (an 80 x 25 screen's cell, at
// the window's scale) at the VGA cursor's rate, waking for nothing else:
// the least a blinking cursor costs through SDL's window surface. With
// "tick" it opens no window and only wakes at that rate: what the wake-ups
// alone cost on this machine.
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The VGA toggled its cursor every 8 frames at 70 Hz.
constexpr std::uint64_t kBlinkTickMs = 8000 / 70;

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "tick") == 0) {
        for (;;) {
            timespec ts{0, static_cast<long>(kBlinkTickMs * 1'000'000)};
            nanosleep(&ts, nullptr);
        }
    }
    const bool blink = argc > 1 && std::strcmp(argv[1], "blink") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) usable = {0, 0, dm.w, dm.h};
    }
    const int k = std::max(1, std::min((usable.w - 32) / 640, (usable.h - 64) / 480));
    // Named apart when it blinks beside a kxapp window that is looked for by name.
    SDL_Window* w = SDL_CreateWindow(blink ? "kxbench blink" : "kxapp", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * k,
                                     480 * k, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w == nullptr) return 1;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (s == nullptr) return 1;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w);
    bool on = false;
    std::uint64_t tick = SDL_GetTicks64() / kBlinkTickMs;
    for (;;) {
        SDL_Event e;
        // Waking just after the tick, so that one wake-up is enough.
        const std::uint64_t next = (tick + 1) * kBlinkTickMs + 1, now = SDL_GetTicks64();
        const int timeout = !blink ? -1 : next > now ? static_cast<int>(next - now) : 0;
        if (SDL_WaitEventTimeout(&e, timeout) != 0) {
            if (e.type == SDL_QUIT) break;
            continue;
        }
        if (!blink || SDL_GetTicks64() / kBlinkTickMs == tick) continue;
        tick = SDL_GetTicks64() / kBlinkTickMs;
        s = SDL_GetWindowSurface(w);
        if (s == nullptr) return 1;
        SDL_Rect cell{s->w / 2, s->h / 2, std::max(1, s->w / 80), std::max(1, s->h * 3 / 4 / 25)};
        on = !on;
        SDL_FillRect(s, &cell, on ? SDL_MapRGB(s->format, 0xAA, 0xAA, 0xAA) : SDL_MapRGB(s->format, 0, 0, 0));
        SDL_UpdateWindowSurfaceRects(w, &cell, 1);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
