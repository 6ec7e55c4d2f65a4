// The information and farewell screens, and the key carried from the one
// into the menu.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/machine.h"

namespace kxtest {
namespace {

using Draws = std::vector<std::string>;

// Every cell of the finished screen (9 light blue, 3 cyan, C light red, 7
// the light grey of the cleared screen).
TEST_F(ProgramTest, TheInformationScreenAsFinished) {
    // The screen is copied by a script step while it is still up. Once Enter ends it the menu
    // draws over everything, so reading it after the run would be too late.
    std::vector<ScreenRow> screen;
    // Starting at -1 makes a step that never ran show as a failure, since no real cursor position
    // is negative.
    int cursorX = -1, cursorY = -1;
    Run({Key('2'), Key('s'), Do([&] {
             screen = ScreenRows();
             cursorX = kx::M().cursorX;
             cursorY = kx::M().cursorY;
         }),
         Key(13)});
    // clang-format off
    std::vector<ScreenRow> want = {
        {"                             KoRAX",
         "99999999999999999999999999999999999999999999999999999997777777777777777777777777"},
        {"",
         "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"   KoRAX is a fast-growing net that is dedicated to H/P and ART",
         "33333333333333333333333333333333333333333333333333333333333333377777777777777777"},
        {"The only boards that will get accepted to obtain KoRAX are H/P boards",
         "33333333333333333333333333333333333333333333333333333333333333333333377777777777"},
        {"KoRAX guarantees NO BULLSHIT and that the net will be straight foreward.",
         "33333333333333333333333333333333333333333333333333333333333333333333333377777777"},
        {"One of the main rules of KoRAX applies ALL the time. NO WAREZ PUPPIES!!",
         "33333333333333333333333333333333333333333333333333333333333333333333333777777777"},
        {"KoRAX is looking for support from couriering,hacking,virii, and art groups.",
         "33333333333333333333333333333333333333333333333333333333333333333333333333377777"},
        {"U/l this app to The Null Zone: 713\xFA" "555\xFA" "0147",
         "33333333333333333333333333333333333333333337777777777777777777777777777777777777"},
        {"",
         "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"Press Enter...",
         "CCCCCCCCCCCCCC777777777777777777777777777777777777777777777777777777777777777777"},
    };
    // clang-format on
    while (want.size() < 25) want.push_back({"", std::string(80, '7')});
    // Ten rows are spelled out and the rest are filled in as blank light grey, up to 25. In the
    // rows above, the literal is split after each \xFA because a hex escape would otherwise
    // swallow the digits that follow it.
    ExpectScreen(screen, want);
    // The cursor rests just behind the 14 characters of "Press Enter...", in the tenth row counted
    // from 0.
    EXPECT_EQ(cursorX, 14);
    EXPECT_EQ(cursorY, 9);
}

// One key that leaves the information screen, with what the menu then makes of it.
struct CarriedCase {
    const char* what;
    Step key;         // ends the information screen
    Draws menuAfter;  // what the menu draws after its first apply state
    bool formOpens;
};

class CarriedKey : public ProgramTest, public ::testing::WithParamInterface<CarriedCase> {};

// The ending key is not used up by the screen: the menu redraws from apply and handles it as if it
// had just been typed. With '2' the arrow goes on to information; with 's' nothing more is drawn
// and the form opens.
TEST_P(CarriedKey, TheKeyThatEndsTheInformationScreenIsTheMenusFirst) {
    const auto& c = GetParam();
    Run({Key('2'), Key('s'), c.key});
    const Draws prefix =
        StaticPictures() + CursorState('A') + CursorState('I') + StaticPictures() + CursorState('A');
    EXPECT_EQ(Drawings(), prefix + c.menuAfter);
    // Creating the file is the form's mark in the log, so a count of 0 proves that the form stayed
    // shut.
    EXPECT_EQ(LogLines("create KXNET.APP").size(), c.formOpens ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CarriedKey,
    ::testing::Values(CarriedCase{"Enter_is_refused", Key(13), Draws{"beep"} + CursorState('A'), false},
                      CarriedCase{"s_opens_the_form", Key('s'), {}, true},
                      CarriedCase{"2_moves_the_arrow", Key('2'), CursorState('I'), false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ProgramTest, AKeyTypedAheadEndsTheInformationScreenAtOnce) {
    // "s" and "2" arrive together: "s" chooses information, "2" is waiting
    // before the screen's wait begins and becomes the menu's first key.
    Run({Key('2'), Do([] {
             // Both keys enter the queue within one script step, so the second is already there
             // when the first is read. The numbers beside the characters are the keyboard's scan
             // codes for S and 2.
             kx::PushKey({'s', 0x1F});
             kx::PushKey({'2', 0x03});
         })});
    EXPECT_EQ(Drawings(), StaticPictures() + CursorState('A') + CursorState('I') + StaticPictures() +
                              CursorState('A') + CursorState('I'));
}

TEST_F(ProgramTest, ABreakDuringTheInformationWaitEndsAtTheMenusKeyRead) {
    // The break does not end the program inside the information wait. It only ends the wait, and
    // the menu's next key read turns it into code 255 with no report.
    const RunResult r = Run({Key('2'), Key('s'), Break()});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.kind, kx::EndKind::Break);
    EXPECT_EQ(r.report, "");
    // The menu was drawn again before its key read acted on the break.
    EXPECT_EQ(LogLines("initgraph").size(), 2U);
    // The arrow at apply is the last thing drawn in a fresh menu, so the second menu was complete.
    EXPECT_EQ(Drawings().back(), "Arrow.krx@300,80");
}

TEST_F(ProgramTest, TheFarewellFlashesNineColoursAndEndsWithZero) {
    std::vector<std::string> shownAtPauses;
    std::vector<int> colours;
    Options options;
    // The hook samples the screen at each pause, the only moments when the passing colours can be
    // seen. Column 26 is the first letter of the text, behind its 26 spaces.
    options.onPause = [&] {
        shownAtPauses.push_back(RowText(0));
        colours.push_back(AttrAt(26, 0));
    };
    const RunResult r = Run({Key('2'), Key('2'), Key('s')}, options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kx::EndKind::Normal);
    // The program ended by itself, not for want of keys.
    EXPECT_FALSE(r.scriptExhausted);
    const std::string credit = std::string(26, ' ') + "APP by TorvandQ";
    EXPECT_EQ(RowText(0), credit);
    EXPECT_EQ(RowText(1), "");
    // The last colour of the flash, 15, stays on the text after the end.
    EXPECT_EQ(AttrAt(26, 0), 15);
    EXPECT_EQ(kx::M().cursorX, 0);
    EXPECT_EQ(kx::M().cursorY, 1);
    EXPECT_EQ(kx::M().display, kx::DisplayMode::Text);
    EXPECT_EQ(LogLines("pause"), std::vector<std::string>(9, "pause 100"));
    EXPECT_EQ(shownAtPauses, std::vector<std::string>(9, credit));
    EXPECT_EQ(colours, (std::vector<int>{1, 9, 3, 11, 15, 11, 3, 9, 15}));
    // Nine pauses of 100 ms make 900,000,000 ns; the exact match means that nothing else moves the
    // clock in this run.
    EXPECT_EQ(r.elapsedNs, 900'000'000U);
}

TEST_F(ProgramTest, KeysPressedDuringTheFarewellAreLeftQueued) {
    Options options;
    // One key arrives per pause, and all nine are still queued at the end, so the farewell neither
    // reads keys nor is cut short by them.
    options.onPause = [] { kx::PushKey({'q', 0x10}); };
    const RunResult r = Run({Key('2'), Key('2'), Key('s')}, options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(kx::M().keys.size(), 9U);
}

}  // namespace
}  // namespace kxtest
