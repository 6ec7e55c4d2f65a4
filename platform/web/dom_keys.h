// Turns the page's keyboard events (KeyboardEvent.code and .key with the
// modifiers) into the keystrokes the PC's BIOS gave. Pure: the web front end
// uses it, and it is tested without a browser.
#pragma once

#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace kx::web {

// The modifiers of a key event, as the page packs them.
enum DomModifier : unsigned {
    kDomShift = 1,
    kDomCtrl = 2,     // Ctrl, not as part of AltGr
    kDomLeftAlt = 4,  // the left Alt is held; AltGr is not Alt
};

struct DomKeys {
    std::vector<Keystroke> keys;
    bool brk = false;  // Ctrl+Pause, Ctrl+ScrollLock
};

// One keydown (auto-repeats included). A dead key gives nothing; the
// character it composes comes with the next keydown's key.
DomKeys TranslateDomKey(std::string_view code, std::string_view key, unsigned modifiers);

// Text put in at once (pasted, or inserted by an on-screen keyboard, an IME
// or dictation), typed as keys: each character's code page 437 byte, up to
// the first line break, so that a paste never answers the next question.
struct TypedText {
    std::vector<Keystroke> keys;
    int leftOut = 0;    // characters before the break with no key of their own
    bool cut = false;   // a line break ended it
};
TypedText TranslateText(std::string_view utf8);

}  // namespace kx::web
