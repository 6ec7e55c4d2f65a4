// Disk faults on the whole program: a disk that fills up at each write-out
// of the application file and at its close, no file handle left, and
// pictures that change on the disk between two drawings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/program/fixture.h"
#include "tests/support/child.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// Twenty answers of growing length, 5 to 119 characters: the file spans
// eleven 128-byte write-outs and ends with 31 bytes in the buffer.
std::array<std::string, 20> WholeFormAnswers() {
    std::array<std::string, 20> a;
    for (std::size_t i = 0; i < 20; ++i) a[i] = std::string(5 + 6 * i, static_cast<char>('a' + i));
    return a;
}

std::vector<Step> WholeForm() {
    std::vector<Step> steps{Key('s')};
    for (const std::string& answer : WholeFormAnswers()) steps = steps + Line(answer);
    return steps;
}

// The file the whole form writes, 1,439 bytes.
std::string WholeFile() {
    return ApplicationFile(WholeFormAnswers());
}

using FaultTest = ProgramTest;

// Lets at most `bytes` reach any file; the write past them fails with
// EFBIG instead of killing the process.
void FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

TEST_F(FaultTest, AFullDiskAtEachWriteOutAndAtCloseKeepsTheWholeBuffersWritten) {
    const std::string want = WholeFile();
    ASSERT_EQ(want.size(), 1439U);
    const std::size_t writeOuts = 11;

    // Room for k buffers: the (k+1)-th write-out fails; for the last k the
    // close's write of the part-filled buffer fails.
    for (std::size_t k = 0; k <= writeOuts; ++k) {
        SCOPED_TRACE("room for " + std::to_string(k) + " buffers");
        fs::remove(Path("KXNET.APP"));
        const ChildResult c = InChild([k] { FileSizeLimit(128 * k); },
                                      [this] {
                                          const RunResult r = Run(WholeForm());
                                          return Describe(r.code, r.report);
                                      });
        ASSERT_TRUE(c.exited);
        EXPECT_TRUE(c.out.starts_with("code 101\nreport Runtime error 101 at ")) << c.out;
        EXPECT_EQ(ReadFile("KXNET.APP"), want.substr(0, 128 * k));
    }
}

TEST_F(FaultTest, ADiskThatTakesPartOfABufferKeepsThatPart) {
    const std::string want = WholeFile();
    for (const std::size_t room : {std::size_t{50}, std::size_t{128 * 3 + 1}, std::size_t{1438}}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        fs::remove(Path("KXNET.APP"));
        const ChildResult c = InChild([room] { FileSizeLimit(room); },
                                      [this] {
                                          const RunResult r = Run(WholeForm());
                                          return Describe(r.code, r.report);
                                      });
        ASSERT_TRUE(c.exited);
        EXPECT_TRUE(c.out.starts_with("code 101\nreport Runtime error 101 at ")) << c.out;
        EXPECT_EQ(ReadFile("KXNET.APP"), want.substr(0, room));
    }
    // With room for the whole file nothing fails.
    fs::remove(Path("KXNET.APP"));
    const ChildResult c =
        InChild([&] { FileSizeLimit(want.size()); },
                [this] {
                    const RunResult r = Run(WholeForm());
                    return std::string(r.scriptExhausted ? "menu" : Describe(r.code, r.report));
                });
    EXPECT_EQ(c.out, "menu");
    EXPECT_EQ(ReadFile("KXNET.APP"), want);
}

// Allows no new file descriptor at all: the limit is the lowest free one.
void NoMoreHandles() {
    const int lowest = ::dup(0);
    ::close(lowest);
    const rlimit lim{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    ::setrlimit(RLIMIT_NOFILE, &lim);
}

TEST_F(FaultTest, NoFileHandleLeftEndsWithCode4) {
    // At the first picture: nothing drawn yet. One run beforehand lets the
    // sanitizers' run-time do its first checks while it can still open a
    // pipe; it needs descriptors of its own for them.
    ChildResult c =
        InChild([] {},
                [this] {
                    Run({});
                    NoMoreHandles();
                    const RunResult r = Run({});
                    return Describe(r.code, r.report) + "\ndrawn " + std::to_string(Drawings().size());
                });
    ASSERT_TRUE(c.exited);
    EXPECT_TRUE(c.out.starts_with("code 4\nreport Runtime error 004 at ")) << c.out;
    EXPECT_NE(c.out.find("\ndrawn 0"), std::string::npos) << c.out;

    // At the application file: the title is up, no file was made.
    c = InChild([] {},
                [this] {
                    const RunResult r = Run({Do(NoMoreHandles), Key('s')});
                    return Describe(r.code, r.report) + "\nrow0 " + RowText(0);
                });
    ASSERT_TRUE(c.exited);
    EXPECT_TRUE(c.out.starts_with("code 4\nreport Runtime error 004 at ")) << c.out;
    EXPECT_NE(c.out.find("KoRAX APP"), std::string::npos) << c.out;
    EXPECT_FALSE(fs::exists(Path("KXNET.APP")));
}

std::uint8_t PixelAt(int x, int y) {
    return kx::M().frame[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)];
}

struct Change {
    const char* what;
    std::function<void(ProgramTest&)> change;  // done to "Arrow.krx" while the menu waits
    int code;                                  // 0: the menu goes on
};

class PictureChanges : public ProgramTest, public ::testing::WithParamInterface<Change> {};

// The arrow is drawn, changed on the disk, and drawn again after a refused key.
TEST_P(PictureChanges, BetweenTwoDrawings) {
    ASSERT_EQ(FixtureColour("Arrow.krx"), 15);
    const RunResult r = Run({Do([this] { GetParam().change(*this); }), Key('x')});
    if (GetParam().code == 0) {
        EXPECT_TRUE(r.scriptExhausted) << r.report;
        // What could not be drawn leaves the arrow of the first drawing.
        EXPECT_EQ(PixelAt(300, 80), 15);
        EXPECT_EQ(kx::M().heapUsed, kx::kGraphWorkBuffer);  // every picture's block was released
    } else {
        EXPECT_EQ(r.code, GetParam().code);
        EXPECT_EQ(r.kind, kx::EndKind::Error);
    }
    // Either way the eraser before it was drawn anew.
    EXPECT_EQ(Drawings().back(), GetParam().code == 0 ? "Arrow.krx@300,80" : "black.krx@300,140");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureChanges,
    ::testing::Values(
        Change{"Deleted", [](ProgramTest& t) { fs::remove(t.Path("Arrow.krx")); }, 2},
        Change{"TruncatedToNothing", [](ProgramTest& t) { t.WriteFile("Arrow.krx", ""); }, 0},
        Change{"TruncatedInsideTheHeader", [](ProgramTest& t) { t.WriteFile("Arrow.krx", "\x1d"); }, 0},
        Change{"TruncatedInsideThePixels",
               [](ProgramTest& t) { t.WriteFile("Arrow.krx", Picture(30, 20, 12).substr(0, 100)); }, 0},
        Change{
            "ReplacedByAFileTooLarge",
            [](ProgramTest& t) { t.WriteFile("Arrow.krx", Picture(30, 20, 12) + std::string(65536, '\0')); },
            201},
        Change{"ReplacedByADirectory",
               [](ProgramTest& t) {
                   fs::remove(t.Path("Arrow.krx"));
                   fs::create_directory(t.Path("Arrow.krx"));
               },
               5},
        Change{"ReplacedByADanglingLink",
               [](ProgramTest& t) {
                   fs::remove(t.Path("Arrow.krx"));
                   fs::create_symlink("gone.krx", t.Path("Arrow.krx"));
               },
               2}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kxtest
