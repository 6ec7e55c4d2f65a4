// The picture loader through the menu: every failure's code, and no cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "platform/machine.h"
#include "tests/support/child.h"

namespace kxtest {
namespace {

// The frame is stored row by row, so (10, 10) is ten full widths plus 10. The coordinates are not
// checked against the frame's size.
std::uint8_t PixelAt(int x, int y) {
    return kx::M().frame[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)];
}

TEST_F(ProgramTest, APictureOf65535BytesLoads) {
    // A valid block padded to the largest size; the bytes past the image are ignored.
    std::string big = Picture(60, 80, 5);
    big.resize(65535, '\0');
    WriteFile("select.krx", big);
    // An empty script is enough, since the pictures are loaded and drawn before the menu reads its
    // first key.
    const RunResult r = Run({});
    EXPECT_TRUE(r.scriptExhausted) << r.report;
    // The point lies inside select.krx, so its colour shows that the image was drawn and not
    // merely read.
    EXPECT_EQ(PixelAt(10, 10), 5);
    EXPECT_EQ(kx::M().heapUsed, 4096U);  // the graphics work buffer alone stays
}

// One byte above the largest size that loads.
TEST_F(ProgramTest, APictureOf65536BytesEndsWith201BeforeTakingMemory) {
    std::string big = Picture(60, 80, 5);
    big.resize(65536, '\0');
    WriteFile("select.krx", big);
    const RunResult r = Run({});
    EXPECT_EQ(r.code, 201);
    // The fixed part up to and including "at " is 21 characters; the address after it is left out
    // of the comparison.
    EXPECT_EQ(r.report.substr(0, 21), "Runtime error 201 at ");
    // The pictures before it were released; this one never took a block.
    EXPECT_EQ(kx::M().heapUsed, 4096U);
}

// One way to spoil a picture file. The arrange function gets the running fixture because the files
// lie in that test's own directory.
struct LoadFailure {
    const char* what;
    std::function<void(ProgramTest&)> arrange;
    int code;
};

class PictureFailures : public ProgramTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(PictureFailures, EndTheProgramWithTheirCode) {
    // The file must be spoiled before the run starts, since the pictures are read on the way to
    // the menu.
    GetParam().arrange(*this);
    const RunResult r = Run({});
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_EQ(r.kind, kx::EndKind::Error);
    char head[32];
    // The code is padded to three digits, so 2 becomes "002" and the head stays 21 characters long
    // for every row.
    std::snprintf(head, sizeof head, "Runtime error %03d at ", GetParam().code);
    EXPECT_EQ(r.report.substr(0, 21), head);
    EXPECT_EQ(r.report.size(), 21U + 9U + 3U);  // SSSS:OOOO, ".", CR LF
    EXPECT_EQ(r.report.substr(r.report.size() - 3), ".\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureFailures,
    ::testing::Values(
        LoadFailure{"missing", [](ProgramTest& t) { std::filesystem::remove(t.Path("QUIT.krx")); }, 2},
        // A sysfs attribute claims 4096 bytes and gives a few: a short read.
        LoadFailure{"short_read",
                    [](ProgramTest& t) {
                        // The name has to be free first, because creating a symlink over an
                        // existing file throws.
                        std::filesystem::remove(t.Path("QUIT.krx"));
                        std::filesystem::create_symlink("/sys/devices/system/cpu/online", t.Path("QUIT.krx"));
                    },
                    100},
        LoadFailure{"too_large", [](ProgramTest& t) { t.WriteFile("QUIT.krx", std::string(70000, '\0')); },
                    201}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ProgramTest, NoRoomForABlockEndsWith203) {
    // The limit is set by a function handed to Run, and 100 bytes is less than even the 4096 of
    // the graphics work buffer.
    const RunResult r = Run([] { kx::M().heapLimit = 100; }, {});
    EXPECT_EQ(r.code, 203);
    EXPECT_EQ(r.report.substr(0, 21), "Runtime error 203 at ");
}

TEST_F(ProgramTest, TheGraphicsWorkBufferSharesTheHeapWithThePictures) {
    std::string big = Picture(60, 80, 5);
    big.resize(65535, '\0');
    WriteFile("select.krx", big);
    // Exactly enough: 4096 for the work buffer and 65535 for the picture make 69631 bytes.
    const RunResult fits = Run([] { kx::M().heapLimit = 4096 + 65535; }, {});
    EXPECT_TRUE(fits.scriptExhausted) << fits.report;
    // One byte less, 69630, and the last block no longer fits. The earlier pictures still load
    // because each one's block is given back before the next is taken. The drawings compared below
    // are those of this second run alone.
    const RunResult short_ = Run([] { kx::M().heapLimit = 4096 + 65534; }, {});
    EXPECT_EQ(short_.code, 203);
    // The four pictures before it were drawn.
    EXPECT_EQ(Drawings(), (std::vector<std::string>{"QUIT.krx@400,230", "INFO.KRX@400,160",
                                                    "APPLY.KRX@400,90", "Korax.krx@417,0"}));
}

// The drawing order is quit, info, apply, Korax, select, so losing the fourth leaves three on the
// screen and the fifth untouched.
TEST_F(ProgramTest, AMissingPictureLeavesThePicturesDrawnSoFar) {
    std::filesystem::remove(Path("Korax.krx"));
    const RunResult r = Run({});
    EXPECT_EQ(r.code, 2);
    // The error leaves the display in graphics mode.
    EXPECT_EQ(kx::M().display, kx::DisplayMode::Graphics);
    EXPECT_EQ(PixelAt(400, 230), FixtureColour("QUIT.krx"));
    EXPECT_EQ(PixelAt(400, 160), FixtureColour("INFO.KRX"));
    EXPECT_EQ(PixelAt(400, 90), FixtureColour("APPLY.KRX"));
    EXPECT_EQ(PixelAt(0, 0), 0);  // select.krx never came
}

TEST_F(ProgramTest, AReadOnlyPictureLoads) {
    // This replaces the mode bits, so nobody keeps write permission and an open for reading and
    // writing would fail for an ordinary user.
    std::filesystem::permissions(Path("Arrow.krx"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
    // As an unprivileged user too, for whom the mode bits count (the tests
    // may run as root).
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    for (const bool dropRoot : {false, true}) {
        SCOPED_TRACE(dropRoot ? "as a user" : "as the test's own user");
        // Each pass runs in a child process, because giving up root cannot be undone and would
        // carry over into later tests.
        const ChildResult c = InChild(
            [dropRoot] {
                // If root cannot be dropped the child stops here, and the missing "menu" text
                // fails the comparison instead of passing as root.
                if (dropRoot && !DropRoot()) ::_exit(1);
            },
            [this] {
                const RunResult r = Run({});
                // The frame drawn by the child is in the child's memory, so the pixel travels back
                // as text, after "menu" on success or the error report otherwise.
                return (r.scriptExhausted ? std::string("menu") : r.report) + " " +
                       std::to_string(PixelAt(300, 80));
            });
        ASSERT_TRUE(c.exited);
        EXPECT_EQ(c.out, "menu " + std::to_string(FixtureColour("Arrow.krx")));
    }
}

// One name goes to upper case and the other to lower, so folding in a single direction would not
// do. A picture not found would end the run with code 2 before the script is used up.
TEST_F(ProgramTest, PictureNamesMatchFilesOfAnyCase) {
    std::filesystem::rename(Path("Korax.krx"), Path("KORAX.KRX"));
    std::filesystem::rename(Path("QUIT.krx"), Path("quit.krx"));
    const RunResult r = Run({});
    EXPECT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(PixelAt(417, 0), FixtureColour("Korax.krx"));
}

TEST_F(ProgramTest, WithoutGraphicsTheFirstDrawingEndsWithCode1) {
    Options noGraphics;
    noGraphics.hasGraphics = false;
    const RunResult r = Run({}, noGraphics);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.kind, kx::EndKind::Error);
    EXPECT_EQ(RowText(0), "Graphics Error: Graphics not initialized (use InitGraph)");
    EXPECT_EQ(kx::M().display, kx::DisplayMode::Text);
    // The file is opened before the missing graphics are noticed, and no second picture is tried.
    // The next test relies on the same order: with the file gone, code 2 comes ahead of code 1.
    EXPECT_EQ(LogLines("open"), std::vector<std::string>{"open QUIT.krx"});
}

TEST_F(ProgramTest, WithoutGraphicsAMissingFirstPictureEndsWith2First) {
    std::filesystem::remove(Path("QUIT.krx"));
    Options noGraphics;
    noGraphics.hasGraphics = false;
    EXPECT_EQ(Run({}, noGraphics).code, 2);
}

TEST_F(ProgramTest, RemovingTheEraserEndsTheNextNonChoiceKeyWith2) {
    // The removal is a script step, so it happens after the first menu is drawn. Moving the arrow
    // then needs the eraser again and fails.
    const RunResult r = Run({Do([this] { std::filesystem::remove(Path("black.krx")); }), Key('2')});
    EXPECT_EQ(r.code, 2);
    // Both runs share one directory, so the file is put back before the second one starts.
    WriteFile("black.krx", Picture(30, 30, 0));
    const RunResult chosen = Run({Do([this] { std::filesystem::remove(Path("black.krx")); }), Key('s')});
    EXPECT_TRUE(chosen.scriptExhausted) << chosen.report;  // the form waits for its first answer
}

TEST_F(ProgramTest, AReplacedPictureShowsAtItsNextDrawing) {
    // The refused 'x' makes the menu redraw its state, which reads the arrow from disk again; a
    // kept copy would still show the old colour.
    const RunResult r = Run({Do([this] { WriteFile("Arrow.krx", Picture(30, 20, 12)); }), Key('x')});
    EXPECT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(PixelAt(300, 80), 12);
}

}  // namespace
}  // namespace kxtest
