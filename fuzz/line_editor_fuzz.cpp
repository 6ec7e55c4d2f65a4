// Key codes through the line editor: each pair of bytes is a keystroke
// (character, scan code); the pair FF FF is a break. Two lines are read,
// the second with the first as its template, and each must be what a small
// model of the editor's keys gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

constexpr std::size_t kMost = 126;

bool IsBreak(const kx::Keystroke& k) {
    return k.ch == kxfuzz::FuzzFrontend::kBreak.ch && k.scan == kxfuzz::FuzzFrontend::kBreak.scan;
}

// The editor's keys as its users know them: characters 32-255 are kept up to
// 126; Backspace, Ctrl-H and Ctrl-S erase one, Esc and Ctrl-A the line;
// Ctrl-D and Ctrl-F copy one or all the rest of the text last held at this
// place (what the last line had, or what was typed there and erased since);
// Enter ends the line; all else does nothing. The feed's keys are read in
// order, Enter once they run out, as the fuzz front end gives them.
struct Model {
    const std::vector<kx::Keystroke>& feed;
    std::size_t next = 0;
    std::string held;  // the text last held, position by position

    // The line, or false when a break comes first.
    bool Line(std::string& line) {
        line.clear();
        auto keep = [&](char c) {
            if (line.size() == kMost) return false;
            if (line.size() < held.size())
                held[line.size()] = c;
            else
                held.push_back(c);
            line.push_back(c);
            return true;
        };
        for (;;) {
            const kx::Keystroke k = next < feed.size() ? feed[next++] : kx::Keystroke{13, 28};
            if (IsBreak(k)) return false;
            if (k.ch == 13) break;
            if (k.ch >= 32) {
                keep(static_cast<char>(k.ch));
            } else if (k.ch == 8 || k.ch == 19) {
                if (!line.empty()) line.pop_back();
            } else if (k.ch == 27 || k.ch == 1) {
                line.clear();
            } else if (k.ch == 4) {
                if (line.size() < held.size()) keep(held[line.size()]);
            } else if (k.ch == 6) {
                while (line.size() < held.size() && keep(held[line.size()])) {
                }
            }
        }
        held = line;
        return true;
    }
};

void CheckCursor() {
    const kx::Machine& m = kx::M();
    if (m.cursorX < 0 || m.cursorX >= kx::kCols || m.cursorY < 0 || m.cursorY >= kx::kRows)
        kxfuzz::Fail("the cursor left the screen");
}

std::string Shown(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<std::uint8_t>(c);
        out += b >= 32 && b < 127 ? std::string(1, c) : "\\x" + std::to_string(b);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kx::Keystroke> feed;
    int printable = 0;
    bool brk = false;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        feed.push_back({data[i], data[i + 1]});
        if (IsBreak(feed.back())) brk = true;
        if (!brk && data[i] >= 32) ++printable;
    }
    Model model{feed, 0, {}};
    std::string want[2];
    const bool ends = !model.Line(want[0]) || !model.Line(want[1]);

    kxfuzz::Record record;
    kxfuzz::PowerOn(feed, record);
    // Start low on the screen, so that long lines scroll.
    WriteText(std::string(size % 25, '\n'));
    const int startRow = kx::M().cursorY;

    try {
        for (int i = 0; i < 2; ++i) {
            const AnswerText line = ReadAnswerLine();
            if (line != want[i])
                kxfuzz::Fail("line " + std::to_string(i + 1) + " is \"" + Shown(line) + "\", not \"" +
                             Shown(want[i]) + "\"");
            CheckCursor();
            // The line is echoed as it stands: with fewer than 80 characters
            // typed it never wrapped, so its row shows exactly the answer.
            if (i == 0 && printable < 80 && startRow < kx::kRows - 1) {
                std::string row;
                for (int col = 0; col < kx::kCols; ++col)
                    row += static_cast<char>(kx::M().At(col, startRow).ch);
                if (row != line + std::string(kx::kCols - line.size(), ' '))
                    kxfuzz::Fail("the echo differs from the answer");
            }
        }
    } catch (const kx::ProgramEnd& end) {
        if (!ends || end.code != 255) kxfuzz::Fail("an end that was no break: " + std::to_string(end.code));
        if (!kx::M().keys.empty()) kxfuzz::Fail("keys left after a break");
        CheckCursor();
        return 0;
    }
    if (ends) kxfuzz::Fail("the break was not acted on");
    if (kx::M().keys.size() > kx::kKeyQueueCapacity) kxfuzz::Fail("the queue outgrew its bound");
    return 0;
}
