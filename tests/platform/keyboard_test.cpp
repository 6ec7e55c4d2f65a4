// Keys: the line editor, single keys with scan codes, the queue's bound,
// the break, and the waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/harness.h"

using kx::M;
using kxtest::Break;
using kxtest::Do;
using kxtest::Enter;
using kxtest::Key;
using kxtest::Line;
using kxtest::RowText;
using kxtest::RunScripted;
using kxtest::ScanKey;
using kxtest::Step;
using kxtest::Type;

namespace {

// One answer typed from start to finish. The keys must end with Enter, since ReadAnswerLine does
// not return before it.
struct EditCase {
    const char* name;
    std::vector<Step> keys;
    std::string want;     // the answer
    std::string wantRow;  // what the echo left on row 0
};

TEST(LineEditor, Keys) {
    // Erased characters stay behind as a template, and the copying keys take it up from the
    // current position. In the last case "abcd" is erased, X takes position 0, and Ctrl-F adds
    // positions 1 to 3, giving "Xbcd".
    const EditCase cases[] = {
        {"Enter alone", {Enter()}, "", ""},
        {"plain text", Line("Hello, World"), "Hello, World", "Hello, World"},
        {"code page 437 bytes", Line("\x82\xFA\xF0"), "\x82\xFA\xF0", "\x82\xFA\xF0"},
        {"bytes 127 and 255 are characters", Line("\x7F\xFF"), "\x7F\xFF", "\x7F\xFF"},
        {"backspace", Type("abc") + Key(8) + Line("d"), "abd", "abd"},
        {"Ctrl-S erases too", Type("abc") + Key(19) + Key(19) + Line("x"), "ax", "ax"},
        {"backspace on an empty line", Type("") + Key(8) + Line("a"), "a", "a"},
        {"Escape erases the line", Type("abc") + Key(27) + Line("z"), "z", "z"},
        {"Ctrl-A erases the line", Type("abc") + Key(1) + Line("yz"), "yz", "yz"},
        {"controls, Ctrl-C and Ctrl-Z ignored",
         Type("a") + Key(3) + Key(26) + Key(9) + Key(10) + Key(7) + Line("b"), "ab", "ab"},
        {"keys without a character ignored", Type("a") + ScanKey(72) + ScanKey(75) + Line("b"), "ab", "ab"},
        {"Ctrl-D on an empty template", Type("a") + Key(4) + Key(6) + Enter(), "a", "a"},
        {"Ctrl-D copies back erased characters", Type("abc") + Key(8) + Key(8) + Key(4) + Enter(), "ab",
         "ab"},
        {"Ctrl-F copies back all erased", Type("abcd") + Key(27) + Type("X") + Key(6) + Enter(), "Xbcd",
         "Xbcd"},
    };
    for (const EditCase& c : cases) {
        std::string answer;
        const auto r = RunScripted([&] { answer = ReadAnswerLine(); }, c.keys);
        SCOPED_TRACE(c.name);
        // An exhausted script would mean that the editor was still waiting for keys after Enter.
        EXPECT_FALSE(r.scriptExhausted);
        EXPECT_EQ(answer, c.want);
        EXPECT_EQ(RowText(0), c.wantRow);
        EXPECT_EQ(M().cursorX, 0);  // Enter echoed CR LF
        EXPECT_EQ(M().cursorY, 1);
    }
}

// Typed characters replace the template at their own positions and the rest of it stays. After
// "pre", Escape and "ab" the template is "abevious", which Ctrl-F completes from position 2.
TEST(LineEditor, TemplateIsThePreviousLineOverwrittenAsTyped) {
    const struct {
        const char* name;
        std::vector<Step> second;
        std::string want;
    } cases[] = {
        {"Ctrl-F copies the whole previous line", {Key(6), Enter()}, "previous"},
        {"Ctrl-D copies one at a time", {Key(4), Key(4), Key(4), Enter()}, "pre"},
        {"typing overwrites position by position", Type("XY") + Key(4) + Key(6) + Enter(), "XYevious"},
        {"Ctrl-F past the template's end gives nothing", Type("previously") + Key(6) + Enter(), "previously"},
        {"erased characters of this line replace the old ones", Type("XYZ") + Key(27) + Key(6) + Enter(),
         "XYZvious"},
        {"erasing and copying back", Type("pre") + Key(27) + Type("ab") + Key(6) + Enter(), "abevious"},
    };
    for (const auto& c : cases) {
        std::string first, second;
        RunScripted(
            [&] {
                first = ReadAnswerLine();
                second = ReadAnswerLine();
            },
            Line("previous") + c.second);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first, "previous");
        EXPECT_EQ(second, c.want);
        EXPECT_EQ(RowText(1), c.want);
    }
    // The template is the previous line itself, not the longest one seen.
    std::string third;
    // If Enter left the longer line's tail in the template, Ctrl-F would give "xycdefgh" here.
    RunScripted(
        [&] {
            ReadAnswerLine();
            ReadAnswerLine();
            third = ReadAnswerLine();
        },
        Line("abcdefgh") + Line("xy") + Key(6) + Enter());
    EXPECT_EQ(third, "xy");
}

TEST(LineEditor, HoldsAtMost126) {
    const std::string full(126, 'a');
    std::string answer, again;
    const auto r = RunScripted(
        [&] {
            answer = ReadAnswerLine();
            again = ReadAnswerLine();
        },
        Type(full) + Type("bcd") + Enter() + Type("x") + Key(6) + Type("yz") + Enter());
    EXPECT_EQ(answer, full);
    EXPECT_EQ(RowText(0) + RowText(1), full);       // the 127th and later were not echoed
    EXPECT_EQ(r.bells, 0);                          // nor sounded
    // After x, Ctrl-F copies template positions 1 to 125, which fills the line again, so yz is
    // dropped as well.
    EXPECT_EQ(again, "x" + std::string(125, 'a'));  // Ctrl-F stops at the limit too
}

// What a front end sees of the answer being edited: its length while a line
// is read, -1 outside one.
TEST(LineEditor, TellsTheLengthOfTheAnswerWhileItReads) {
    std::vector<int> seen;
    // This step runs between keys, while ReadAnswerLine waits inside the body, so it sees the
    // length as the editing goes on.
    const auto look = Do([&] { seen.push_back(M().lineLength); });
    RunScripted(
        [&] {
            seen.push_back(M().lineLength);
            ReadAnswerLine();
            seen.push_back(M().lineLength);
        },
        std::vector<Step>{look} + Type("abc") + look + Key(8) + look + Key(27) + look +
            Type(std::string(130, 'x')) + look + Enter());
    // In order: before the call, at its start, after abc, after backspace, after Escape, after 130
    // characters held to 126, and after the return.
    EXPECT_EQ(seen, (std::vector<int>{-1, 0, 3, 2, 0, 126, -1}));
}

// TakeKey hands over such a key as 0 and keeps its scan code in pendingScan. ReadAnswerLine then
// treats the number as a typed character: 72 is H, while 31 lies below the printable codes and is
// dropped.
TEST(LineEditor, AScanCodeLeftPendingIsTheFirstKeyAsItsByte) {
    const struct {
        const char* name;
        std::vector<Step> keys;  // the first key is taken by TakeKey
        std::string want;
    } cases[] = {
        {"up arrow's 72 is H", std::vector<Step>{ScanKey(72)} + Line("i"), "Hi"},
        {"F1's 59 is a semicolon", std::vector<Step>{ScanKey(59)} + Line("x"), ";x"},
        {"Alt+F's 33 is an exclamation mark", std::vector<Step>{ScanKey(33), Enter()}, "!"},
        {"Alt+S's 31 is a control code, ignored", std::vector<Step>{ScanKey(31)} + Line("ok"), "ok"},
        {"before the keys already queued",
         std::vector<Step>{Do([] {
             // Both keys are queued in one step. TakeKey removes the first and leaves 80 pending,
             // so P must come ahead of q.
             kx::PushKey({0, 80});
             kx::PushKey({'q', 16});
         })} +
             Enter(),
         "Pq"},
    };
    for (const auto& c : cases) {
        std::string answer;
        const auto r = RunScripted(
            [&] {
                EXPECT_EQ(TakeKey(), 0);
                answer = ReadAnswerLine();
            },
            c.keys);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(r.scriptExhausted);
        EXPECT_EQ(answer, c.want);
        EXPECT_EQ(RowText(0), c.want);
        EXPECT_EQ(M().pendingScan, -1);
    }
}

// Seven calls empty five keys: the two without a character take two calls each. A key with
// character 3 arrives as plain 3 and is not a break.
TEST(Keys, TakeKeyGivesScanCodesAfterZero) {
    std::vector<int> got;
    RunScripted(
        [&] {
            for (int i = 0; i < 7; ++i) got.push_back(TakeKey());
        },
        {ScanKey(72), Key('a', 30), Key(3, 46), ScanKey(59), Key(13, 28)});
    EXPECT_EQ(got, (std::vector<int>{0, 72, 'a', 3, 0, 59, 13}));
}

TEST(Keys, KeyWaitingTakesNothingAndSeesThePendingScan) {
    std::vector<int> got;
    RunScripted(
        [&] {
            got.push_back(KeyWaiting());
            got.push_back(KeyWaiting());  // asked again with nothing between: waits for the script
            got.push_back(TakeKey());
            got.push_back(KeyWaiting());  // the scan code is pending
            got.push_back(TakeKey());
            // This is answered false at once although the script is used up, because a key was
            // taken since the question before.
            got.push_back(KeyWaiting());
        },
        {ScanKey(80)});
    EXPECT_EQ(got, (std::vector<int>{false, true, 0, true, 80, false}));
}

TEST(Keys, AnInfoScreenLoopOnKeyWaitingSleepsUntilAKey) {
    int calls = 0;
    const auto r = RunScripted(
        [&] {
            while (!KeyWaiting()) ++calls;
        },
        {Do([] {}), Do([] {}), Key('q')});
    EXPECT_FALSE(r.scriptExhausted);
    EXPECT_EQ(calls, 1);  // one quick false answer, then one sleep until the key
    // KeyWaiting leaves the key in the queue for whatever read follows the loop.
    EXPECT_EQ(M().keys.size(), 1U);
}

TEST(Keys, QueueHoldsFifteenAndDropsTheRestWithABeep) {
    std::vector<int> got;
    const auto r = RunScripted(
        [&] {
            // The first call finds an empty queue and waits, which lets the script push all 20
            // keys at once. The oldest 15, a to o, are kept.
            for (int i = 0; i < 15; ++i) got.push_back(TakeKey());
        },
        {Do([] {
            for (int i = 0; i < 20; ++i) kx::PushKey(kx::Keystroke{static_cast<std::uint8_t>('a' + i), 0});
        })});
    std::vector<int> want(15);
    for (int i = 0; i < 15; ++i) want[static_cast<std::size_t>(i)] = 'a' + i;
    EXPECT_EQ(got, want);
    EXPECT_EQ(M().queueOverflows, 5U);
    EXPECT_EQ(r.overflowBeeps, 5);
}

// The break is noted before the body starts, so each call finds it at its first check and must not
// return. It wins over a waiting key and a pending scan code, and discards both.
TEST(Break, ActedOnAtKeyReadsAndConsoleWrites) {
    const struct {
        const char* name;
        std::function<void()> body;
        std::string wantRow0;
    } cases[] = {
        {"TakeKey", [] { TakeKey(); }, "^C"},
        {"TakeKey with a pending scan",
         [] {
             M().pendingScan = 72;
             TakeKey();
         },
         "^C"},
        {"ReadAnswerLine", [] { ReadAnswerLine(); }, "^C"},
        {"ReadAnswerLine with a pending scan",
         [] {
             M().pendingScan = 72;
             ReadAnswerLine();
         },
         "^C"},
        {"end of a WriteText", [] { WriteText("abc"); }, "abc^C"},
        {"end of a WriteLine", [] { WriteLine("abc"); }, "abc"},
    };
    for (const auto& c : cases) {
        const auto r = RunScripted(
            [&] {
                PushKey(kx::Keystroke{'k', 0});
                kx::NoteBreak();
                c.body();
                ADD_FAILURE() << "went on after the break";
            },
            {});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.kind, kx::EndKind::Break);
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.report, "");
        EXPECT_TRUE(M().keys.empty());
        EXPECT_EQ(M().pendingScan, -1);
        EXPECT_EQ(RowText(0), c.wantRow0);
        EXPECT_EQ(M().cursorX, 0);  // "^C" and a line end
    }
    // This reads the screen left by the last case, so WriteLine must stay at the end of the table.
    // Its break is acted on after the line end, which puts ^C on row 1.
    EXPECT_EQ(RowText(1), "^C");  // after WriteLine's own line end
}

// The break stays noted through these calls, none of which may end the run or lose it. KeyWaiting
// gives true both times, so a loop on it goes on to a TakeKey, which acts on the break.
TEST(Break, NotActedOnByKeyWaitingPauseOrOtherCalls) {
    std::vector<int> got;
    const auto r = RunScripted(
        [&] {
            kx::NoteBreak();
            got.push_back(KeyWaiting());  // counts as a waiting key
            PauseMs(30);
            StartTone(262);
            StopTone();
            SetTextColour(12);
            ClearScreen();
            got.push_back(KeyWaiting());
            TakeKey();
        },
        {});
    EXPECT_EQ(got, (std::vector<int>{true, true}));
    EXPECT_EQ(r.code, 255);
    // The pause and the tones took effect in spite of the waiting break.
    EXPECT_EQ(kxtest::LogLines(), (std::vector<std::string>{"pause 30", "tone 262", "notone"}));
}

TEST(Break, ArrivingWhileAKeyIsAwaited) {
    // The empty step comes first, so TakeKey is already waiting when the break arrives.
    auto r = RunScripted([] { TakeKey(); }, {Do([] {}), Break()});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(RowText(0), "^C");

    // What was typed before the break stays on the row, followed by ^C; c and d are not reached.
    r = RunScripted([] { ReadAnswerLine(); }, Type("ab") + Break() + Type("cd"));
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(RowText(0), "ab^C");
    EXPECT_EQ(M().cursorY, 1);
}

TEST(Time, PauseSleepsOnTheClockAndToneUsesTheDivisor) {
    const auto r = RunScripted(
        [] {
            PauseMs(0);
            PauseMs(55);
            StartTone(262);
            EXPECT_TRUE(M().toneOn);
            // 1193181 / 262 is 4554.12, cut to 4554.
            EXPECT_EQ(M().toneDivisor, 4554);
            PauseMs(65535);
            StopTone();
            EXPECT_FALSE(M().toneOn);
            StartTone(1);  // the divisor saturates at 16 bits
            EXPECT_EQ(M().toneDivisor, 0xFFFF);
            // Zero is a request for silence, so it must not reach the division.
            StartTone(0);
            EXPECT_FALSE(M().toneOn);
        },
        {});
    // Only the pauses move the clock: 0 + 55 + 65535 ms. In nanoseconds that is about 6.6e10,
    // beyond 32 bits, hence the wide constants.
    EXPECT_EQ(r.elapsedNs, (55ULL + 65535ULL) * 1000000ULL);
    EXPECT_NEAR(kx::ToneHz(4554), 262.007, 0.001);
    // The filter "tone" leaves out the "notone" of StopTone.
    EXPECT_EQ(kxtest::LogLines("tone"), (std::vector<std::string>{"tone 262", "tone 1", "tone 0"}));
}

TEST(Time, TheToneDivisorIsTheIntegerQuotient) {
    // 1193181 div f, never rounded: 440 Hz is 2711.77, 3000 Hz 397.73.
    const struct {
        // 19 Hz is the lowest whole frequency whose divisor fits 16 bits: 18 Hz would need 66287.
        // At the other end 65535 Hz gives 18.2, cut to 18.
        std::uint16_t hz, divisor;
    } cases[] = {{262, 4554}, {440, 2711}, {1000, 1193}, {3000, 397}, {19, 62799}, {65535, 18}};
    for (const auto& c : cases) {
        std::uint16_t divisor = 0;
        RunScripted(
            [&] {
                StartTone(c.hz);
                divisor = M().toneDivisor;
            },
            {});
        EXPECT_EQ(divisor, c.divisor) << c.hz << " Hz";
    }
}

}  // namespace
