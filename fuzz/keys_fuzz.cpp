// SDL event sequences through the window's key translator. Each event takes
// 12 bytes: kind, scancode (2), keycode (4), modifiers (2), repeat, and two
// bytes that, for text input, start the text; when neither is 0, up to 29
// more bytes of text follow, ended by a 0 byte. Besides the translator's own
// rules, its pairing of a key-down with the text event after it must hold
// as a property of every sequence.
#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "platform/sdl/keys.h"

namespace {

std::uint32_t Kind(std::uint8_t b) {
    switch (b % 6) {
        case 0:
        case 1:
            return SDL_KEYDOWN;
        case 2:
            return SDL_TEXTINPUT;
        case 3:
            return SDL_KEYUP;
        case 4:
            return SDL_WINDOWEVENT;
        default:
            return b >= 128 ? SDL_QUIT : SDL_MOUSEMOTION;
    }
}

bool Same(const kx::sdl::KeyResult& a, const kx::sdl::KeyResult& b) {
    if (a.brk != b.brk || a.action != b.action || a.keys.size() != b.keys.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].ch != b.keys[i].ch || a.keys[i].scan != b.keys[i].scan) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kx::sdl::KeyTranslator translator;
    bool swallows = false;  // the last event was a key-down translated itself
    std::size_t at = 0;
    while (size - at >= 12) {
        const std::uint8_t* p = data + at;
        at += 12;
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Kind(p[0]);
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                std::uint16_t sc = 0;
                std::int32_t sym = 0;
                std::uint16_t mod = 0;
                std::memcpy(&sc, p + 1, 2);
                std::memcpy(&sym, p + 3, 4);
                std::memcpy(&mod, p + 7, 2);
                // Scancodes as SDL gives them; keycodes mostly near the real
                // ones, sometimes anything.
                e.key.keysym.scancode = static_cast<SDL_Scancode>(sc % SDL_NUM_SCANCODES);
                e.key.keysym.sym = (p[9] & 2) != 0 ? sym : (sym & 0x400001FF);
                e.key.keysym.mod = mod;
                e.key.repeat = p[9] >> 7;
                e.key.state = e.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                break;
            }
            case SDL_TEXTINPUT: {
                std::size_t n = 0;
                e.text.text[n++] = static_cast<char>(p[10]);
                e.text.text[n++] = static_cast<char>(p[11]);
                if (p[10] != 0 && p[11] != 0) {
                    while (at < size && data[at] != 0 && n < sizeof e.text.text - 1)
                        e.text.text[n++] = static_cast<char>(data[at++]);
                    if (at < size && data[at] == 0) ++at;
                }
                e.text.text[n] = '\0';
                break;
            }
            case SDL_WINDOWEVENT:
                e.window.event = p[1];
                break;
            default:
                break;
        }
        const kx::sdl::KeyResult r = translator.Translate(e);
        // A keystroke of neither a character nor a scan code would give the
        // program a 0 and then a second, meaningless 0.
        for (const kx::Keystroke& k : r.keys)
            if (k.ch == 0 && k.scan == 0) kxfuzz::Fail("an empty keystroke");
        if (e.type == SDL_QUIT && !r.brk) kxfuzz::Fail("quit is no break");
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && !r.brk)
            kxfuzz::Fail("closing the window is no break");
        if (e.type == SDL_KEYUP && !r.keys.empty()) kxfuzz::Fail("a key release gave keys");
        // A text event never gives more keys than it had bytes.
        if (e.type == SDL_TEXTINPUT && r.keys.size() > std::strlen(e.text.text))
            kxfuzz::Fail("more keys than text");

        // The pairing rule. Alone, every event gives what a translator that
        // has seen nothing else gives; a text event gives its characters
        // unless it comes straight after a key-down that was translated
        // itself, whose text would type the key a second time.
        kx::sdl::KeyTranslator fresh;
        const kx::sdl::KeyResult alone = fresh.Translate(e);
        const bool paired = e.type == SDL_TEXTINPUT && swallows;
        if (!Same(r, paired ? kx::sdl::KeyResult{} : alone))
            kxfuzz::Fail(paired ? "the text of a translated key was typed" : "the events before changed a result");
        if (e.type == SDL_KEYDOWN) {
            // Translated: it gave something (keys, a break), or is keypad 5
            // without NumLock, which gives nothing, text included. The
            // window's own keys type no text, so the next text is another
            // key's; any other key-down leaves its text to type.
            const bool gave = !r.keys.empty() || r.brk;
            swallows = gave || e.key.keysym.sym == SDLK_KP_5;
        } else {
            swallows = false;
        }
    }
    return 0;
}
