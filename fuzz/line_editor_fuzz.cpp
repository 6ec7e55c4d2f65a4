// Key codes through the line editor: each pair of bytes is a keystroke
// (character, scan code); the pair FF FF is a break. Two lines are read,
// the second with the first as its template.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

void CheckLine(const AnswerText& line) {
    if (line.size() > 126) kxfuzz::Fail("an answer of " + std::to_string(line.size()) + " bytes");
    for (const char c : line)
        if (static_cast<std::uint8_t>(c) < 32) kxfuzz::Fail("a control byte in the answer");
}

void CheckCursor() {
    const kx::Machine& m = kx::M();
    if (m.cursorX < 0 || m.cursorX >= kx::kCols || m.cursorY < 0 || m.cursorY >= kx::kRows)
        kxfuzz::Fail("the cursor left the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kx::Keystroke> feed;
    int printable = 0;
    bool brk = false;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        feed.push_back({data[i], data[i + 1]});
        if (data[i] == 0xFF && data[i + 1] == 0xFF) brk = true;
        if (!brk && data[i] >= 32) ++printable;
    }
    kxfuzz::Record record;
    kxfuzz::PowerOn(feed, record);
    // Start low on the screen, so that long lines scroll.
    WriteText(std::string(static_cast<std::size_t>(size % 25), '\n'));
    const int startRow = kx::M().cursorY;

    AnswerText first;
    AnswerText second;
    try {
        first = ReadAnswerLine();
        CheckLine(first);
        CheckCursor();
        // The line is echoed as it stands: with fewer than 80 characters
        // typed it never wrapped, so its row shows exactly the answer.
        if (printable < 80 && startRow < kx::kRows - 1) {
            std::string row;
            for (int col = 0; col < kx::kCols; ++col) row += static_cast<char>(kx::M().At(col, startRow).ch);
            if (row != first + std::string(kx::kCols - first.size(), ' '))
                kxfuzz::Fail("the echo differs from the answer");
        }
        second = ReadAnswerLine();
        CheckLine(second);
        CheckCursor();
    } catch (const kx::ProgramEnd& end) {
        if (!brk || end.code != 255) kxfuzz::Fail("an end that was no break: " + std::to_string(end.code));
        if (!kx::M().keys.empty()) kxfuzz::Fail("keys left after a break");
        CheckCursor();
        return 0;
    }
    if (kx::M().keys.size() > kx::kKeyQueueCapacity) kxfuzz::Fail("the queue outgrew its bound");
    return 0;
}
