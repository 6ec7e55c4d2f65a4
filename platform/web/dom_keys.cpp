#include "platform/web/dom_keys.h"

#include <string>

#include "platform/pc_keys.h"

namespace kx::web {
namespace {

struct PlaceRow {
    std::string_view code;
    std::uint8_t scan;
};

// The main block's places (KeyboardEvent.code names them by their place on
// a US board) with their BIOS scan codes.
constexpr PlaceRow kPlaces[] = {
    {"Escape", 1},       {"Digit1", 2},        {"Digit2", 3},       {"Digit3", 4},      {"Digit4", 5},
    {"Digit5", 6},       {"Digit6", 7},        {"Digit7", 8},       {"Digit8", 9},      {"Digit9", 10},
    {"Digit0", 11},      {"Minus", 12},        {"Equal", 13},       {"Backspace", 14},  {"KeyQ", 16},
    {"KeyW", 17},        {"KeyE", 18},         {"KeyR", 19},        {"KeyT", 20},       {"KeyY", 21},
    {"KeyU", 22},        {"KeyI", 23},         {"KeyO", 24},        {"KeyP", 25},       {"BracketLeft", 26},
    {"BracketRight", 27}, {"KeyA", 30},        {"KeyS", 31},        {"KeyD", 32},       {"KeyF", 33},
    {"KeyG", 34},        {"KeyH", 35},         {"KeyJ", 36},        {"KeyK", 37},       {"KeyL", 38},
    {"Semicolon", 39},   {"Quote", 40},        {"Backquote", 41},   {"Backslash", 43},  {"KeyZ", 44},
    {"KeyX", 45},        {"KeyC", 46},         {"KeyV", 47},        {"KeyB", 48},       {"KeyN", 49},
    {"KeyM", 50},        {"Comma", 51},        {"Period", 52},      {"Slash", 53},
};

struct KeyRow {
    std::string_view code;
    PcKey key;
};
constexpr KeyRow kKeys[] = {
    {"Escape", PcKey::Escape},       {"Backspace", PcKey::Backspace}, {"Tab", PcKey::Tab},
    {"Enter", PcKey::Enter},         {"NumpadEnter", PcKey::PadEnter}, {"F1", PcKey::F1},
    {"F2", PcKey::F2},               {"F3", PcKey::F3},               {"F4", PcKey::F4},
    {"F5", PcKey::F5},               {"F6", PcKey::F6},               {"F7", PcKey::F7},
    {"F8", PcKey::F8},               {"F9", PcKey::F9},               {"F10", PcKey::F10},
    {"F11", PcKey::F11},             {"F12", PcKey::F12},             {"Home", PcKey::Home},
    {"ArrowUp", PcKey::Up},          {"PageUp", PcKey::PageUp},       {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},    {"End", PcKey::End},             {"ArrowDown", PcKey::Down},
    {"PageDown", PcKey::PageDown},   {"Insert", PcKey::Insert},       {"Delete", PcKey::Delete},
    {"Numpad0", PcKey::Pad0},        {"Numpad1", PcKey::Pad1},        {"Numpad2", PcKey::Pad2},
    {"Numpad3", PcKey::Pad3},        {"Numpad4", PcKey::Pad4},        {"Numpad5", PcKey::Pad5},
    {"Numpad6", PcKey::Pad6},        {"Numpad7", PcKey::Pad7},        {"Numpad8", PcKey::Pad8},
    {"Numpad9", PcKey::Pad9},        {"NumpadDecimal", PcKey::PadPeriod}, {"Pause", PcKey::Pause},
    {"ScrollLock", PcKey::ScrollLock},
};

bool IsPad(PcKey k) {
    return k >= PcKey::Pad0 && k <= PcKey::PadPeriod;
}

// Code points in UTF-8 text, up to two (enough to tell one from more).
int CodePoints(std::string_view s) {
    int n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n > 1) break;
    return n;
}

}  // namespace

DomKeys TranslateDomKey(std::string_view code, std::string_view key, unsigned modifiers) {
    KeyPress p;
    for (const auto& r : kKeys)
        if (r.code == code) p.key = r.key;
    for (const auto& r : kPlaces)
        if (r.code == code) p.place = r.scan;
    p.shift = (modifiers & kDomShift) != 0;
    p.ctrl = (modifiers & kDomCtrl) != 0;
    p.alt = (modifiers & kDomLeftAlt) != 0;

    const bool oneAscii = key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x80;
    const char c = oneAscii ? key[0] : 0;
    // The letter by the layout's character (an AZERTY A is A); by the place
    // where the layout's letters are not Latin (Cyrillic, or Option on a Mac).
    if (c >= 'a' && c <= 'z') {
        p.letter = c;
    } else if (c >= 'A' && c <= 'Z') {
        p.letter = static_cast<char>(c - 'A' + 'a');
    } else if (!oneAscii && code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        p.letter = static_cast<char>(code[3] - 'A' + 'a');
    }
    if (oneAscii && c >= 32) p.symbol = c;
    // The page sees what NumLock made of a keypad key, not NumLock itself:
    // digits are on when the key gives its digit.
    if (IsPad(p.key)) {
        const bool digit = oneAscii && ((c >= '0' && c <= '9') || c == '.' || c == ',');
        p.numLock = digit != p.shift;
    }

    PressKeys r = TranslatePress(p);
    DomKeys out;
    out.keys = std::move(r.keys);
    out.brk = r.brk;
    // A character typed without Ctrl or Alt; named keys ("Shift", "Dead",
    // "Process") are longer than one character.
    if (!r.taken && !p.ctrl && !p.alt && CodePoints(key) == 1) out.keys = TextKeystrokes(std::string(key).c_str());
    return out;
}

TypedText TranslateText(std::string_view utf8) {
    TypedText out;
    std::string line(utf8.substr(0, utf8.find_first_of("\r\n")));
    out.cut = line.size() < utf8.size();
    out.keys = TextKeystrokes(line.c_str());
    int chars = 0;
    for (const char c : line)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    out.leftOut = chars - static_cast<int>(out.keys.size());
    return out;
}

}  // namespace kx::web
