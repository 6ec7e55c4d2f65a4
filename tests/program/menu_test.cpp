// The menu: what it draws, in which order and where, for each key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fixture.h"
#include "platform/machine.h"

namespace kxtest {
namespace {

using Draws = std::vector<std::string>;

// One row of the key table. The keys are fed in order from a fresh menu with the arrow on apply,
// and the expected drawings start only after that first state.
struct MenuCase {
    const char* what;
    std::vector<Step> keys;
    Draws after;  // what follows the static pictures and the first apply state
};

class MenuKeys : public ProgramTest, public ::testing::WithParamInterface<MenuCase> {};

// The whole drawing log is compared, so an extra, missing or reordered drawing fails the row. The
// script must run dry first: had the program ended early, the drawings would be cut short and the
// comparison would mislead.
TEST_P(MenuKeys, DrawsTheStatesAndBeepsAsTheKeyTableSays) {
    const auto& c = GetParam();
    const RunResult r = Run(c.keys);
    ASSERT_TRUE(r.scriptExhausted) << "ended with " << r.code << " " << r.report;
    EXPECT_EQ(Drawings(), StaticPictures() + CursorState('A') + c.after);
}

// A refused key gives a beep and then a redraw of the state the arrow was already in, so the
// letter here is the unchanged state.
const Draws kBeepA = Draws{"beep"} + CursorState('A');
const Draws kBeepI = Draws{"beep"} + CursorState('I');
const Draws kBeepQ = Draws{"beep"} + CursorState('Q');

// A key without a character arrives as two reads, 0 and then the scan code. ScanKey(72) is
// therefore refused twice, while ScanKey(50) is refused once for the 0 and then moves down,
// because 50 is the character '2'; 56 is '8' in the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuKeys,
    ::testing::Values(
        MenuCase{"nothing yet", {}, {}}, MenuCase{"8 at the top is refused", {Key('8')}, kBeepA},
        MenuCase{"2 moves down", {Key('2')}, CursorState('I')},
        MenuCase{"2 at the bottom is refused",
                 {Key('2'), Key('2'), Key('2')},
                 CursorState('I') + CursorState('Q') + kBeepQ},
        MenuCase{"8 moves up from quit and info",
                 {Key('2'), Key('2'), Key('8'), Key('8')},
                 CursorState('I') + CursorState('Q') + CursorState('I') + CursorState('A')},
        MenuCase{"refusals redraw the state they stay in", {Key('2'), Key('x')}, CursorState('I') + kBeepI},
        MenuCase{"S, Enter, Space, Escape and 4 are refused",
                 {Key('S'), Key(13), Key(' '), Key(27), Key('4')},
                 kBeepA + kBeepA + kBeepA + kBeepA + kBeepA},
        MenuCase{"up and down arrows are refused twice each",
                 {ScanKey(72), ScanKey(80)},
                 kBeepA + kBeepA + kBeepA + kBeepA},
        MenuCase{"a scan code of 50 acts as 2 after one beep", {ScanKey(50)}, kBeepA + CursorState('I')},
        MenuCase{"a scan code of 56 acts as 8 after one beep",
                 {Key('2'), ScanKey(56)},
                 CursorState('I') + kBeepI + CursorState('A')}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "2 moves down" becomes
        // 2_moves_down. Labels must still differ after this replacement.
        std::string n;
        for (const char* p = info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

struct ChoiceCase {
    std::vector<Step> keys;
    const char* firstScreenLog;  // what the chosen item does first
};

class MenuChoice : public ProgramTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The result is dropped because the choices end differently: the form waits for an answer, the
// farewell ends the program.
TEST_P(MenuChoice, SChoosesTheItemUnderTheArrow) {
    const RunResult r = Run(GetParam().keys);
    (void)r;
    const auto lines = LogLines();
    // The last switch to text mode is the chosen screen's; what follows shows which one ran.
    const auto text = std::find(lines.rbegin(), lines.rend(), "textmode");
    ASSERT_NE(text, lines.rend());
    // The iterators run backwards, so text - 1 is the entry logged just after the switch. It
    // exists only if the switch was not the last entry.
    ASSERT_NE(text, lines.rbegin());
    EXPECT_EQ(*(text - 1), GetParam().firstScreenLog);
}

// The information row needs the extra 'x' to leave the screen, which brings the menu's graphics
// start into the log. ScanKey(115) chooses because 115 is 's', after its 0 was refused.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuChoice,
    ::testing::Values(
        // The form creates its file, the information screen only writes, the farewell pauses.
        ChoiceCase{{Key('s')}, "create KXNET.APP"},
        ChoiceCase{{Key('2'), Key('8'), Key('s')}, "create KXNET.APP"},
        ChoiceCase{{Key('2'), Key('s'), Key('x')}, "initgraph ok"},
        ChoiceCase{{Key('2'), Key('2'), Key('s')}, "pause 100"},
        ChoiceCase{{ScanKey(115)}, "create KXNET.APP"}));

TEST_F(ProgramTest, RefusalBeepIs262HzFor50Ms) {
    Run({Key('x')});
    const auto tones = LogLines("tone");
    const auto lines = LogLines();
    const auto at = std::find(lines.begin(), lines.end(), "tone 262");
    ASSERT_NE(at, lines.end());
    ASSERT_LT(at + 2, lines.end());
    // Adjacent entries show that the tone sounds for the length of the pause.
    EXPECT_EQ(*(at + 1), "pause 50");
    EXPECT_EQ(*(at + 2), "notone");
    EXPECT_EQ(tones.size(), 1U);
}

TEST_F(ProgramTest, EveryPassEntersGraphicsAndStartsAtApply) {
    // Apply with empty answers, back at the menu: information, then back again.
    std::vector<Step> script = std::vector<Step>{Key('2'), Key('s')} + Key(13);
    // Enter ends the information screen and is then refused by the menu as its first key, and 'x'
    // is refused after it, hence two beeps in the second pass.
    script = script + Key('x');
    Run(script);
    EXPECT_EQ(LogLines("initgraph").size(), 2U);
    EXPECT_EQ(Drawings(), StaticPictures() + CursorState('A') + CursorState('I') + StaticPictures() +
                              CursorState('A') + Draws{"beep"} + CursorState('A') + Draws{"beep"} +
                              CursorState('A'));
}

}  // namespace
}  // namespace kxtest
