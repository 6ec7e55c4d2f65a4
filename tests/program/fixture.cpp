/*
 * Gives a test its own directory of small pictures, runs the program there under a script, and
 * turns what it leaves behind into values that are easy to compare. SetUp makes the directory and
 * moves the process into it, Run hands the program to RunScripted, and TearDown moves back and
 * deletes it. Of the free functions, some state what is expected and others read what happened.
 * Drawings and ScreenRows read the machine's shared log and screen, so their result depends on
 * when they are called.
 */
#include "fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "menu/menu.h"
#include "platform/planar.h"

namespace kxtest {

namespace {

struct FixturePicture {
    const char* name;
    int width;
    int height;
    std::uint8_t colour;
};

// Small stand-ins, each in a colour of its own; the arrow fits inside the
// eraser with ten rows to spare.
const FixturePicture kPictures[] = {
    {"QUIT.krx", 40, 20, 4},   {"INFO.KRX", 40, 20, 2},  {"APPLY.KRX", 40, 20, 1},  {"Korax.krx", 50, 30, 14},
    {"select.krx", 60, 80, 5}, {"black.krx", 30, 30, 0}, {"Arrow.krx", 30, 20, 15},
};

}  // namespace

// Answers 7 to 9 and 10 to 12 are each joined into one line, with no quoting: a comma inside an
// answer looks like a separator. The last three are the essay's lines.
std::string ApplicationFile(const std::array<std::string, 20>& a) {
    const std::string e = "\r\n";
    return "HANDLE:" + a[0] + e + "REAL NAME:" + a[1] + e + "BOARD NAME:" + a[2] + e +
           "BBS MAILER NODE:" + a[3] + e + "BBS PROG:" + a[4] + e + "CITY/STATE:" + a[5] + e +
           "VOICE NUMBER:" + a[6] + e + e + "THREE CO'S:" + e + a[7] + "," + a[8] + "," + a[9] + e + e +
           "THREE NETS:" + e + a[10] + "," + a[11] + "," + a[12] + e + e + "MODEM SPEED/TYPE:" + a[13] + e +
           "POLL:" + a[14] + e + "AFFILIATIONS:" + a[15] + e + "MAILER:" + a[16] + e + e + "ESSAY:" + e + e +
           a[17] + e + a[18] + e + a[19] + e;
}

std::string Picture(int width, int height, std::uint8_t colour) {
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), colour);
    const auto block = kx::EncodePlanar(pixels, width, height);
    return {block.begin(), block.end()};
}

// The name must match in its capitals too. 0xFF marks an unknown name; 0 could not, being the
// colour of black.krx.
std::uint8_t FixtureColour(const std::string& name) {
    for (const auto& p : kPictures)
        if (name == p.name) return p.colour;
    return 0xFF;
}

void ProgramTest::SetUp() {
    oldDir_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One directory, not nested: a parameterised suite's name holds a '/',
    // and a parent left behind by another user would block this one. A
    // unique suffix, since another build's run of the same test may be
    // going on beside this one.
    std::string leaf = "kxapp-program-" + std::string(info->test_suite_name()) + "-" + info->name();
    // For example, "Table/FormFile" becomes "Table-FormFile"; a '/' left in would name a directory
    // that does not exist.
    std::replace(leaf.begin(), leaf.end(), '/', '-');
    std::string path = (std::filesystem::temp_directory_path() / (leaf + "-XXXXXX")).string();
    // mkdtemp writes the real suffix over the six X's in place, so path is correct only after this
    // call.
    ASSERT_NE(::mkdtemp(path.data()), nullptr) << path;
    dir_ = path;
    // WriteFile builds its paths on dir_, which must be set by now.
    for (const auto& p : kPictures) WriteFile(p.name, Picture(p.width, p.height, p.colour));
    std::filesystem::current_path(dir_);
}

void ProgramTest::TearDown() {
    // Leave first: the process must not stay in a directory that is about to vanish.
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
}

RunResult ProgramTest::Run(std::vector<Step> script, Options options) {
    return Run([] {}, std::move(script), std::move(options));
}

RunResult ProgramTest::Run(const std::function<void()>& before, std::vector<Step> script, Options options) {
    // `before` runs inside the scripted run, so what it sets on the machine is still there when
    // the program starts.
    return RunScripted(
        [&] {
            before();
            RunProgram();
        },
        std::move(script), std::move(options));
}

// A missing file reads as an empty string, the same as an empty one.
std::string ProgramTest::ReadFile(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ProgramTest::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// An "open" line names the picture for the draws that follow it, until the next one: "open
// QUIT.krx" then "draw 400,230" gives "QUIT.krx@400,230". A tone other than 262 is kept as logged,
// so it stands out in a comparison.
std::vector<std::string> Drawings() {
    std::vector<std::string> out;
    std::string opened;
    for (const auto& line : LogLines()) {
        if (line.rfind("open ", 0) == 0) {
            opened = line.substr(5);
        } else if (line.rfind("draw ", 0) == 0) {
            out.push_back(opened + "@" + line.substr(5));
        } else if (line.rfind("tone ", 0) == 0) {
            out.push_back(line == "tone 262" ? "beep" : line);
        }
    }
    return out;
}

std::vector<std::string> StaticPictures() {
    return {"QUIT.krx@400,230", "INFO.KRX@400,160", "APPLY.KRX@400,90", "Korax.krx@417,0", "select.krx@0,0"};
}

// The erasers come first and the arrow last. The middle arrow at 150 is covered by an eraser at
// 140: 30 rows from there reach 169, the arrow's last row.
std::vector<std::string> CursorState(char state) {
    switch (state) {
        case 'A':
            return {"black.krx@300,140", "Arrow.krx@300,80"};
        case 'I':
            return {"black.krx@300,80", "black.krx@300,210", "Arrow.krx@300,150"};
        default:
            return {"black.krx@300,140", "Arrow.krx@300,210"};
    }
}

std::vector<ScreenRow> ScreenRows() {
    std::vector<ScreenRow> rows;
    rows.reserve(kx::kRows);
    for (int r = 0; r < kx::kRows; ++r) rows.push_back({RowText(r), RowAttrs(r)});
    return rows;
}

void ExpectScreen(const std::vector<ScreenRow>& got, const std::vector<ScreenRow>& want) {
    // Stops here on a difference, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t r = 0; r < want.size(); ++r) {
        EXPECT_EQ(got[r].text, want[r].text) << "row " << r;
        EXPECT_EQ(got[r].attrs, want[r].attrs) << "row " << r;
    }
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace kxtest
