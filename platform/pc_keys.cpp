/*
 * Turns a key press, or a run of UTF-8 text, into BIOS keystrokes, keeping no state between calls.
 * TranslatePress tries its cases in a fixed order: break, function keys, navigation keys, keypad,
 * the editing keys, then Alt and Ctrl with the main block. The first case that answers ends the
 * search, so one press gives at most one keystroke. A press left with taken false has given
 * nothing here; what it types can come through TextKeystrokes instead.
 */
#include "platform/pc_keys.h"

#include <optional>

#include "platform/cp437.h"

namespace kx {
namespace {

Keystroke Char(std::uint8_t ch, std::uint8_t scan = 0) {
    return {ch, scan};
}
// Character 0 marks a key without a character: TakeKey returns the 0 first and this scan code at
// its next call.
Keystroke Scan(std::uint8_t scan) {
    return {0, scan};
}

// Navigation keys: plain, Ctrl, Alt codes.
struct NavRow {
    PcKey key;
    std::uint8_t plain, ctrl, alt;
};
constexpr NavRow kNav[] = {
    {PcKey::Home, 71, 119, 151},   {PcKey::Up, 72, 141, 152},       {PcKey::PageUp, 73, 132, 153},
    {PcKey::Left, 75, 115, 155},   {PcKey::Right, 77, 116, 157},    {PcKey::End, 79, 117, 159},
    {PcKey::Down, 80, 145, 160},   {PcKey::PageDown, 81, 118, 161}, {PcKey::Insert, 82, 146, 162},
    {PcKey::Delete, 83, 147, 163},
};

// The keypad: its digit (or '.') and the navigation key it is without NumLock.
struct PadRow {
    PcKey key;
    char digit;
    PcKey nav;  // Other: keypad 5, which gives nothing without NumLock
};
constexpr PadRow kPad[] = {
    {PcKey::Pad7, '7', PcKey::Home},   {PcKey::Pad8, '8', PcKey::Up},         {PcKey::Pad9, '9', PcKey::PageUp},
    {PcKey::Pad4, '4', PcKey::Left},   {PcKey::Pad5, '5', PcKey::Other},      {PcKey::Pad6, '6', PcKey::Right},
    {PcKey::Pad1, '1', PcKey::End},    {PcKey::Pad2, '2', PcKey::Down},       {PcKey::Pad3, '3', PcKey::PageDown},
    {PcKey::Pad0, '0', PcKey::Insert}, {PcKey::PadPeriod, '.', PcKey::Delete},
};

// The letters' places on a US board, a to z.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt wins over Ctrl: Ctrl+Left gives 115, Ctrl+Alt+Left 155. Shift is not passed in, so a shifted
// arrow gives its plain code.
std::optional<Keystroke> Nav(PcKey key, bool ctrl, bool alt) {
    for (const auto& r : kNav) {
        if (r.key != key) continue;
        if (alt) return Scan(r.alt);
        if (ctrl) return Scan(r.ctrl);
        return Scan(r.plain);
    }
    return std::nullopt;
}

// Function keys F1-F12: plain, Shift, Ctrl, Alt.
std::optional<Keystroke> FunctionKey(PcKey key, bool shift, bool ctrl, bool alt) {
    if (key >= PcKey::F1 && key <= PcKey::F10) {
        // Counts from F1, so F1 to F10 must stay consecutive in PcKey. Shift+F3 has n = 2 and
        // gives 84 + 2 = 86.
        const auto n = static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(PcKey::F1));
        if (alt) return Scan(104 + n);
        if (ctrl) return Scan(94 + n);
        if (shift) return Scan(84 + n);
        return Scan(59 + n);
    }
    // These two do not continue the runs above (F10 is 68, F11 is 133), so they have bases of
    // their own.
    if (key == PcKey::F11 || key == PcKey::F12) {
        const auto n = static_cast<std::uint8_t>(key == PcKey::F12 ? 1 : 0);
        if (alt) return Scan(139 + n);
        if (ctrl) return Scan(137 + n);
        if (shift) return Scan(135 + n);
        return Scan(133 + n);
    }
    return std::nullopt;
}

// Alt with the digit row (places 2-13): 120-131 for 1-9, 0, -, =.
std::optional<Keystroke> AltDigitRow(std::uint8_t place) {
    if (place >= 2 && place <= 13) return Scan(static_cast<std::uint8_t>(place + 118));
    return std::nullopt;
}

// Ctrl with the keys that give the other control characters on a US board.
std::optional<Keystroke> CtrlPunctuation(char symbol) {
    switch (symbol) {
        case '[':
            return Char(27, 26);
        case '\\':
            return Char(28, 43);
        case ']':
            return Char(29, 27);
        case '6':
            return Char(30, 7);
        case '-':
            return Char(31, 12);
        // Its control character is 0, which already means "no character", so only the scan code
        // can tell this key.
        case '2':
            return Scan(3);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::uint8_t LetterScan(char letter) {
    // The letter must be 'a' to 'z', as the index is not checked; callers rule out 0 first.
    return kLetterScan[letter - 'a'];
}

PressKeys TranslatePress(const KeyPress& p) {
    PressKeys out;
    auto give = [&](Keystroke s) {
        out.keys.push_back(s);
        out.taken = true;
    };
    // Tested before everything else, and it queues no keystroke: the break travels in its own
    // flag.
    if ((p.key == PcKey::Pause || p.key == PcKey::ScrollLock) && p.ctrl) {
        out.brk = true;
        out.taken = true;
        return out;
    }
    if (auto f = FunctionKey(p.key, p.shift, p.ctrl, p.alt)) {
        give(*f);
        return out;
    }
    if (auto n = Nav(p.key, p.ctrl, p.alt)) {
        give(*n);
        return out;
    }
    for (const auto& pad : kPad) {
        if (pad.key != p.key) continue;
        // Shift reverses NumLock: with both on, Pad7 acts as Home and gives 71; with Shift alone
        // it types '7'.
        const bool digits = p.numLock != p.shift;
        if (digits && !p.ctrl && !p.alt) {
            give(Char(static_cast<std::uint8_t>(pad.digit)));
        } else if (pad.nav != PcKey::Other) {
            // Also reached with NumLock on when Ctrl or Alt is held: Ctrl+Pad7 gives 119 either
            // way.
            if (auto n = Nav(pad.nav, p.ctrl, p.alt)) give(*n);
        } else {
            out.taken = true;  // keypad 5 without NumLock: nothing, and no text
        }
        return out;
    }
    switch (p.key) {
        case PcKey::Enter:
        case PcKey::PadEnter:
            give(Char(p.ctrl ? 10 : 13, 28));
            return out;
        case PcKey::Backspace:
            if (p.alt)
                give(Scan(14));
            else
                give(Char(p.ctrl ? 127 : 8, 14));
            return out;
        case PcKey::Tab:
            if (p.alt)
                give(Scan(165));
            else if (p.ctrl)
                give(Scan(148));
            else if (p.shift)
                give(Scan(15));
            else
                give(Char(9, 15));
            return out;
        case PcKey::Escape:
            if (p.alt)
                give(Scan(1));
            else
                give(Char(27, 1));
            return out;
        default:
            break;
    }
    // Comes before Ctrl and always returns, so Ctrl+Alt with a main-block key counts as Alt.
    if (p.alt) {
        if (p.letter != 0) {
            give(Scan(LetterScan(p.letter)));
            return out;
        }
        if (auto d = AltDigitRow(p.place)) {
            give(*d);
            return out;
        }
        // Other main-block keys give their place unchanged as the scan code; place 0 gives nothing
        // and leaves taken false.
        if (p.place != 0) give(Scan(p.place));
        return out;
    }
    if (p.ctrl) {
        if (p.letter != 0) {
            // Ctrl+C: 'c' - 'a' + 1 = 3, with scan code 46.
            give(Char(static_cast<std::uint8_t>(p.letter - 'a' + 1), LetterScan(p.letter)));
            return out;
        }
        if (auto c = CtrlPunctuation(p.symbol)) {
            give(*c);
            return out;
        }
    }
    // Everything else either types text or gives nothing: Shift, Ctrl, Alt,
    // CapsLock and the like alone.
    return out;
}

std::vector<Keystroke> TextKeystrokes(const char* text) {
    std::vector<Keystroke> keys;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t c = 0;
        int more = 0;
        // The lead byte tells how many continuation bytes follow and holds the top bits. For C3
        // A9, c starts as 3 and becomes 3 * 64 + 41 = 233, U+00E9.
        if (*p < 0x80) {
            c = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            more = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < more; ++i, ++p) {
            // The byte that breaks the sequence is not consumed, so it is read next as a lead
            // byte. The closing zero fails this test too, which keeps a cut-off sequence from
            // running past the end.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (!ok) continue;
        // A negative answer means the code page has no such character, and it is dropped.
        const int b = UnicodeToCp437(c);
        if (b >= 0) keys.push_back(Char(static_cast<std::uint8_t>(b)));
    }
    return keys;
}

}  // namespace kx
