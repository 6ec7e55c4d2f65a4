#include "platform/sdl/keys.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace kx::sdl {
namespace {

struct ScanRow {
    SDL_Scancode sc;
    std::uint8_t scan;
};

// The keys of the main block whose BIOS scan code Alt combinations give.
constexpr ScanRow kMainBlock[] = {
    {SDL_SCANCODE_ESCAPE, 1},       {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_Q, 16},           {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},           {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},           {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},           {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},           {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_A, 30},           {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},           {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},           {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},           {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},           {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},  {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_BACKSLASH, 43},   {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},           {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},           {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},           {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},       {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
};

std::optional<std::uint8_t> MainBlockScan(SDL_Scancode sc) {
    for (const auto& r : kMainBlock)
        if (r.sc == sc) return r.scan;
    return std::nullopt;
}

// The Latin letter a key stands for: by its keycode on Latin layouts (so an
// AZERTY A is A), by its position where the layout's letters are not Latin.
std::optional<char> Letter(const SDL_Keysym& k) {
    if (k.sym >= SDLK_a && k.sym <= SDLK_z) return static_cast<char>('a' + (k.sym - SDLK_a));
    const bool latinKeycode = k.sym < 0x80;  // punctuation, digits: not a letter key
    if (!latinKeycode && k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A));
    return std::nullopt;
}

std::uint8_t LetterScan(char letter) {
    auto sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'a'));
    return *MainBlockScan(sc);
}

Keystroke Char(std::uint8_t ch, std::uint8_t scan = 0) {
    return {ch, scan};
}
Keystroke Scan(std::uint8_t scan) {
    return {0, scan};
}

// Navigation keys: plain, Ctrl, Alt codes (0: none).
struct NavRow {
    SDL_Keycode sym;
    std::uint8_t plain, ctrl, alt;
};
constexpr NavRow kNav[] = {
    {SDLK_HOME, 71, 119, 151},   {SDLK_UP, 72, 141, 152},       {SDLK_PAGEUP, 73, 132, 153},
    {SDLK_LEFT, 75, 115, 155},   {SDLK_RIGHT, 77, 116, 157},    {SDLK_END, 79, 117, 159},
    {SDLK_DOWN, 80, 145, 160},   {SDLK_PAGEDOWN, 81, 118, 161}, {SDLK_INSERT, 82, 146, 162},
    {SDLK_DELETE, 83, 147, 163},
};

// The keypad: its digit (or '.') and the navigation key it is without NumLock.
struct PadRow {
    SDL_Keycode sym;
    char digit;
    SDL_Keycode nav;  // 0: keypad 5, which gives nothing without NumLock
};
constexpr PadRow kPad[] = {
    {SDLK_KP_7, '7', SDLK_HOME},
    {SDLK_KP_8, '8', SDLK_UP},
    {SDLK_KP_9, '9', SDLK_PAGEUP},
    {SDLK_KP_4, '4', SDLK_LEFT},
    {SDLK_KP_5, '5', 0},
    {SDLK_KP_6, '6', SDLK_RIGHT},
    {SDLK_KP_1, '1', SDLK_END},
    {SDLK_KP_2, '2', SDLK_DOWN},
    {SDLK_KP_3, '3', SDLK_PAGEDOWN},
    {SDLK_KP_0, '0', SDLK_INSERT},
    {SDLK_KP_PERIOD, '.', SDLK_DELETE},
};

std::optional<Keystroke> Nav(SDL_Keycode sym, bool ctrl, bool alt) {
    for (const auto& r : kNav) {
        if (r.sym != sym) continue;
        if (alt) return Scan(r.alt);
        if (ctrl) return Scan(r.ctrl);
        return Scan(r.plain);
    }
    return std::nullopt;
}

// Function keys F1-F12: plain, Shift, Ctrl, Alt.
std::optional<Keystroke> FunctionKey(SDL_Keycode sym, bool shift, bool ctrl, bool alt) {
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        const auto n = static_cast<std::uint8_t>(sym - SDLK_F1);
        if (alt) return Scan(104 + n);
        if (ctrl) return Scan(94 + n);
        if (shift) return Scan(84 + n);
        return Scan(59 + n);
    }
    if (sym == SDLK_F11 || sym == SDLK_F12) {
        const auto n = static_cast<std::uint8_t>(sym == SDLK_F12 ? 1 : 0);
        if (alt) return Scan(139 + n);
        if (ctrl) return Scan(137 + n);
        if (shift) return Scan(135 + n);
        return Scan(133 + n);
    }
    return std::nullopt;
}

// Alt with the digit row: 120-131 for 1-9, 0, -, =.
std::optional<Keystroke> AltDigitRow(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return Scan(120 + (sc - SDL_SCANCODE_1));
    if (sc == SDL_SCANCODE_MINUS) return Scan(130);
    if (sc == SDL_SCANCODE_EQUALS) return Scan(131);
    return std::nullopt;
}

// Ctrl with the keys that give the other control characters on a US board.
std::optional<Keystroke> CtrlPunctuation(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LEFTBRACKET:
            return Char(27, 26);
        case SDLK_BACKSLASH:
            return Char(28, 43);
        case SDLK_RIGHTBRACKET:
            return Char(29, 27);
        case SDLK_6:
            return Char(30, 7);
        case SDLK_MINUS:
            return Char(31, 12);
        case SDLK_2:
            return Scan(3);
        default:
            return std::nullopt;
    }
}

struct KeyDown {
    std::vector<Keystroke> keys;
    bool brk = false;
    KeyAction action = KeyAction::None;
    bool translated = false;  // handled here: its text event, if any, is swallowed
};

KeyDown TranslateKeyDown(const SDL_Keysym& k) {
    KeyDown out;
    const auto mod = k.mod;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // Right Alt is AltGr on most layouts: it reaches the program only
    // through the characters it types.
    const bool alt = (mod & KMOD_LALT) != 0;
    const SDL_Keycode sym = k.sym;
    auto give = [&](Keystroke s) {
        out.keys.push_back(s);
        out.translated = true;
    };

    if ((sym == SDLK_PAUSE || sym == SDLK_SCROLLLOCK) && ctrl) {
        out.brk = true;
        out.translated = true;
        return out;
    }
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
        out.action = KeyAction::ToggleFullscreen;
        out.translated = true;
        return out;
    }
    if (sym == SDLK_F11 && !shift && !ctrl && !alt) {
        out.action = KeyAction::ToggleFullscreen;
        out.translated = true;
        return out;
    }
    if (sym == SDLK_F5 && ctrl && !alt) {
        out.action = KeyAction::Screenshot;
        out.translated = true;
        return out;
    }
    if (auto f = FunctionKey(sym, shift, ctrl, alt)) {
        give(*f);
        return out;
    }
    if (auto n = Nav(sym, ctrl, alt)) {
        give(*n);
        return out;
    }
    for (const auto& p : kPad) {
        if (p.sym != sym) continue;
        const bool digits = ((mod & KMOD_NUM) != 0) != shift;
        if (digits && !ctrl && !alt) {
            give(Char(static_cast<std::uint8_t>(p.digit)));
        } else if (p.nav != 0) {
            if (auto n = Nav(p.nav, ctrl, alt)) give(*n);
        } else {
            out.translated = true;  // keypad 5 without NumLock: nothing, and no text
        }
        return out;
    }
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            give(Char(ctrl ? 10 : 13, 28));
            return out;
        case SDLK_BACKSPACE:
            if (alt)
                give(Scan(14));
            else
                give(Char(ctrl ? 127 : 8, 14));
            return out;
        case SDLK_TAB:
            if (alt)
                give(Scan(165));
            else if (ctrl)
                give(Scan(148));
            else if (shift)
                give(Scan(15));
            else
                give(Char(9, 15));
            return out;
        case SDLK_ESCAPE:
            if (alt)
                give(Scan(1));
            else
                give(Char(27, 1));
            return out;
        default:
            break;
    }
    if (alt) {
        if (auto l = Letter(k)) {
            give(Scan(LetterScan(*l)));
            return out;
        }
        if (auto d = AltDigitRow(k.scancode)) {
            give(*d);
            return out;
        }
        if (auto s = MainBlockScan(k.scancode)) {
            give(Scan(*s));
            return out;
        }
        return out;
    }
    if (ctrl) {
        if (auto l = Letter(k)) {
            give(Char(static_cast<std::uint8_t>(*l - 'a' + 1), LetterScan(*l)));
            return out;
        }
        if (auto c = CtrlPunctuation(sym)) {
            give(*c);
            return out;
        }
    }
    // Everything else either types text (handled by its TEXTINPUT) or gives
    // nothing: Shift, Ctrl, Alt, CapsLock and the like alone.
    return out;
}

// Decodes UTF-8 and gives the code page 437 byte of each character that has one.
std::vector<Keystroke> TextKeys(const char* text) {
    std::vector<Keystroke> keys;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t c = 0;
        int more = 0;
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
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (!ok) continue;
        const int b = UnicodeToCp437(c);
        if (b >= 0) keys.push_back(Char(static_cast<std::uint8_t>(b)));
    }
    return keys;
}

}  // namespace

KeyResult KeyTranslator::Translate(const SDL_Event& e) {
    KeyResult r;
    const bool swallow = swallowText_;
    swallowText_ = false;
    switch (e.type) {
        case SDL_KEYDOWN: {
            KeyDown d = TranslateKeyDown(e.key.keysym);
            r.keys = std::move(d.keys);
            r.brk = d.brk;
            r.action = d.action;
            swallowText_ = d.translated;
            break;
        }
        case SDL_TEXTINPUT:
            if (!swallow) r.keys = TextKeys(e.text.text);
            break;
        case SDL_QUIT:
            r.brk = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) r.brk = true;
            break;
        default:
            break;
    }
    return r;
}

}  // namespace kx::sdl
