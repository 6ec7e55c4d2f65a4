// A break at every point where the program waits: each menu key read, each
// answer, a refusal beep, each flash of the farewell. Each ends with 255
// and no report, and leaves on the disk what had reached it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/program/fixture.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

std::string Answer(int i) {
    return std::string(static_cast<std::size_t>(5 + 6 * i), static_cast<char>('a' + i));
}

std::vector<Step> Answers(int from, int to) {
    std::vector<Step> steps;
    for (int i = from; i <= to; ++i) steps = steps + Line(Answer(i));
    return steps;
}

class Breaks : public ProgramTest {
   public:
    void SetUp() override {
        ProgramTest::SetUp();
        const RunResult r = Run(std::vector<Step>{Key('s')} + Answers(1, 20));
        ASSERT_TRUE(r.scriptExhausted) << r.report;
        whole_ = ReadFile("KXNET.APP");
    }

    static void ExpectBreak(const RunResult& r) {
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.kind, kx::EndKind::Break);
        EXPECT_EQ(r.report, "");
        EXPECT_TRUE(kx::M().keys.empty());
        EXPECT_FALSE(kx::M().toneOn);
    }

    std::string whole_;  // the file of a whole application
};

TEST_F(Breaks, AtEachMenuKeyReadAfterAnApplication) {
    const std::vector<std::pair<const char*, std::vector<Step>>> reads = {
        {"apply", {}},
        {"information", {Key('2')}},
        {"quit", {Key('2'), Key('2')}},
        {"apply after a refusal", {Key('x')}},
        {"the scan code's read after its 0", {ScanKey(72)}},
    };
    for (const auto& [where, keys] : reads) {
        SCOPED_TRACE(where);
        const RunResult r = Run(std::vector<Step>{Key('s')} + Answers(1, 20) + keys + Break());
        ExpectBreak(r);
        EXPECT_EQ(kx::M().display, kx::DisplayMode::Graphics);
        EXPECT_EQ(ReadFile("KXNET.APP"), whole_);
    }
}

TEST_F(Breaks, AtEachAnswerKeepsTheWholeBuffersWritten) {
    // Before the first answer nothing is written; before the last, all but
    // the last two lines have been handed to the file.
    const std::size_t lastTwo = Answer(19).size() + Answer(20).size() + 4;
    std::size_t before = 0;
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        std::uintmax_t onDisk = 0;
        const RunResult r = Run(std::vector<Step>{Key('s')} + Answers(1, i - 1) + Type("half") +
                                Do([&] { onDisk = fs::file_size(Path("KXNET.APP")); }) + Break());
        ExpectBreak(r);
        EXPECT_EQ(onDisk % 128, 0U);
        EXPECT_GE(onDisk, before);
        before = onDisk;
        EXPECT_EQ(ReadFile("KXNET.APP"), whole_.substr(0, onDisk));
        EXPECT_TRUE(RowText(kx::M().cursorY - 1).ends_with("half^C")) << RowText(kx::M().cursorY - 1);
        if (i == 1) {
            EXPECT_EQ(onDisk, 0U);
        }
        if (i == 20) {
            EXPECT_EQ(onDisk, (whole_.size() - lastTwo) / 128 * 128);
        }
    }
}

TEST_F(Breaks, DuringARefusalBeepEndsAtTheNextKeyRead) {
    Options options;
    options.onPause = [] { kx::NoteBreak(); };
    const RunResult r = Run({Key('x')}, options);
    ExpectBreak(r);
    // The beep ran out and the state was drawn again before the key read acted.
    EXPECT_EQ(Drawings(),
              StaticPictures() + CursorState('A') + std::vector<std::string>{"beep"} + CursorState('A'));
    EXPECT_EQ(LogLines("notone").size(), 1U);
}

TEST_F(Breaks, DuringEachFarewellFlash) {
    const std::string credit = std::string(26, ' ') + "APP by TorvandQ";
    for (int flash = 1; flash <= 9; ++flash) {
        SCOPED_TRACE("flash " + std::to_string(flash));
        int pauses = 0;
        Options options;
        options.onPause = [&] {
            if (++pauses == flash) kx::NoteBreak();
        };
        const RunResult r = Run({Key('2'), Key('2'), Key('s')}, options);
        EXPECT_EQ(RowText(0), credit);
        if (flash < 9) {
            // Acted on at the end of the next flash's write.
            ExpectBreak(r);
            EXPECT_EQ(pauses, flash);
            EXPECT_EQ(RowText(1), "^C");
        } else {
            // After the last flash no console write comes: the program ends
            // normally before the break is acted on.
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.kind, kx::EndKind::Normal);
            EXPECT_EQ(RowText(1), "");
        }
        EXPECT_EQ(ReadFile("KXNET.APP"), whole_);
    }
}

}  // namespace
}  // namespace kxtest
