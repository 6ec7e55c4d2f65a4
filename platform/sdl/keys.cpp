/*
 * Turns SDL key, text and window events into keystrokes, a break flag or an action for the front
 * end. A key press is gathered into a KeyPress, checked against the window's own shortcuts and
 * then handed to TranslatePress; ordinary characters come from the text event that follows. The
 * one thing remembered from event to event is whether the next text event repeats a key already
 * translated.
 */
#include "platform/sdl/keys.h"

#include <cstdint>

#include "platform/pc_keys.h"

namespace kx::sdl {
namespace {

// Keyed by physical position, so the row found for a key does not change with the keyboard layout.
struct ScanRow {
    SDL_Scancode sc;
    std::uint8_t scan;
};

// The main block's places by their BIOS scan codes.
constexpr ScanRow kMainBlock[] = {
    {SDL_SCANCODE_ESCAPE, 1},       {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},            {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},            {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},            {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},            {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},           {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},      {SDL_SCANCODE_BACKSPACE, 14},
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

// Returns 0 for a key outside the table, such as F1 or Tab; no row uses 0 as its scan code, so the
// two cannot be confused.
std::uint8_t Place(SDL_Scancode sc) {
    for (const auto& r : kMainBlock)
        if (r.sc == sc) return r.scan;
    return 0;
}

// Keyed by keycode, the meaning the layout gives a key, unlike ScanRow. The keypad's Enter and
// digits have keycodes of their own and so stay distinct from the main block's.
struct KeyRow {
    SDL_Keycode sym;
    PcKey key;
};
constexpr KeyRow kKeys[] = {
    {SDLK_ESCAPE, PcKey::Escape},   {SDLK_BACKSPACE, PcKey::Backspace}, {SDLK_TAB, PcKey::Tab},
    {SDLK_RETURN, PcKey::Enter},    {SDLK_KP_ENTER, PcKey::PadEnter},   {SDLK_F1, PcKey::F1},
    {SDLK_F2, PcKey::F2},           {SDLK_F3, PcKey::F3},               {SDLK_F4, PcKey::F4},
    {SDLK_F5, PcKey::F5},           {SDLK_F6, PcKey::F6},               {SDLK_F7, PcKey::F7},
    {SDLK_F8, PcKey::F8},           {SDLK_F9, PcKey::F9},               {SDLK_F10, PcKey::F10},
    {SDLK_F11, PcKey::F11},         {SDLK_F12, PcKey::F12},             {SDLK_HOME, PcKey::Home},
    {SDLK_UP, PcKey::Up},           {SDLK_PAGEUP, PcKey::PageUp},       {SDLK_LEFT, PcKey::Left},
    {SDLK_RIGHT, PcKey::Right},     {SDLK_END, PcKey::End},             {SDLK_DOWN, PcKey::Down},
    {SDLK_PAGEDOWN, PcKey::PageDown}, {SDLK_INSERT, PcKey::Insert},     {SDLK_DELETE, PcKey::Delete},
    {SDLK_KP_0, PcKey::Pad0},       {SDLK_KP_1, PcKey::Pad1},           {SDLK_KP_2, PcKey::Pad2},
    {SDLK_KP_3, PcKey::Pad3},       {SDLK_KP_4, PcKey::Pad4},           {SDLK_KP_5, PcKey::Pad5},
    {SDLK_KP_6, PcKey::Pad6},       {SDLK_KP_7, PcKey::Pad7},           {SDLK_KP_8, PcKey::Pad8},
    {SDLK_KP_9, PcKey::Pad9},       {SDLK_KP_PERIOD, PcKey::PadPeriod}, {SDLK_PAUSE, PcKey::Pause},
    {SDLK_SCROLLLOCK, PcKey::ScrollLock},
};

// Letters and main-block digits have no row and give Other; the press is then told apart by its
// place, letter and symbol.
PcKey KeyOf(SDL_Keycode sym) {
    for (const auto& r : kKeys)
        if (r.sym == sym) return r.key;
    return PcKey::Other;
}

// The Latin letter a key stands for: by its keycode on Latin layouts (so an
// AZERTY A is A), by its position where the layout's letters are not Latin.
char Letter(const SDL_Keysym& k) {
    // The result is lower case even with Shift held, because SDL keycodes name the unshifted key;
    // Shift travels separately in the KeyPress.
    if (k.sym >= SDLK_a && k.sym <= SDLK_z) return static_cast<char>('a' + (k.sym - SDLK_a));
    // On a Russian layout the key in the A position has keycode 0x444, so its position decides and
    // gives 'a'. On AZERTY the key in the M position is a comma, below 0x80, and must not be taken
    // for an m.
    const bool latinKeycode = k.sym < 0x80;  // punctuation, digits: not a letter key
    if (!latinKeycode && k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A));
    return 0;
}

// What one key press yields, before KeyTranslator turns `translated` into its swallow flag for the
// next event.
struct KeyDown {
    std::vector<Keystroke> keys;
    bool brk = false;
    KeyAction action = KeyAction::None;
    bool translated = false;  // handled here: its text event, if any, is swallowed
};

KeyDown TranslateKeyDown(const SDL_Keysym& k) {
    KeyDown out;
    const auto mod = k.mod;
    KeyPress p;
    p.key = KeyOf(k.sym);
    p.place = Place(k.scancode);
    p.letter = Letter(k);
    // Keycodes outside ASCII do not fit a char and give 0, meaning no symbol; this covers function
    // keys and letters of other scripts.
    p.symbol = k.sym > 0 && k.sym < 0x80 ? static_cast<char>(k.sym) : 0;
    // The Shift and Ctrl masks join the left and right keys, so either side counts.
    p.shift = (mod & KMOD_SHIFT) != 0;
    p.ctrl = (mod & KMOD_CTRL) != 0;
    // Right Alt is AltGr on most layouts: it reaches the program only
    // through the characters it types.
    p.alt = (mod & KMOD_LALT) != 0;
    p.numLock = (mod & KMOD_NUM) != 0;

    // The window's own keys come before the program's.
    const bool pauseBreak = (p.key == PcKey::Pause || p.key == PcKey::ScrollLock) && p.ctrl;
    if (!pauseBreak) {
        // The shortcuts differ in how strict they are. Left Alt+Enter toggles whatever else is
        // held, F11 must be bare, so Shift+F11 still goes on to TranslatePress, and Ctrl+F5
        // ignores Shift.
        if ((p.key == PcKey::Enter || p.key == PcKey::PadEnter) && p.alt) out.action = KeyAction::ToggleFullscreen;
        if (p.key == PcKey::F11 && !p.shift && !p.ctrl && !p.alt) out.action = KeyAction::ToggleFullscreen;
        if (p.key == PcKey::F5 && p.ctrl && !p.alt) out.action = KeyAction::Screenshot;
        // None of them types a character, so no text event is theirs to
        // swallow: the next one belongs to the next key.
        if (out.action != KeyAction::None) return out;
    }
    PressKeys r = TranslatePress(p);
    out.keys = std::move(r.keys);
    out.brk = r.brk;
    // When the press was not taken, the text event that follows is left to supply its characters.
    out.translated = r.taken;
    return out;
}

}  // namespace

KeyResult KeyTranslator::Translate(const SDL_Event& e) {
    KeyResult r;
    // Read and cleared before anything else, so the flag lasts for exactly one event. If a
    // translated press is followed by a key release, say, the flag is gone and a later text event
    // keeps its characters.
    const bool swallow = swallowText_;
    swallowText_ = false;
    // The type is set at run time, so it cannot be a case label below. The test for 0 keeps the
    // unset state from matching an event.
    if (breakEvent_ != 0 && e.type == breakEvent_) {
        r.brk = true;
        return r;
    }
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
            // The text is a UTF-8 string that may hold several characters, so one event can give
            // several keystrokes.
            if (!swallow) r.keys = TextKeystrokes(e.text.text);
            break;
        case SDL_QUIT:
            r.brk = true;
            break;
        case SDL_WINDOWEVENT:
            // Closing the last window normally makes SDL send SDL_QUIT as well, so one close can
            // report the break twice.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) r.brk = true;
            break;
        default:
            break;
    }
    return r;
}

}  // namespace kx::sdl
