// Runs the whole program on the test machine, in a fresh directory that
// holds a small set of menu pictures.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kxtest {

class ProgramTest : public ::testing::Test {
   public:
    void SetUp() override;
    void TearDown() override;

    // Runs the program with the script.
    RunResult Run(std::vector<Step> script, Options options = {});
    // Runs `before` on the fresh machine, then the program.
    RunResult Run(const std::function<void()>& before, std::vector<Step> script, Options options = {});

    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
    std::string ReadFile(const std::string& name) const;
    void WriteFile(const std::string& name, const std::string& bytes) const;

    std::filesystem::path dir_;
    std::filesystem::path oldDir_;
};

// The 24 lines of "KXNET.APP" for twenty answers, built from the labels
// as written, independently of the form's code.
std::string ApplicationFile(const std::array<std::string, 20>& answers);

// A picture file: a width x height block in one colour.
std::string Picture(int width, int height, std::uint8_t colour);

// The colour each fixture picture is drawn in.
std::uint8_t FixtureColour(const std::string& name);

// The log as "NAME@X,Y" for each picture drawn and "beep" for each refusal
// tone, in order.
std::vector<std::string> Drawings();

// The drawings of a menu's static pictures.
std::vector<std::string> StaticPictures();
// The drawings of one cursor state: 'A', 'I' or 'Q'.
std::vector<std::string> CursorState(char state);

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// One row of the text screen: its bytes with trailing blanks removed, and
// its attributes as RowAttrs gives them, a character a cell.
struct ScreenRow {
    std::string text;
    std::string attrs;
    bool operator==(const ScreenRow&) const = default;
};
// The whole screen as it is now, 25 rows.
std::vector<ScreenRow> ScreenRows();
// Compares a screen with a fixture row by row, naming the row that differs.
void ExpectScreen(const std::vector<ScreenRow>& got, const std::vector<ScreenRow>& want);

}  // namespace kxtest
