// The keyboard: single keys with scan codes, the waiting test and the
// edited line input.
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/machine.h"

namespace kx {

namespace {
constexpr std::size_t kLineMax = 126;

// The text last held by the line editor, which Ctrl-D and Ctrl-F copy from:
// the previous line, overwritten position by position as a new one is typed;
// characters erased from the new line stay in it.
std::string& LineTemplate() {
    static std::string text;
    return text;
}

// Waits for the next keystroke, acting on a break before and after the wait.
Keystroke NextKeystroke() {
    Machine& m = M();
    for (;;) {
        ActOnBreak();
        if (!m.keys.empty()) {
            const Keystroke k = m.keys.front();
            m.keys.pop_front();
            return k;
        }
        FE().WaitUntil(kForever, true);
    }
}

void Echo(const std::string& bytes) {
    PutBytes(bytes);
    FE().Present();
}
}  // namespace

void ResetKeyboard() {
    LineTemplate().clear();
}

}  // namespace kx

using kx::M;

std::uint8_t TakeKey() {
    kx::NoteOp();
    kx::Machine& m = M();
    kx::ActOnBreak();
    if (m.pendingScan >= 0) {
        const auto scan = static_cast<std::uint8_t>(m.pendingScan);
        m.pendingScan = -1;
        return scan;
    }
    const kx::Keystroke k = kx::NextKeystroke();
    if (k.ch == 0) {
        m.pendingScan = k.scan;
        return 0;
    }
    return k.ch;
}

bool KeyWaiting() {
    kx::Machine& m = M();
    kx::FE().Poll();
    if (!kx::KeyOrBreakWaiting() && m.idlePolls > 0) {
        // Asked again with nothing else done in between: the caller is
        // looping on this answer, so sleep until there is something to say.
        kx::FE().WaitUntil(kx::kForever, true);
    }
    const bool waiting = kx::KeyOrBreakWaiting();
    m.idlePolls = waiting ? 0 : m.idlePolls + 1;
    return waiting;
}

AnswerText ReadAnswerLine() {
    kx::NoteOp();
    kx::Machine& m = M();
    std::string& tmpl = kx::LineTemplate();
    std::string line;
    m.lineLength = 0;
    // A scan code that TakeKey left pending is the line's first key, at
    // once and as the byte it is: the up arrow's 72 types "H".
    bool pending = m.pendingScan >= 0;
    const auto next = [&] {
        if (!pending) return kx::NextKeystroke();
        pending = false;
        kx::ActOnBreak();
        const kx::Keystroke k{static_cast<std::uint8_t>(m.pendingScan), 0};
        m.pendingScan = -1;
        return k;
    };

    const auto add = [&](std::uint8_t c) {
        if (line.size() >= kx::kLineMax) return false;
        if (line.size() < tmpl.size())
            tmpl[line.size()] = static_cast<char>(c);
        else
            tmpl += static_cast<char>(c);
        line += static_cast<char>(c);
        m.lineLength = static_cast<int>(line.size());
        kx::Echo(std::string(1, static_cast<char>(c)));
        return true;
    };
    const auto eraseOne = [&] {
        if (line.empty()) return;
        line.pop_back();
        m.lineLength = static_cast<int>(line.size());
        kx::Echo("\b \b");
    };

    for (;;) {
        const kx::Keystroke k = next();
        switch (k.ch) {
            case 0:  // a key without a character, scan code and all
                break;
            case 8:
            case 19:
                eraseOne();
                break;
            case 1:
            case 27:
                while (!line.empty()) eraseOne();
                break;
            case 4:
                if (line.size() < tmpl.size()) add(static_cast<std::uint8_t>(tmpl[line.size()]));
                break;
            case 6:
                while (line.size() < tmpl.size() && add(static_cast<std::uint8_t>(tmpl[line.size()]))) {
                }
                break;
            case 13:
                m.lineLength = -1;
                kx::Echo("\r\n");
                tmpl = line;
                m.ioResult = 0;
                return line;
            default:
                if (k.ch >= 32) add(k.ch);
                break;
        }
    }
}
