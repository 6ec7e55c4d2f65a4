// The keystrokes the PC's BIOS gave for a key press, whichever front end
// reports the press (the window's SDL events, the page's DOM events). Pure.
// Internal to platform/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace kx {

// The keys that are more than the character they type, by what they are.
enum class PcKey : std::uint8_t {
    Other,  // a key of the main block, or one that gives nothing by itself
    Escape,
    Backspace,
    Tab,
    Enter,
    PadEnter,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PageUp,
    Left,
    Right,
    End,
    Down,
    PageDown,
    Insert,
    Delete,
    Pad0,
    Pad1,
    Pad2,
    Pad3,
    Pad4,
    Pad5,
    Pad6,
    Pad7,
    Pad8,
    Pad9,
    PadPeriod,
    Pause,
    ScrollLock,
};

struct KeyPress {
    PcKey key = PcKey::Other;
    // The BIOS scan code of the key's place in the main block (Esc 1, the
    // digit row 2-13, Q 16 ... / 53), 0 for a key outside it.
    std::uint8_t place = 0;
    // The Latin letter 'a'-'z' the key stands for, 0 when none.
    char letter = 0;
    // The ASCII character the layout puts on the key unshifted, 0 when none.
    char symbol = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;  // the left Alt: AltGr reaches the program only as text
    bool numLock = false;
};

struct PressKeys {
    std::vector<Keystroke> keys;
    bool brk = false;  // Ctrl+Pause, Ctrl+ScrollLock
    // The press was handled here; the character it types, if any, gives no
    // keys of its own.
    bool taken = false;
};

PressKeys TranslatePress(const KeyPress& press);

// The scan code of a letter's place on a US board: a 30, q 16 ...
std::uint8_t LetterScan(char letter);

// The code page 437 byte of each character of UTF-8 text that has one.
std::vector<Keystroke> TextKeystrokes(const char* utf8);

}  // namespace kx
