/*
 * Feeds hand-made SDL events through the key translator and checks which BIOS keystrokes, break
 * signals and window actions come out. Small builders make the events and the expected keystrokes,
 * and a table joins them into named sequences. Each sequence runs through a translator of its own
 * in event order, because what a text event yields can depend on the event just before it. A
 * separate test covers the break event, whose type has to be registered with the translator before
 * it counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/keys.h"

namespace {

using kx::Keystroke;
using kx::sdl::KeyAction;

// The scan code names the key's position and the keycode what the layout puts there, so
// Down(SDL_SCANCODE_Q, SDLK_a) is the A key of a French keyboard. The modifier state is whatever
// the caller passes: an earlier Shift press in a sequence does not set it for later events.
SDL_Event Down(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// A release built from the matching press, with no modifiers and no repeat.
SDL_Event Up(SDL_Scancode sc, SDL_Keycode sym) {
    SDL_Event e = Down(sc, sym);
    e.type = SDL_KEYUP;
    return e;
}
// Text as SDL delivers it, in UTF-8, so one character may take several bytes and one event may
// hold several characters.
SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The limit keeps the last byte of the field out of the copy, and strncpy fills the unused
    // part with zeros, so these short texts end properly.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}
// For events without a key. The window code matters only when the type is SDL_WINDOWEVENT; for the
// others it stays 0.
SDL_Event Type(Uint32 type, Uint8 windowEvent = 0) {
    SDL_Event e{};
    e.type = type;
    e.window.event = windowEvent;
    return e;
}

// One sequence and everything it should give. The last two members default to no break and no
// action, so rows about plain keys leave them out.
struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Keystroke> want;
    bool brk = false;
    KeyAction action = KeyAction::None;
};

// A character that came from a text event carries scan code 0, because such an event does not say
// which key made it.
Keystroke C(int ch) {
    return {static_cast<std::uint8_t>(ch), 0};
}
// Keys translated from the press itself know their position, so Enter is 13 with scan code 28.
Keystroke C(int ch, int scan) {
    return {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)};
}
// A key without a character: 0 in the character's place and the meaning in the scan code, such as
// 75 for the left arrow.
Keystroke S(int scan) {
    return {0, static_cast<std::uint8_t>(scan)};
}

// Alt is the left key only. The right one is AltGr on many layouts and must not count as Alt, so
// rows about it write KMOD_RALT out.
constexpr Uint16 kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kShift = KMOD_LSHIFT, kNum = KMOD_NUM;
// A Cyrillic layout's keycodes are the letters' Unicode values.
constexpr SDL_Keycode kEf = 0x0444, kEs = 0x0441;

// A plain letter press gives nothing by itself; its character comes with the text event, so A and
// then "a" make one key. A Ctrl letter gives its place in the alphabet, so Z is 26, with the scan
// code of that letter even where the layout puts it elsewhere. Cyrillic keycodes are no Latin
// letters, so there the position decides: the key at A gives 1 and 30. Text goes through code page
// 437, where ü is 129 and é is 130, and a character it lacks, such as the euro sign, gives no key.
const std::vector<Case>& Cases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The order of the rows has no effect on the results. The unlocked keypad row has six
    // presses but only five results, since the middle 5 gives nothing.
    static const std::vector<Case> cases = {
        // US layout
        {"letter", {Down(SDL_SCANCODE_A, SDLK_a), Text("a"), Up(SDL_SCANCODE_A, SDLK_a)}, {C('a')}},
        {"shifted letter",
         {Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift), Down(SDL_SCANCODE_A, SDLK_a, kShift), Text("A")},
         {C('A')}},
        {"enter", {Down(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {C(13, 28)}},
        {"backspace", {Down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {C(8, 14)}},
        {"tab", {Down(SDL_SCANCODE_TAB, SDLK_TAB)}, {C(9, 15)}},
        {"escape", {Down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {C(27, 1)}},
        {"shift tab", {Down(SDL_SCANCODE_TAB, SDLK_TAB, kShift)}, {S(15)}},
        {"modifiers alone give nothing",
         {Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift), Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, kCtrl),
          Down(SDL_SCANCODE_LALT, SDLK_LALT, kAlt), Down(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
          Down(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK)},
         {}},
        {"auto-repeat repeats",
         {Down(SDL_SCANCODE_X, SDLK_x), Text("x"), Down(SDL_SCANCODE_X, SDLK_x, 0, true), Text("x"),
          Down(SDL_SCANCODE_LEFT, SDLK_LEFT), Down(SDL_SCANCODE_LEFT, SDLK_LEFT, 0, true)},
         {C('x'), C('x'), S(75), S(75)}},
        // Ctrl+letters by letter, Ctrl-C an ordinary key
        {"ctrl letters",
         {Down(SDL_SCANCODE_A, SDLK_a, kCtrl), Down(SDL_SCANCODE_C, SDLK_c, kCtrl),
          Down(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | kShift)},
         {C(1, 30), C(3, 46), C(26, 44)}},
        {"ctrl letter on AZERTY goes by the letter", {Down(SDL_SCANCODE_Q, SDLK_a, kCtrl)}, {C(1, 30)}},
        // German
        {"german umlaut and accent",
         {Down(SDL_SCANCODE_LEFTBRACKET, 0xFC), Text("ü"), Text("é")},
         {C(129), C(130)}},
        {"german dead key then e",
         {Down(SDL_SCANCODE_GRAVE, SDLK_CARET), Up(SDL_SCANCODE_GRAVE, SDLK_CARET),
          Down(SDL_SCANCODE_E, SDLK_e), Text("ê")},
         {C(136)}},
        {"german dead key then space",
         {Down(SDL_SCANCODE_GRAVE, SDLK_CARET), Down(SDL_SCANCODE_SPACE, SDLK_SPACE), Text("^")},
         {C('^')}},
        {"german Y and Z swapped", {Down(SDL_SCANCODE_Y, SDLK_z, kCtrl)}, {C(26, 44)}},
        // AltGr is not Alt
        {"altgr q gives at",
         {Down(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), Down(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), Text("@")},
         {C('@')}},
        {"altgr e: euro has no code page 437 form", {Down(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), Text("€")}, {}},
        // Russian
        {"cyrillic text has no code page 437 form", {Down(SDL_SCANCODE_A, kEf), Text("ф")}, {}},
        {"ctrl on cyrillic by position",
         {Down(SDL_SCANCODE_A, kEf, kCtrl), Down(SDL_SCANCODE_C, kEs, kCtrl)},
         {C(1, 30), C(3, 46)}},
        {"alt on cyrillic by position", {Down(SDL_SCANCODE_A, kEf, kAlt)}, {S(30)}},
        // Alt combinations
        {"alt letters",
         {Down(SDL_SCANCODE_Q, SDLK_q, kAlt), Text("q"), Down(SDL_SCANCODE_M, SDLK_m, kAlt | kShift)},
         {S(16), S(50)}},
        {"alt digit row",
         {Down(SDL_SCANCODE_1, SDLK_1, kAlt), Down(SDL_SCANCODE_0, SDLK_0, kAlt),
          Down(SDL_SCANCODE_EQUALS, SDLK_EQUALS, kAlt)},
         {S(120), S(129), S(131)}},
        // Keypad
        {"keypad with numlock gives digits once",
         {Down(SDL_SCANCODE_KP_7, SDLK_KP_7, kNum), Text("7"),
          Down(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNum), Text(".")},
         {C('7'), C('.')}},
        {"keypad without numlock navigates",
         {Down(SDL_SCANCODE_KP_7, SDLK_KP_7), Down(SDL_SCANCODE_KP_8, SDLK_KP_8),
          Down(SDL_SCANCODE_KP_3, SDLK_KP_3), Down(SDL_SCANCODE_KP_0, SDLK_KP_0),
          Down(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), Down(SDL_SCANCODE_KP_5, SDLK_KP_5)},
         {S(71), S(72), S(81), S(82), S(83)}},
        {"shift on keypad with numlock navigates",
         {Down(SDL_SCANCODE_KP_4, SDLK_KP_4, kNum | kShift)},
         {S(75)}},
        {"ctrl keypad without numlock", {Down(SDL_SCANCODE_KP_1, SDLK_KP_1, kCtrl)}, {S(117)}},
        {"keypad enter", {Down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNum)}, {C(13, 28)}},
        // Keys without a character
        {"navigation",
         {Down(SDL_SCANCODE_UP, SDLK_UP), Down(SDL_SCANCODE_DOWN, SDLK_DOWN),
          Down(SDL_SCANCODE_LEFT, SDLK_LEFT), Down(SDL_SCANCODE_RIGHT, SDLK_RIGHT),
          Down(SDL_SCANCODE_HOME, SDLK_HOME), Down(SDL_SCANCODE_END, SDLK_END),
          Down(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), Down(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN),
          Down(SDL_SCANCODE_INSERT, SDLK_INSERT), Down(SDL_SCANCODE_DELETE, SDLK_DELETE)},
         {S(72), S(80), S(75), S(77), S(71), S(79), S(73), S(81), S(82), S(83)}},
        {"ctrl navigation",
         {Down(SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl), Down(SDL_SCANCODE_RIGHT, SDLK_RIGHT, kCtrl),
          Down(SDL_SCANCODE_END, SDLK_END, kCtrl), Down(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kCtrl),
          Down(SDL_SCANCODE_HOME, SDLK_HOME, kCtrl), Down(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kCtrl)},
         {S(115), S(116), S(117), S(118), S(119), S(132)}},
        {"function keys",
         {Down(SDL_SCANCODE_F1, SDLK_F1), Down(SDL_SCANCODE_F10, SDLK_F10), Down(SDL_SCANCODE_F12, SDLK_F12),
          Down(SDL_SCANCODE_F1, SDLK_F1, kShift), Down(SDL_SCANCODE_F1, SDLK_F1, kCtrl),
          Down(SDL_SCANCODE_F10, SDLK_F10, kAlt), Down(SDL_SCANCODE_F11, SDLK_F11, kShift),
          Down(SDL_SCANCODE_F12, SDLK_F12, kAlt)},
         {S(59), S(68), S(134), S(84), S(94), S(113), S(135), S(140)}},
        // The front end's own keys never reach the program
        {"F11 toggles fullscreen",
         {Down(SDL_SCANCODE_F11, SDLK_F11)},
         {},
         false,
         KeyAction::ToggleFullscreen},
        {"alt enter toggles fullscreen",
         {Down(SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt)},
         {},
         false,
         KeyAction::ToggleFullscreen},
        {"ctrl F5 takes a screenshot",
         {Down(SDL_SCANCODE_F5, SDLK_F5, kCtrl)},
         {},
         false,
         KeyAction::Screenshot},
        // The break
        {"ctrl pause breaks", {Down(SDL_SCANCODE_PAUSE, SDLK_PAUSE, kCtrl)}, {}, true},
        {"ctrl scroll lock breaks", {Down(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL)}, {}, true},
        {"pause alone does nothing", {Down(SDL_SCANCODE_PAUSE, SDLK_PAUSE)}, {}},
        {"quit breaks", {Type(SDL_QUIT)}, {}, true},
        {"closing the window breaks", {Type(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE)}, {}, true},
        // Pairing rule: only the very next text event after a translated key is swallowed
        {"text after a translated key is swallowed",
         {Down(SDL_SCANCODE_KP_1, SDLK_KP_1, kNum), Text("1")},
         {C('1')}},
        {"text not right after a translated key is kept",
         {Down(SDL_SCANCODE_KP_1, SDLK_KP_1, kNum), Up(SDL_SCANCODE_KP_1, SDLK_KP_1), Text("x")},
         {C('1'), C('x')}},
        {"text after an untranslated key is kept", {Down(SDL_SCANCODE_B, SDLK_b), Text("b")}, {C('b')}},
        {"text of its own (input method) is kept", {Text("ab")}, {C('a'), C('b')}},
        {"text right after a screenshot is the next key's",
         {Down(SDL_SCANCODE_F5, SDLK_F5, kCtrl), Text("x")},
         {C('x')},
         false,
         KeyAction::Screenshot},
        {"text right after full screen is the next key's",
         {Down(SDL_SCANCODE_F11, SDLK_F11), Text("x")},
         {C('x')},
         false,
         KeyAction::ToggleFullscreen},
    };
    return cases;
}

TEST(KeyTranslator, EventSequencesGiveTheBiosKeys) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new translator for each row, so a key still waiting to swallow its text cannot affect
        // the next row.
        kx::sdl::KeyTranslator t;
        std::vector<Keystroke> got;
        bool brk = false;
        KeyAction action = KeyAction::None;
        for (const SDL_Event& e : c.events) {
            // Each event goes in exactly once and in order. With NumLock on, keypad 1 gives '1' at
            // the press and drops the "1" right after it, but a release in between lets the next
            // text through.
            const auto r = t.Translate(e);
            // One event may give no key, one, or several, as the text "ab" does.
            got.insert(got.end(), r.keys.begin(), r.keys.end());
            brk = brk || r.brk;
            // Only a real action is kept, so a later event without one does not wipe it. In the
            // row with Ctrl+F5 and then "x", the screenshot is still there to compare at the end.
            if (r.action != KeyAction::None) action = r.action;
        }
        // The lengths must agree before the loop, which uses one index for both lists and would
        // run past the end of the shorter one.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ch, c.want[i].ch) << "key " << i;
            EXPECT_EQ(got[i].scan, c.want[i].scan) << "key " << i;
        }
        EXPECT_EQ(brk, c.brk);
        EXPECT_EQ(action, c.action);
    }
}

// Ctrl+Break as Windows delivers it: the front end queues its break event
// where VK_CANCEL came. That event is the break, and only that: the keys
// either side of it stay keys, Ctrl+NumLock (which SDL names VK_CANCEL's
// scan code under Wine) included, and without a break event given the type
// is nothing.
TEST(KeyTranslator, WindowsBreakEventIsTheBreakAndNoKeyIs) {
    // Any number in SDL's range for application events would serve; the translator knows it only
    // through SetBreakEvent.
    constexpr Uint32 kBreak = SDL_USEREVENT + 7;
    kx::sdl::KeyTranslator t;
    // The same event before and after registration: first it is nothing, later it is the break.
    EXPECT_FALSE(t.Translate(Type(kBreak)).brk);
    t.SetBreakEvent(kBreak);
    // A Ctrl key just ahead of the break event stays an ordinary key, so holding Ctrl alone does
    // not make a break.
    const auto before = t.Translate(Down(SDL_SCANCODE_A, SDLK_a, kCtrl));
    EXPECT_FALSE(before.brk);
    EXPECT_EQ(before.keys.size(), 1U);
    const auto brk = t.Translate(Type(kBreak));
    EXPECT_TRUE(brk.brk);
    // The break brings no keystroke along, so the program never sees a stray character from it.
    EXPECT_TRUE(brk.keys.empty());
    EXPECT_FALSE(t.Translate(Down(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, kCtrl)).brk);
    // The break leaves nothing behind in the translator: the next Ctrl letter is one key again and
    // no second break.
    const auto after = t.Translate(Down(SDL_SCANCODE_B, SDLK_b, kCtrl));
    EXPECT_FALSE(after.brk);
    EXPECT_EQ(after.keys.size(), 1U);
}

}  // namespace
