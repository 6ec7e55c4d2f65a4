// The information and farewell screens, and the key carried from the one
// into the menu.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/machine.h"

namespace kxtest {
namespace {

using Draws = std::vector<std::string>;

TEST_F(ProgramTest, TheInformationScreenAsFinished) {
    std::vector<std::string> rows;
    int cursorX = -1, cursorY = -1;
    std::uint8_t titleAttr = 0, textAttr = 0, promptAttr = 0;
    Run({Key('2'), Key('s'), Do([&] {
             for (int r = 0; r < 11; ++r) rows.push_back(RowText(r));
             cursorX = kx::M().cursorX;
             cursorY = kx::M().cursorY;
             titleAttr = AttrAt(29, 0);
             textAttr = AttrAt(3, 2);
             promptAttr = AttrAt(0, 9);
         }),
         Key(13)});
    const std::vector<std::string> want = {
        std::string(29, ' ') + "KoRAX",
        "",
        "   KoRAX is a fast-growing net that is dedicated to H/P and ART",
        "The only boards that will get accepted to obtain KoRAX are H/P boards",
        "KoRAX guarantees NO BULLSHIT and that the net will be straight foreward.",
        "One of the main rules of KoRAX applies ALL the time. NO WAREZ PUPPIES!!",
        "KoRAX is looking for support from couriering,hacking,virii, and art groups.",
        std::string("U/l this app to The Null Zone: 713\xFA") + "555\xFA" + "0147",
        "",
        "Press Enter...",
        ""};
    EXPECT_EQ(rows, want);
    EXPECT_EQ(cursorX, 14);
    EXPECT_EQ(cursorY, 9);
    EXPECT_EQ(titleAttr, 9);
    EXPECT_EQ(textAttr, 3);
    EXPECT_EQ(promptAttr, 12);
}

struct CarriedCase {
    const char* what;
    Step key;         // ends the information screen
    Draws menuAfter;  // what the menu draws after its first apply state
    bool formOpens;
};

class CarriedKey : public ProgramTest, public ::testing::WithParamInterface<CarriedCase> {};

TEST_P(CarriedKey, TheKeyThatEndsTheInformationScreenIsTheMenusFirst) {
    const auto& c = GetParam();
    Run({Key('2'), Key('s'), c.key});
    const Draws prefix =
        StaticPictures() + CursorState('A') + CursorState('I') + StaticPictures() + CursorState('A');
    EXPECT_EQ(Drawings(), prefix + c.menuAfter);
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
             kx::PushKey({'s', 0x1F});
             kx::PushKey({'2', 0x03});
         })});
    EXPECT_EQ(Drawings(), StaticPictures() + CursorState('A') + CursorState('I') + StaticPictures() +
                              CursorState('A') + CursorState('I'));
}

TEST_F(ProgramTest, ABreakDuringTheInformationWaitEndsAtTheMenusKeyRead) {
    const RunResult r = Run({Key('2'), Key('s'), Break()});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.kind, kx::EndKind::Break);
    EXPECT_EQ(r.report, "");
    // The menu was drawn again before its key read acted on the break.
    EXPECT_EQ(LogLines("initgraph").size(), 2U);
    EXPECT_EQ(Drawings().back(), "Arrow.krx@300,80");
}

TEST_F(ProgramTest, TheFarewellFlashesNineColoursAndEndsWithZero) {
    std::vector<std::string> shownAtPauses;
    std::vector<int> colours;
    Options options;
    options.onPause = [&] {
        shownAtPauses.push_back(RowText(0));
        colours.push_back(AttrAt(26, 0));
    };
    const RunResult r = Run({Key('2'), Key('2'), Key('s')}, options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kx::EndKind::Normal);
    EXPECT_FALSE(r.scriptExhausted);
    const std::string credit = std::string(26, ' ') + "APP by TorvandQ";
    EXPECT_EQ(RowText(0), credit);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(AttrAt(26, 0), 15);
    EXPECT_EQ(kx::M().cursorX, 0);
    EXPECT_EQ(kx::M().cursorY, 1);
    EXPECT_EQ(kx::M().display, kx::DisplayMode::Text);
    EXPECT_EQ(LogLines("pause"), std::vector<std::string>(9, "pause 100"));
    EXPECT_EQ(shownAtPauses, std::vector<std::string>(9, credit));
    EXPECT_EQ(colours, (std::vector<int>{1, 9, 3, 11, 15, 11, 3, 9, 15}));
    EXPECT_EQ(r.elapsedNs, 900'000'000U);
}

TEST_F(ProgramTest, KeysPressedDuringTheFarewellAreLeftQueued) {
    Options options;
    options.onPause = [] { kx::PushKey({'q', 0x10}); };
    const RunResult r = Run({Key('2'), Key('2'), Key('s')}, options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(kx::M().keys.size(), 9U);
}

}  // namespace
}  // namespace kxtest
