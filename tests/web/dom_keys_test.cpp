/*
 * Table-driven tests for two translations into BIOS-style keystrokes, each a character byte with a
 * scan code: single browser key events, and text put in all at once. The small builders at the top
 * make the expected keystrokes, and each table row is run under its own trace name, so a failure
 * says which row broke. Characters are expected as code page 437 bytes, while the input strings
 * are UTF-8. A break is reported beside the keys, not as a keystroke.
 */
#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kx::Keystroke;
using namespace kx::web;

// Leaving out the scan code demands 0, since both fields are compared: C(' ') wants scan 0, C(13,
// 28) wants Enter's 28. The parameters are int so that codes above 127, such as 130, can be
// written plainly; the casts are needed because braces refuse a narrowing conversion.
Keystroke C(int ch, int scan = 0) {
    return {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)};
}
// A character of 0 marks a key known only by its scan code, so Alt+Q is S(16) and Ctrl+Digit2 is
// S(3).
Keystroke S(int scan) {
    return {0, static_cast<std::uint8_t>(scan)};
}

constexpr unsigned kShift = kDomShift, kCtrl = kDomCtrl, kAlt = kDomLeftAlt;

// The code names the key's place and the key what the layout made of it, so {"KeyQ", "a"} is
// AZERTY. The modifiers come last so that rows without any can leave them out.
struct Press {
    const char* code;
    const char* key;
    unsigned mods = 0;
};

struct Case {
    const char* name;
    std::vector<Press> presses;
    // One flat list for the whole row: a press that gives nothing leaves no gap, so a dead key
    // followed by "ê" wants just C(136).
    std::vector<Keystroke> want;
    bool brk = false;
};

TEST(DomKeys, KeyEventsGiveTheBiosKeys) {
    const std::vector<Case> cases = {
        {"letters and digits", {{"KeyA", "a"}, {"KeyA", "A", kShift}, {"Digit8", "8"}}, {C('a'), C('A'), C('8')}},
        {"named keys with a character",
         {{"Enter", "Enter"}, {"NumpadEnter", "Enter"}, {"Backspace", "Backspace"}, {"Tab", "Tab"},
          {"Escape", "Escape"}, {"Space", " "}},
         {C(13, 28), C(13, 28), C(8, 14), C(9, 15), C(27, 1), C(' ')}},
        {"modifiers, dead and composing keys alone give nothing",
         {{"ShiftLeft", "Shift", kShift}, {"ControlLeft", "Control", kCtrl}, {"AltLeft", "Alt", kAlt},
          {"AltRight", "AltGraph"}, {"CapsLock", "CapsLock"}, {"BracketLeft", "Dead"}, {"KeyA", "Process"},
          {"KeyA", "Unidentified"}},
         {}},
        // The character's code page 437 byte whatever the layout
        {"french e acute and german umlaut",
         {{"Digit2", "é"}, {"BracketLeft", "ü"}, {"Semicolon", "ö"}},
         {C(130), C(129), C(148)}},
        {"a dead key composes with the next", {{"BracketLeft", "Dead"}, {"KeyE", "ê"}}, {C(136)}},
        {"no code page 437 form: nothing", {{"KeyE", "€"}, {"KeyA", "ф"}}, {}},
        {"altgr types its character, not an alt key", {{"KeyQ", "@"}, {"Digit7", "{"}}, {C('@'), C('{')}},
        // Ctrl+letters 1-26 by the layout's letter, by place on Cyrillic
        {"ctrl letters",
         {{"KeyA", "a", kCtrl}, {"KeyC", "c", kCtrl}, {"KeyZ", "Z", kCtrl | kShift}, {"KeyD", "d", kCtrl}},
         {C(1, 30), C(3, 46), C(26, 44), C(4, 32)}},
        {"ctrl letter on AZERTY goes by the letter", {{"KeyQ", "a", kCtrl}}, {C(1, 30)}},
        {"ctrl on cyrillic by place", {{"KeyA", "ф", kCtrl}}, {C(1, 30)}},
        {"ctrl punctuation", {{"BracketLeft", "[", kCtrl}, {"Digit2", "2", kCtrl}}, {C(27, 26), S(3)}},
        {"ctrl with a digit types nothing", {{"Digit1", "1", kCtrl}}, {}},
        // Alt+letters and the rest: 0 and the scan code
        {"alt letters and digits",
         {{"KeyQ", "q", kAlt}, {"KeyM", "M", kAlt | kShift}, {"Digit1", "1", kAlt}, {"Equal", "=", kAlt},
          {"Semicolon", ";", kAlt}},
         {S(16), S(50), S(120), S(131), S(39)}},
        {"alt on a mac's option characters by place", {{"KeyA", "å", kAlt}}, {S(30)}},
        // Keys without a character
        {"navigation",
         {{"ArrowUp", "ArrowUp"}, {"ArrowDown", "ArrowDown"}, {"ArrowLeft", "ArrowLeft"},
          {"ArrowRight", "ArrowRight"}, {"Home", "Home"}, {"End", "End"}, {"PageUp", "PageUp"},
          {"PageDown", "PageDown"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"ArrowLeft", "ArrowLeft", kCtrl}},
         {S(72), S(80), S(75), S(77), S(71), S(79), S(73), S(81), S(82), S(83), S(115)}},
        {"function keys",
         {{"F1", "F1"}, {"F10", "F10"}, {"F12", "F12"}, {"F1", "F1", kShift}, {"F5", "F5", kCtrl},
          {"F10", "F10", kAlt}},
         {S(59), S(68), S(134), S(84), S(98), S(113)}},
        {"keypad as NumLock made it",
         {{"Numpad7", "7"}, {"NumpadDecimal", "."}, {"Numpad7", "Home"}, {"Numpad8", "ArrowUp"},
          {"Numpad5", "Clear"}, {"Numpad4", "ArrowLeft", kShift}},
         {C('7'), C('.'), S(71), S(72), S(75)}},
        // The break
        {"ctrl pause breaks", {{"Pause", "Pause", kCtrl}}, {}, true},
        {"ctrl break as windows names it", {{"Pause", "Cancel", kCtrl}}, {}, true},
        {"ctrl scroll lock breaks", {{"ScrollLock", "ScrollLock", kCtrl}}, {}, true},
        {"pause alone does nothing", {{"Pause", "Pause"}, {"ScrollLock", "ScrollLock"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Keystroke> got;
        bool brk = false;
        for (const Press& p : c.presses) {
            const DomKeys r = TranslateDomKey(p.code, p.key, p.mods);
            got.insert(got.end(), r.keys.begin(), r.keys.end());
            // Once set by a press it stays set for the row, and rows that want no break check that
            // it stayed false.
            brk = brk || r.brk;
        }
        // Must be an ASSERT: the loop below indexes the wanted keys by the size of what came, and
        // would run past their end if too many came.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ch, c.want[i].ch) << "key " << i;
            EXPECT_EQ(got[i].scan, c.want[i].scan) << "key " << i;
        }
        EXPECT_EQ(brk, c.brk);
    }
}

TEST(DomKeys, TextPutInAtOnceTypesItsFirstLine) {
    const struct {
        const char* name;
        const char* text;
        std::string want;  // the keys' characters
        // Counts characters, not bytes: a three-byte euro sign and a four-byte emoji make 2.
        int leftOut;
        // True when a line break ended the text, even with nothing before it; the break itself is
        // not counted as left out.
        bool cut;
    } cases[] = {
        {"plain", "Night Owl", "Night Owl", 0, false},
        {"code page 437 bytes", "Ren\xC3\xA9 \xE2\x89\xA1", "Ren\x82 \xF0", 0, false},
        {"what has no byte is left out and counted", "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c", "abc", 2, false},
        {"tabs and other controls are left out", "a\tb\x01" "c", "abc", 2, false},
        {"a line break ends it", "first\nsecond", "first", 0, true},
        {"CR LF too, and a break at once gives nothing", "\r\nsecond", "", 0, true},
        {"nothing", "", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TypedText t = TranslateText(c.text);
        std::string got;
        for (const Keystroke& k : t.keys) {
            EXPECT_EQ(k.scan, 0);
            // The cast keeps the byte's bits, so 0x82 matches the "\x82" in the wanted string even
            // where char is signed.
            got += static_cast<char>(k.ch);
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(t.leftOut, c.leftOut);
        EXPECT_EQ(t.cut, c.cut);
    }
}

}  // namespace
