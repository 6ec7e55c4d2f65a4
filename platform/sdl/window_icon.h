// The window's icon: the program's own, carried in it as PNG bytes.
#pragma once

#include <SDL2/SDL_surface.h>

namespace kx::sdl {

// The icon as a new surface for SDL_SetWindowIcon, or nullptr when its
// bytes cannot be read (then the window keeps the desktop's own).
SDL_Surface* WindowIcon();

}  // namespace kx::sdl
