// The 80 x 25 text console and its screen rules.
#include <string>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/machine.h"

// Read at the moment a character is stored or a blank row scrolls in, so a change colours later
// output only; cells already on the screen keep their own attribute.
std::uint8_t TextAttribute = 7;
// The window starts blank in light grey on black: the cell under the cursor
// at start-up has attribute 7.
std::uint8_t NormalAttribute = 7;

namespace kx {

namespace {
constexpr int kCellW = 8;
constexpr int kCellH = 16;

// Dirty areas are in pixels with the right and bottom edges exclusive: cell (2, 1) marks x 16 to
// 24 and y 16 to 32.
void MarkCell(int col, int row) {
    M().dirty.Add(Rect{col * kCellW, row * kCellH, (col + 1) * kCellW, (row + 1) * kCellH});
}
void MarkAll() {
    M().dirty.Add(Rect{0, 0, kCols * kCellW, kRows * kCellH});
}

void Blank(std::uint8_t attr) {
    for (Cell& c : M().cells) c = Cell{' ', attr};
    MarkAll();
}

// One row down; on the bottom row the screen scrolls and the new row is
// blank in TextAttribute.
void LineFeed() {
    Machine& m = M();
    if (m.cursorY < kRows - 1) {
        ++m.cursorY;
        return;
    }
    // Top row first: each row is overwritten only after it has been copied to the one above.
    for (int row = 0; row < kRows - 1; ++row)
        for (int col = 0; col < kCols; ++col) m.At(col, row) = m.At(col, row + 1);
    for (int col = 0; col < kCols; ++col) m.At(col, kRows - 1) = Cell{' ', TextAttribute};
    MarkAll();
}

// Notes a mode change only when another mode was showing; EnterTextMode sets the flag itself to
// force one.
void EnterText() {
    Machine& m = M();
    if (m.display != DisplayMode::Text) m.modeChanged = true;
    m.display = DisplayMode::Text;
}
}  // namespace

void PutBytes(const std::string& text) {
    Machine& m = M();
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
            case 7:
                FE().Bell();
                break;
            case 8:
                if (m.cursorX > 0) --m.cursorX;
                break;
            case 13:
                m.cursorX = 0;
                break;
            case 10:
                LineFeed();
                break;
            default:
                m.At(m.cursorX, m.cursorY) = Cell{b, TextAttribute};
                MarkCell(m.cursorX, m.cursorY);
                // The wrap comes at once, not with the next character, so cursorX stays within
                // 0-79 and filling the bottom right cell scrolls the screen.
                if (++m.cursorX == kCols) {
                    m.cursorX = 0;
                    LineFeed();
                }
        }
    }
}

// Uses PutBytes because WriteText would come back here with the break still noted, and so without
// end. Present must come before EndProgram, which does not return.
void ActOnBreak() {
    Machine& m = M();
    if (!m.breakNoted.load()) return;
    m.keys.clear();
    m.pendingScan = -1;
    PutBytes("^C\r\n");
    FE().Present();
    EndProgram(EndKind::Break, 255, "", false);
}

}  // namespace kx

using kx::M;

// When text mode is already on, the screen and the cursor stay as they are and only the attribute
// is reset.
void StartConsole() {
    kx::NoteOp();
    kx::Machine& m = M();
    TextAttribute = NormalAttribute;
    if (m.display != kx::DisplayMode::Text) {
        // Setting the text mode clears the screen, as the BIOS did.
        kx::EnterText();
        kx::Blank(NormalAttribute);
        m.cursorX = m.cursorY = 0;
        kx::FE().Present();
    }
}

void EnterTextMode() {
    kx::NoteOp();
    kx::Machine& m = M();
    m.Log("textmode");
    kx::EnterText();
    m.modeChanged = true;
    kx::Blank(7);
    m.cursorX = m.cursorY = 0;
    TextAttribute = NormalAttribute;
    m.ioResult = 0;
    kx::FE().Present();
}

void SetTextColour(std::uint8_t colour) {
    kx::NoteOp();
    // Keeps the background in bits 4-6 and clears the blink bit: 0x97 with colour 12 becomes 0x10
    // | 0x0C = 0x1C.
    TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x70) | (colour & 0x0F));
}

void ClearScreen() {
    kx::NoteOp();
    kx::Machine& m = M();
    kx::Blank(TextAttribute);
    m.cursorX = m.cursorY = 0;
    m.ioResult = 0;
    kx::FE().Present();
}

void WriteText(const std::string& text) {
    kx::NoteOp();
    kx::PutBytes(text);
    M().ioResult = 0;
    kx::FE().Present();
    // Comes last, so the text is stored and shown before a noted break ends the program.
    kx::ActOnBreak();
}

void WriteLine(const std::string& text) {
    WriteText(text + "\r\n");
}
