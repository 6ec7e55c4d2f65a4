// Turns SDL's keyboard and window events into the keystrokes the PC's BIOS
// gave, as a pure function of the events (no window needed).
#pragma once

#include <SDL2/SDL_events.h>

#include <vector>

#include "platform/machine.h"

namespace kx::sdl {

// What the front end does itself rather than hand to the program.
enum class KeyAction { None, ToggleFullscreen, Screenshot };

struct KeyResult {
    std::vector<Keystroke> keys;
    bool brk = false;  // Ctrl+Break, Ctrl+ScrollLock, window closed, quit
    KeyAction action = KeyAction::None;
};

// Pairing rule: SDL sends a key's KEYDOWN and then, for a key with a
// character, a TEXTINPUT. A TEXTINPUT is swallowed only when it is the very
// next event after a KEYDOWN that was already translated here (Ctrl+letter,
// keypad digit, ...); every other TEXTINPUT gives its characters. Every event
// must pass through Translate, so that the pairing sees them in order.
class KeyTranslator {
   public:
    KeyResult Translate(const SDL_Event& e);

    // Windows delivers Ctrl+Break as the virtual key VK_CANCEL, with a scan
    // code that SDL reads as some other key's (NumLock's, under Wine), or as
    // none: the front end queues an event of the type `type` in its place,
    // which is the break, and drops SDL's KEYDOWN of it. 0: none.
    void SetBreakEvent(Uint32 type) { breakEvent_ = type; }

   private:
    bool swallowText_ = false;
    Uint32 breakEvent_ = 0;
};

}  // namespace kx::sdl
