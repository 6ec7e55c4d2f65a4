// What a caller's terminal is sent for the text screen and the graphics
// frame, read back through an ANSI-BBS terminal: it shows the machine's
// screen, with nothing such a terminal does not know, and a second paint
// sends only what changed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cells/cell_art.h"
#include "platform/door/ansi_bbs.h"
#include "platform/machine.h"
#include "tests/door/bbs_screen.h"

namespace {

using kx::CallerSize;
using kxtest::BbsScreen;

TEST(AnsiBbs, ColourSequencesStepFromTheLastOne) {
    const struct {
        int from;
        std::uint8_t to;
        const char* sent;
    } cases[] = {
        {-1, 0x07, "\x1b[0;37;40m"},
        {-1, 0x1e, "\x1b[0;1;33;44m"},       // yellow on blue
        {-1, 0x8c, "\x1b[0;1;5;31;40m"},     // light red, bit 7
        {0x07, 0x07, ""},
        {0x07, 0x0f, "\x1b[1m"},             // brighter: one parameter
        {0x0f, 0x07, "\x1b[0;37;40m"},       // bold only ends with a reset
        {0x07, 0x03, "\x1b[36m"},
        {0x03, 0x13, "\x1b[44m"},
        {0x87, 0x07, "\x1b[0;37;40m"},
        {0x09, 0x0b, "\x1b[36m"},
    };
    for (const auto& c : cases) {
        std::string out;
        int current = c.from;
        kx::AppendSgr(out, current, c.to);
        EXPECT_EQ(out, c.sent) << c.from << " -> " << int{c.to};
        EXPECT_EQ(current, c.to);
    }
}

kx::BbsTextPainter::Cells RandomCells(std::mt19937& rng) {
    kx::BbsTextPainter::Cells cells{};
    for (kx::Cell& c : cells) c = kx::Cell{static_cast<std::uint8_t>(rng() & 0xff), static_cast<std::uint8_t>(rng() & 0xff)};
    return cells;
}

// The terminal shows cell (col, row) of the machine as it should.
void ExpectShows(const BbsScreen& s, const kx::BbsTextPainter::Cells& cells, int top = 0) {
    for (int row = 0; row < std::min(s.rows, kx::kRows); ++row) {
        for (int col = 0; col < std::min(s.cols, kx::kCols); ++col) {
            if (kx::IsLastCell({s.cols, s.rows}, col, row)) continue;
            const kx::Cell& want = cells[static_cast<std::size_t>(row + top) * kx::kCols + static_cast<std::size_t>(col)];
            ASSERT_EQ(s.At(col, row).ch, kx::ShownByte(want.ch)) << col << "," << row;
            ASSERT_EQ(s.At(col, row).attr, want.attr) << col << "," << row;
        }
    }
}

TEST(AnsiBbs, TheTextScreenIsShownCellForCell) {
    std::mt19937 rng(7);
    auto cells = RandomCells(rng);
    kx::BbsTextPainter painter;
    BbsScreen screen(80, 25);
    std::string out;
    painter.Paint(cells, 12, 7, {80, 25}, out);
    screen.Feed(out);
    EXPECT_TRUE(screen.faults.empty()) << screen.faults.front();
    EXPECT_FALSE(screen.lastCellWritten);
    EXPECT_EQ(screen.scrolls, 0);
    EXPECT_EQ(screen.wraps, 0);
    ExpectShows(screen, cells);
    EXPECT_EQ(screen.cursorX, 12);
    EXPECT_EQ(screen.cursorY, 7);

    // Three cells change: a few bytes, not a screenful.
    cells[0] = {'A', 0x1f};
    cells[80 * 10 + 40] = {'B', 0x07};
    cells[80 * 24 + 78] = {'C', 0x4e};
    out.clear();
    painter.Paint(cells, 12, 7, {80, 25}, out);
    EXPECT_LT(out.size(), 80U) << out.size();
    screen.Feed(out);
    ExpectShows(screen, cells);

    out.clear();
    painter.Paint(cells, 12, 7, {80, 25}, out);
    EXPECT_EQ(out, "") << "nothing changed";
}

// Typing at the cursor: each echoed character costs its byte alone.
TEST(AnsiBbs, AnEchoIsOneByte) {
    kx::BbsTextPainter::Cells cells{};
    kx::BbsTextPainter painter;
    std::string out;
    painter.Paint(cells, 0, 0, {80, 25}, out);
    EXPECT_EQ(out, "\x1b[0;37;40m\x1b[2J\x1b[1;1H");
    cells[0] = {'h', 0x0f};
    out.clear();
    painter.Paint(cells, 1, 0, {80, 25}, out);
    EXPECT_EQ(out, "\x1b[1mh");
    cells[1] = {'i', 0x0f};
    out.clear();
    painter.Paint(cells, 2, 0, {80, 25}, out);
    EXPECT_EQ(out, "i");
    // Backspace: the cursor moves back, the cell is blanked, back again.
    cells[1] = {' ', 0x0f};
    out.clear();
    painter.Paint(cells, 1, 0, {80, 25}, out);
    EXPECT_EQ(out, "\x1b[1;2H \x1b[1;2H");
}

TEST(AnsiBbs, ASmallerScreenShowsTheRowsAroundTheCursor) {
    std::mt19937 rng(11);
    const auto cells = RandomCells(rng);
    const struct {
        CallerSize size;
        int cursorY;
        int top;  // the machine's row at the top of the caller's screen
    } cases[] = {
        {{80, 24}, 3, 0},
        {{80, 24}, 24, 1},
        {{60, 20}, 24, 5},
        {{132, 50}, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.cols) + "x" + std::to_string(c.size.rows));
        kx::BbsTextPainter painter;
        BbsScreen screen(c.size.cols, c.size.rows);
        std::string out;
        painter.Paint(cells, 5, c.cursorY, c.size, out);
        screen.Feed(out);
        EXPECT_TRUE(screen.faults.empty());
        EXPECT_EQ(screen.scrolls, 0);
        EXPECT_FALSE(screen.lastCellWritten);
        ExpectShows(screen, cells, c.top);
        EXPECT_EQ(screen.cursorY, c.cursorY - c.top);
    }
}

// The form scrolls at the bottom of the screen: the terminal is scrolled
// too, and only the new row is sent, on a screen of 25 rows or fewer.
TEST(AnsiBbs, AScrolledScreenScrollsTheTerminal) {
    for (const CallerSize size : {CallerSize{80, 25}, CallerSize{80, 24}, CallerSize{100, 25}}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        kx::BbsTextPainter::Cells cells{};
        const auto write = [&](int row, const std::string& text, std::uint8_t attr) {
            for (std::size_t i = 0; i < text.size(); ++i) cells[static_cast<std::size_t>(row) * kx::kCols + i] = {static_cast<std::uint8_t>(text[i]), attr};
        };
        for (int row = 0; row < 25; ++row) write(row, "QUESTION " + std::to_string(row) + ":answer", 0x0b);
        write(24, std::string(80, '#'), 0x0f);  // reaching the bottom right cell
        kx::BbsTextPainter painter;
        BbsScreen screen(size.cols, size.rows);
        std::string out;
        painter.Paint(cells, 10, 24, size, out);
        screen.Feed(out);
        for (int step = 0; step < 3; ++step) {
            std::copy(cells.begin() + kx::kCols, cells.end(), cells.begin());
            std::fill(cells.end() - kx::kCols, cells.end(), kx::Cell{' ', 0x07});
            write(24, "NEXT " + std::to_string(step) + ":", 0x09);
            out.clear();
            painter.Paint(cells, 7, 24, size, out);
            EXPECT_LT(out.size(), 150U) << step;
            screen.Feed(out);
            EXPECT_TRUE(screen.faults.empty());
            EXPECT_FALSE(screen.lastCellWritten);
            ExpectShows(screen, cells, 25 - std::min(25, size.rows));
            EXPECT_EQ(screen.cursorX, 7);
            EXPECT_EQ(screen.cursorY, size.rows - 1);
        }
        EXPECT_EQ(screen.scrolls, 3);
        EXPECT_EQ(screen.wraps, 0);
    }
    // Taller than 25 rows, the terminal's rows below would move too: the
    // rows are painted instead.
    kx::BbsTextPainter::Cells cells{};
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = {static_cast<std::uint8_t>('a' + i / 80 % 26), 0x07};
    kx::BbsTextPainter painter;
    BbsScreen screen(80, 30);
    std::string out;
    painter.Paint(cells, 0, 24, {80, 30}, out);
    std::copy(cells.begin() + kx::kCols, cells.end(), cells.begin());
    painter.Paint(cells, 0, 24, {80, 30}, out);
    screen.Feed(out);
    EXPECT_EQ(screen.scrolls, 0);
    ExpectShows(screen, cells);
}

// The door's painter: code page 437 blocks in 16 colours on the 8 dark
// backgrounds, the screen cleared first, its bottom right cell left alone.
const kx::CellLine kDoorArt{kx::CellLine::Symbols::Blocks, true, kx::CellLine::Colours::Bbs, true, true};

// Paints `frame` as the door does on a caller's screen of `size`.
void PaintArt(kx::CellArtPainter& painter, const std::vector<std::uint8_t>& frame, const kx::Rect& changed,
              CallerSize size, std::string& out) {
    painter.Paint(frame.data(), changed, kx::FitScreenShape(size.cols, size.rows, false), size.cols,
                  size.rows, out);
}

TEST(BlockArt, TheFrameFillsTheBestBoxAtFourToThree) {
    const struct {
        CallerSize size;
        int cols, rows;
    } cases[] = {
        {{80, 25}, 80, 25}, {{80, 24}, 80, 24}, {{160, 49}, 160, 49}, {{132, 50}, 132, 41}, {{100, 30}, 96, 30}, {{40, 25}, 40, 13},
    };
    for (const auto& c : cases) {
        const kx::CellPlace box = kx::FitScreenShape(c.size.cols, c.size.rows, false);
        EXPECT_EQ(box.cols, c.cols) << c.size.cols << "x" << c.size.rows;
        EXPECT_EQ(box.rows, c.rows) << c.size.cols << "x" << c.size.rows;
        EXPECT_EQ(box.col, 0);
        EXPECT_EQ(box.row, 0);
    }
}

// Cells keep the frame's grid of 8 x 14 pixels one row short of the shape,
// where the pictures set their signs; only the bottom row takes two rows.
TEST(BlockArt, OneRowShortKeepsTheGridAndTheBottomRowTakesTheRest) {
    const struct {
        kx::CellPlace place;
        int col, row;
        double x0, y0, x1, y1;
    } cases[] = {
        {{0, 0, 80, 25}, 79, 24, 632, 336, 640, 350},
        {{0, 0, 80, 24}, 5, 12, 40, 168, 48, 182},
        {{0, 0, 80, 24}, 0, 22, 0, 308, 8, 322},
        {{0, 0, 80, 24}, 79, 23, 632, 322, 640, 350},
        {{0, 0, 160, 49}, 159, 48, 636, 336, 640, 350},
        {{0, 0, 76, 24}, 0, 23, 0, 350.0 * 23 / 24, 640.0 / 76, 350},
    };
    for (const auto& c : cases) {
        const kx::PixelSpan s = kx::CellPixels(c.place, c.col, c.row);
        EXPECT_DOUBLE_EQ(s.x0, c.x0) << c.place.cols << "x" << c.place.rows << " " << c.col << "," << c.row;
        EXPECT_DOUBLE_EQ(s.y0, c.y0) << c.place.cols << "x" << c.place.rows << " " << c.col << "," << c.row;
        EXPECT_DOUBLE_EQ(s.x1, c.x1) << c.place.cols << "x" << c.place.rows << " " << c.col << "," << c.row;
        EXPECT_DOUBLE_EQ(s.y1, c.y1) << c.place.cols << "x" << c.place.rows << " " << c.col << "," << c.row;
    }
}

// A frame filled by a function of the pixel.
template <typename F>
std::vector<std::uint8_t> Frame(F colour) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(kx::kGraphWidth) * kx::kGraphHeight);
    for (int y = 0; y < kx::kGraphHeight; ++y)
        for (int x = 0; x < kx::kGraphWidth; ++x) f[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)] = colour(x, y);
    return f;
}

TEST(BlockArt, EachCellTakesTheGlyphAndColoursOfItsPixels) {
    // One 8 x 14 cell of the frame (80 x 25 cells), drawn in two colours.
    const struct {
        const char* what;
        std::uint8_t tl, tr, bl, br;  // the colours of its four quarters
        char32_t ch;
        std::uint8_t fg, bg;
    } cases[] = {
        {"dark: a blank in that background", 4, 4, 4, 4, U' ', 4, 4},
        {"bright: a full block", 14, 14, 14, 14, U'\u2588', 14, 0},
        {"upper half", 15, 15, 0, 0, U'\u2580', 15, 0},
        {"lower half on blue", 1, 1, 11, 11, U'\u2584', 11, 1},
        {"left half", 12, 2, 12, 2, U'\u258c', 12, 2},
        {"right half", 0, 9, 0, 9, U'\u2590', 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frame = Frame([&](int x, int y) {
            const bool low = y >= 7, right = x >= 4;
            return low ? (right ? c.br : c.bl) : (right ? c.tr : c.tl);
        });
        const kx::ArtCell cell = kx::ChooseCell(kDoorArt, frame.data(), 0, 0, 8, 14);
        EXPECT_EQ(cell, (kx::ArtCell{c.ch, c.fg, c.bg}));
    }
    // Two bright colours and no dark one: the background, which has only
    // the dark eight, is the dark half of one of them.
    const auto frame = Frame([](int, int y) { return static_cast<std::uint8_t>(y < 7 ? 15 : 11); });
    const kx::ArtCell cell = kx::ChooseCell(kDoorArt, frame.data(), 0, 0, 8, 14);
    EXPECT_TRUE(cell.ch == U'\u2580' || cell.ch == U'\u2584') << static_cast<unsigned>(cell.ch);
    EXPECT_TRUE(cell.bg == 7 || cell.bg == 3) << int{cell.bg};
    EXPECT_TRUE(cell.fg == 15 || cell.fg == 11) << int{cell.fg};
}

TEST(BlockArt, ASquareIsDrawnWhereItIsAndChangesSendLittle) {
    // A yellow square of 8 x 8 cells on black, at cells (10..17, 5..12).
    auto frame = Frame([](int x, int y) { return static_cast<std::uint8_t>(x >= 80 && x < 144 && y >= 70 && y < 182 ? 14 : 0); });
    kx::CellArtPainter painter(kDoorArt);
    BbsScreen screen(80, 25);
    std::string out;
    PaintArt(painter, frame, {0, 0, 640, 350}, {80, 25}, out);
    screen.Feed(out);
    EXPECT_TRUE(screen.faults.empty()) << screen.faults.front();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const bool in = col >= 10 && col < 18 && row >= 5 && row < 13;
            EXPECT_EQ(screen.At(col, row).ch, in ? 0xdb : 0x20) << col << "," << row;
            if (in) {
                EXPECT_EQ(screen.At(col, row).attr & 0x0f, 14);
            }
        }
    }

    out.clear();
    PaintArt(painter, frame, {0, 0, 640, 350}, {80, 25}, out);
    EXPECT_EQ(out, "") << "nothing changed";

    // One cell's worth turns red; only that cell is recomputed and sent.
    for (int y = 70; y < 84; ++y)
        for (int x = 80; x < 88; ++x) frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = 12;
    out.clear();
    PaintArt(painter, frame, {80, 70, 88, 84}, {80, 25}, out);
    EXPECT_LT(out.size(), 24U);
    screen.Feed(out);
    EXPECT_EQ(screen.At(10, 5).ch, 0xdb);
    EXPECT_EQ(screen.At(10, 5).attr & 0x0f, 12);
    EXPECT_EQ(screen.At(11, 5).attr & 0x0f, 14);
}

TEST(BlockArt, TheBottomRightCellIsNeverWritten) {
    const auto white = Frame([](int, int) { return std::uint8_t{15}; });
    for (const CallerSize size : {CallerSize{80, 25}, CallerSize{40, 13}}) {
        kx::CellArtPainter painter(kDoorArt);
        BbsScreen screen(size.cols, size.rows);
        std::string out;
        PaintArt(painter, white, {0, 0, 640, 350}, size, out);
        screen.Feed(out);
        EXPECT_FALSE(screen.lastCellWritten);
        EXPECT_EQ(screen.scrolls, 0);
        EXPECT_EQ(screen.At(size.cols - 2, size.rows - 1).ch, 0xdb);
    }
}

}  // namespace
