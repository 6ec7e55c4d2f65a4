// The console model: the screen rules, colours and the text mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/core.h"
#include "tests/support/harness.h"

using kx::M;
using kxtest::AttrAt;
using kxtest::Do;
using kxtest::Enter;
using kxtest::Key;
using kxtest::RowText;
using kxtest::RunScripted;
using kxtest::Type;

namespace {

// One screen rule as data. setup and text go out in two WriteText calls within one run, so the
// cursor starts text wherever setup left it. The wanted rows carry no trailing blanks, while a
// drawn zero byte does count as part of the row.
struct RuleCase {
    const char* name;
    std::string setup;  // written first, from the top left
    std::string text;   // then this
    int wantX, wantY;
    std::string wantRow0, wantRow1;
};

// The edge cases hang on the wrap happening with the 80th glyph, not the 81st: the cursor is then
// already at column 0 of row 1, so a CR LF after it moves on to row 2 and row 1 stays empty.
TEST(ScreenRules, CursorAndCells) {
    const std::string eighty(80, 'x');
    const RuleCase cases[] = {
        {"bell leaves the cursor", "ab", "\a", 2, 0, "ab", ""},
        {"backspace erases nothing", "abc", "\b\b", 1, 0, "abc", ""},
        {"backspace stops at the left edge", "", "\b\bq", 1, 0, "q", ""},
        {"backspace does not go up a row", "ab\r\n", "\bz", 1, 1, "ab", "z"},
        {"CR goes to column 0", "abcd", "\rXY", 2, 0, "XYcd", ""},
        {"LF keeps the column", "ab", "\ncd", 4, 1, "ab", "  cd"},
        {"80th glyph wraps at once", "", eighty, 0, 1, eighty, ""},
        {"80 glyphs and a line end leave an empty row", "", eighty + "\r\n", 0, 2, eighty, ""},
        {"a glyph past the edge lands on the next row", "", eighty + "k", 1, 1, eighty, "k"},
        {"control glyphs are drawn", "", std::string("\x01\x1b\x00", 3), 3, 0, std::string("\x01\x1b\x00", 3),
         ""},
    };
    for (const RuleCase& c : cases) {
        int bellsWanted = 0;
        // Counted over both strings, so the cases without a bell also check that none rang.
        for (char ch : c.setup + c.text) bellsWanted += ch == '\a';
        const auto r = RunScripted(
            [&] {
                EnterTextMode();
                WriteText(c.setup);
                WriteText(c.text);
            },
            {});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M().cursorX, c.wantX);
        EXPECT_EQ(M().cursorY, c.wantY);
        EXPECT_EQ(RowText(0), c.wantRow0);
        EXPECT_EQ(RowText(1), c.wantRow1);
        EXPECT_EQ(r.bells, bellsWanted);
    }
}

// Three ways off the bottom row: a bare LF, a CR LF, and 77 dots which, after the three letters of
// "end", fill column 80 and wrap.
TEST(ScreenRules, BottomRowScrollsInARowOfTheTextAttribute) {
    for (const std::string& ending : std::vector<std::string>{"\n", "\r\n", std::string(80 - 3, '.')}) {
        RunScripted(
            [&] {
                EnterTextMode();
                WriteLine("top");
                // "top" and these 23 rows make 24 line ends, which puts the cursor on row 24, the
                // last one, with nothing scrolled yet.
                for (int row = 1; row < 24; ++row) WriteLine("row" + std::to_string(row));
                SetTextColour(14);
                WriteText("end");
                TextAttribute = 0x1E;  // yellow on blue for the row that scrolls in
                WriteText(ending);
            },
            {});
        SCOPED_TRACE(ending.size());
        EXPECT_EQ(RowText(0), "row1");  // "top" scrolled away
        // Only three characters are compared because in the third case the dots share this row.
        EXPECT_EQ(RowText(23).substr(0, 3), "end");
        EXPECT_EQ(RowText(24), "");
        EXPECT_EQ(M().cursorY, 24);
        for (int col = 0; col < 80; ++col) ASSERT_EQ(AttrAt(col, 24), 0x1E) << col;
        // Column 0 holds the "e" of "end", written before the attribute changed; the dots further
        // along are 0x1E.
        EXPECT_EQ(AttrAt(0, 23), 0x0E);  // the old rows keep their colours
        EXPECT_EQ(AttrAt(0, 0), 0x07);
    }
}

// The result is (before & 0x70) | (colour & 0x0F). For 0x9F and 3 that is 0x10 | 0x03 = 0x13: the
// blue background stays, and the blink bit 0x80 goes. Bits of the colour above the low four are
// dropped, so 0x8B sets no blink either.
TEST(Colours, SetTextColourKeepsBackgroundAndClearsBlink) {
    const struct {
        std::uint8_t before, colour, want;
    } cases[] = {
        {0x07, 15, 0x0F}, {0x17, 12, 0x1C}, {0x9F, 3, 0x13}, {0xF0, 0x8B, 0x7B}, {0x70, 0xFF, 0x7F},
    };
    for (const auto& c : cases) {
        RunScripted(
            [&] {
                TextAttribute = c.before;
                SetTextColour(c.colour);
                WriteText("A");
            },
            {});
        // The casts print numbers; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(TextAttribute, c.want) << int(c.before) << " " << int(c.colour);
        EXPECT_EQ(AttrAt(0, 0), c.want);
    }
}

TEST(Colours, EnterTextModeBlanksInLightGreyAndResetsTheAttribute) {
    RunScripted(
        [] {
            TextAttribute = 0x4E;
            WriteText("old text");
            ClearScreen();
            WriteText("red");
            // Checked inside the program, since EnterTextMode below blanks this cell again.
            EXPECT_EQ(AttrAt(20, 10), 0x4E);  // ClearScreen blanks in TextAttribute
            M().display = kx::DisplayMode::Graphics;
            EnterTextMode();
            SetTextColour(11);
            WriteText("cyan");
        },
        {});
    EXPECT_EQ(M().display, kx::DisplayMode::Text);
    EXPECT_EQ(RowText(0), "cyan");
    EXPECT_EQ(AttrAt(0, 0), 0x0B);  // black background of NormalAttribute
    // No text reaches the last cell, so it shows the colour the blanking itself used.
    EXPECT_EQ(AttrAt(79, 24), 0x07);
    EXPECT_EQ(kxtest::LogLines("textmode").size(), 1U);
}

TEST(Colours, ClearScreenBlanksInTheTextAttributeWithTheCursorHome) {
    RunScripted(
        [] {
            WriteText("old text\r\n\n   more");
            TextAttribute = 0x1E;
            ClearScreen();
            // The cursor has to be read here, before "new" moves it.
            EXPECT_EQ(M().cursorX, 0);
            EXPECT_EQ(M().cursorY, 0);
            WriteText("new");
        },
        {});
    EXPECT_EQ(RowText(0), "new");
    for (int row = 1; row < 25; ++row) EXPECT_EQ(RowText(row), "") << row;
    EXPECT_EQ(AttrAt(0, 0), 0x1E);
    EXPECT_EQ(AttrAt(79, 24), 0x1E);
}

// What a console call changed is shown by the time it returns: the front
// end was asked to show these very cells and this cursor.
TEST(Console, OutputIsShownBeforeTheCallReturns) {
    // Compares what the front end last got with the model as it stands at the moment of the call,
    // so it has to run inside the scripted program.
    const auto shownNow = [] {
        const kxtest::ShownText& s = kxtest::Shown();
        return s.cells == M().cells && s.cursorX == M().cursorX && s.cursorY == M().cursorY;
    };
    const struct {
        const char* name;
        std::function<void()> op;
    } cases[] = {
        {"WriteText", [] { WriteText("abc"); }},
        {"WriteLine", [] { WriteLine("abc"); }},
        {"a bell and a backspace", [] { WriteText("ab\a\b"); }},
        {"ClearScreen", [] { ClearScreen(); }},
        {"EnterTextMode", [] { EnterTextMode(); }},
        {"StartConsole after graphics",
         [] {
             M().display = kx::DisplayMode::Graphics;
             StartConsole();
         }},
    };
    for (const auto& c : cases) {
        RunScripted(
            [&] {
                // Something on the screen that the front end has not been shown.
                kx::PutBytes("stale\r\n");
                c.op();
                EXPECT_TRUE(shownNow()) << c.name;
            },
            {});
    }
    // The line editor's echo, before it waits for the next key.
    std::vector<bool> atEachWait;
    // A script step that types nothing: it records whether the screen was up to date when the
    // editor came for its next input.
    const auto look = Do([&] { atEachWait.push_back(shownNow()); });
    RunScripted(
        [&] {
            ReadAnswerLine();
            EXPECT_TRUE(shownNow()) << "the line end";
        },
        Type("xy") + look + Key(8) + look + Key(27) + look + Enter());
    // Three looks, after "xy", after the backspace (8) and after the escape (27). The length
    // matters too: a look that never ran would leave the list short.
    EXPECT_EQ(atEachWait, (std::vector<bool>{true, true, true}));
}

// StartConsole resets TextAttribute but keeps the cells when the display is already text; coming
// from graphics it switches to text and the old cells are gone.
TEST(Console, StartConsoleLeavesATextScreenAloneButLeavesGraphics) {
    RunScripted(
        [] {
            WriteText("kept");
            // Set to something other than NormalAttribute so that the reset can be seen.
            TextAttribute = 0x1F;
            StartConsole();
        },
        {});
    EXPECT_EQ(RowText(0), "kept");
    EXPECT_EQ(TextAttribute, NormalAttribute);

    RunScripted(
        [] {
            WriteText("gone");
            M().display = kx::DisplayMode::Graphics;
            StartConsole();
        },
        {});
    EXPECT_EQ(M().display, kx::DisplayMode::Text);
    EXPECT_EQ(RowText(0), "");
}

}  // namespace
