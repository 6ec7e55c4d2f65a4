// The reference window: opens the window kxapp opens, in the same way, and
// presents one black frame through its window surface, then waits to be
// closed or terminated. Anything kxapp costs beyond this is its own.
#include <SDL2/SDL.h>

#include <algorithm>

int main(int /*argc*/, char** /*argv*/) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) usable = {0, 0, dm.w, dm.h};
    }
    const int k = std::max(1, std::min((usable.w - 32) / 640, (usable.h - 64) / 480));
    SDL_Window* w = SDL_CreateWindow("kxapp", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * k,
                                     480 * k, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w == nullptr) return 1;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (s == nullptr) return 1;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w);
    SDL_Event e;
    while (SDL_WaitEvent(&e) != 0)
        if (e.type == SDL_QUIT) break;
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
