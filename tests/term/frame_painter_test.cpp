/*
 * Drives the painter with a palette-indexed frame and feeds the bytes it emits into a model
 * terminal, whose pixels and cells are then checked. The central check is that a painter sending
 * only changes leaves the same screen as a fresh painter sending the whole frame. For that, one
 * painter, one model and one frame live through a series of edits, and the output string is
 * cleared before each repaint so that it holds just that paint's bytes. The remaining tests cover
 * where the picture lies in the terminal, the removal of kitty images, and the colours a symbol
 * cell may show.
 */
#include "platform/term/frame_painter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/planar.h"
#include "tests/term/model_term.h"

namespace {

using kx::ColourDepth;
using kx::FramePainter;
using kx::kGraphHeight;
using kx::kGraphWidth;
using kx::PixelMode;
using kx::TermSize;
using kxtest::ModelTerm;

using Frame = std::vector<std::uint8_t>;

// Bands of every colour with slanted edges, so that cells and sixel bands
// see many colours.
Frame Fixture() {
    // One byte per pixel, row by row, each a palette index from 0 to 15. The edges move one pixel
    // left every three rows. The colours wrap after 16 * 37 = 592 pixels, so row 0 ends with
    // colours 0 and 1 again.
    Frame f(static_cast<std::size_t>(kGraphWidth) * kGraphHeight);
    for (int y = 0; y < kGraphHeight; ++y)
        for (int x = 0; x < kGraphWidth; ++x)
            f[static_cast<std::size_t>(y) * kGraphWidth + x] = static_cast<std::uint8_t>(((x + y / 3) / 37) % 16);
    return f;
}

// Does no clipping: the rectangle must lie inside the frame. Too wide a one would run on into the
// next row, too low a one past the end of the vector.
void FillRect(Frame& f, int x0, int y0, int w, int h, std::uint8_t colour) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) f[static_cast<std::size_t>(y) * kGraphWidth + x] = colour;
}

std::uint8_t At(const Frame& f, int x, int y) {
    return f[static_cast<std::size_t>(y) * kGraphWidth + x];
}

// Pairs what the painter is told with what the model uses. The two cell sizes are kept apart
// because a terminal may report no pixels, while the model still needs a cell size to draw with.
struct Term {
    TermSize size;
    int cellW, cellH;  // as the model draws them
};
// xterm's 6 x 13 font, kitty's 9 x 18, and a terminal that tells no pixels.
const Term kXterm{{80, 25, 480, 325}, 6, 13};
// The pixel sizes agree with the cells: 80 * 9 = 720 and 25 * 18 = 450.
const Term kKitty{{80, 25, 720, 450}, 9, 18};
const Term kPlain{{80, 25, 0, 0}, 1, 2};

ModelTerm Model(const Term& t) {
    return ModelTerm(t.size.cols, t.size.rows, t.cellW, t.cellH);
}

// What a fresh painter's first paint of `frame` leaves on a fresh terminal.
ModelTerm FullPaint(const Frame& frame, PixelMode mode, ColourDepth depth, const Term& t) {
    // The painter is local, so it has no earlier frame to compare with and must send everything.
    // That makes the result a reference for painters that have been sending changes only.
    FramePainter painter(mode, depth);
    std::string out;
    painter.Paint(frame.data(), t.size, out);
    ModelTerm m = Model(t);
    m.Feed(out);
    return m;
}

// Every pixel and every cell alike.
void ExpectSameScreen(const ModelTerm& have, const ModelTerm& want, const Term& t) {
    // A failed ASSERT leaves only this helper, so the calling test carries on after a mismatch.
    for (int y = 0; y < t.size.rows * t.cellH; ++y)
        for (int x = 0; x < t.size.cols * t.cellW; ++x)
            ASSERT_EQ(have.Pixel(x, y), want.Pixel(x, y)) << "pixel " << x << "," << y;
    for (int y = 0; y < t.size.rows; ++y)
        for (int x = 0; x < t.size.cols; ++x) {
            const ModelTerm::Cell &a = have.At(x, y), &b = want.At(x, y);
            // A blank shows only its background.
            ASSERT_TRUE(a.ch == b.ch && a.bg == b.bg && (a.ch == U' ' || a.fg == b.fg)) << "cell " << x << "," << y;
        }
}

TEST(PictureGeometry, ThePictureTakesTheWholeTerminal) {
    struct Case {
        const char* what;
        PixelMode mode;
        TermSize size;
        int col, row, cols, rows;  // the picture's
    };
    // The expected values can be worked out by hand. For sixel at 80 x 25, 24 usable rows of 13
    // pixels are 312 high; 4:3 makes that 416 wide, or 69 whole cells of 6, and (80 - 69) / 2
    // starts it at column 5. For symbols the ratio is 80 to 25 in cells: 60 rows give 192 columns,
    // and 132 columns give 41 rows.
    const Case cases[] = {
        // 6 x 13 cells: 4:3 in the terminal's pixels, above its last row,
        // where a sixel image would scroll the terminal.
        {"sixel, 80 x 25", PixelMode::Sixel, {80, 25, 480, 325}, 5, 0, 69, 24},
        {"sixel, a taller terminal", PixelMode::Sixel, {80, 40, 480, 520}, 0, 5, 80, 28},
        {"kitty, 80 x 25", PixelMode::Kitty, {80, 25, 720, 450}, 7, 0, 66, 25},
        {"kitty, a larger terminal", PixelMode::Kitty, {200, 60, 1800, 1080}, 20, 0, 160, 60},
        {"pixels, 10 x 20 cells assumed", PixelMode::Kitty, {80, 25, 0, 0}, 7, 0, 66, 25},
        // Half a size is no size: the cells are assumed, not one pixel high.
        {"pixels, only the width told", PixelMode::Kitty, {80, 25, 720, 0}, 7, 0, 66, 25},
        {"pixels, only the height told", PixelMode::Sixel, {80, 25, 0, 325}, 8, 0, 64, 24},
        // Symbols take the text screen's cells, whatever the pixels.
        {"symbols, 80 x 25", PixelMode::Symbols, {80, 25, 480, 325}, 0, 0, 80, 25},
        {"symbols, 80 x 24", PixelMode::Symbols, {80, 24, 0, 0}, 0, 0, 80, 24},
        {"symbols, 160 x 50", PixelMode::Symbols, {160, 50, 960, 650}, 0, 0, 160, 50},
        {"symbols, 132 x 43", PixelMode::Symbols, {132, 43, 0, 0}, 0, 1, 132, 41},
        {"symbols, 200 x 60", PixelMode::Symbols, {200, 60, 0, 0}, 4, 0, 192, 60},
        {"a small terminal", PixelMode::Symbols, {40, 12, 0, 0}, 1, 0, 38, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kx::PictureGeometry g = kx::GeometryFor(c.mode, c.size);
        EXPECT_EQ(g.col, c.col);
        EXPECT_EQ(g.row, c.row);
        EXPECT_EQ(g.cols, c.cols);
        EXPECT_EQ(g.rows, c.rows);
        // The geometry also carries the whole terminal's size, not just the picture's.
        EXPECT_EQ(g.termCols, c.size.cols);
        EXPECT_EQ(g.termRows, c.size.rows);
        // From the top left when asked.
        const kx::PictureGeometry left = kx::GeometryFor(c.mode, c.size, false);
        EXPECT_EQ(left.col, 0);
        EXPECT_EQ(left.row, 0);
        EXPECT_EQ(left.cols, c.cols);
    }
}

// One painter and one model go through a full paint, a repeat of the same frame, a small change
// and ten random ones. Each step relies on the screen and the painter's memory left by the step
// before, so their order matters.
TEST(FramePainter, PixelsAreThePalettesAndOnlyTheChangeIsSentAgain) {
    for (const PixelMode mode : {PixelMode::Sixel, PixelMode::Kitty}) {
        const Term& t = mode == PixelMode::Sixel ? kXterm : kKitty;
        SCOPED_TRACE(mode == PixelMode::Sixel ? "sixel" : "kitty");
        const kx::PictureGeometry g = kx::GeometryFor(mode, t.size);
        // The picture's size in terminal pixels. These offsets index the model's pixels, so the
        // geometry's cell size has to equal the model's, as it does for both terminals used here.
        const int w = g.cols * g.cellW, h = g.rows * g.cellH;
        const int ox = g.col * g.cellW, oy = g.row * g.cellH;  // where the picture starts

        // The four corners in colours of their own: the first and the last
        // row and column of the frame are shown.
        Frame frame = Fixture();
        // The fixture has colours 0, 1, 3 and 4 in these corners, so none of the four new ones can
        // be there by chance.
        FillRect(frame, 0, 0, 1, 1, 12);
        FillRect(frame, kGraphWidth - 1, 0, 1, 1, 10);
        FillRect(frame, 0, kGraphHeight - 1, 1, 1, 9);
        FillRect(frame, kGraphWidth - 1, kGraphHeight - 1, 1, 1, 14);
        FramePainter painter(mode);
        ModelTerm term = Model(t);
        std::string out;
        // Paint returns the first row below the picture: 24 for sixel, 25 for kitty.
        EXPECT_EQ(painter.Paint(frame.data(), t.size, out), g.row + g.rows);
        term.Feed(out);
        ASSERT_EQ(term.Error(), "");
        // Taken before the string is cleared, as the yardstick for the size of the later update.
        const std::size_t fullBytes = out.size();

        // The palette: xterm turns a register's percent into 8 bits as
        // (p * 255 + 50) / 100, so 0x55 and 0xAA arrive as 0x54 and 0xAB.
        const auto shown = [&](int c) {
            // For example, 0x55 is 85 of 255, or 33 percent, which comes back as (33 * 255 + 50) /
            // 100 = 84, or 0x54. 0xAA goes through 67 percent to 171, or 0xAB. 0 and 255 survive
            // unchanged, and kitty's pixels are expected exact.
            const std::uint32_t rgb = kx::kPalette[c];
            if (mode == PixelMode::Kitty) return rgb;
            std::uint32_t v = 0;
            for (int shift : {16, 8, 0}) {
                // The shift binds tighter than the mask, so this takes one 8-bit channel.
                const std::uint32_t ch = rgb >> shift & 255;
                v |= (ch == 0x55 ? 0x54 : ch == 0xaa ? 0xab : ch) << shift;
            }
            return v;
        };
        // The sixel picture is 414 x 312, smaller than the 640 x 350 frame, so scaling has to drop
        // some columns and rows. The outermost ones must not be among them.
        EXPECT_EQ(term.Pixel(ox, oy), shown(12));
        EXPECT_EQ(term.Pixel(ox + w - 1, oy), shown(10));
        EXPECT_EQ(term.Pixel(ox, oy + h - 1), shown(9));
        EXPECT_EQ(term.Pixel(ox + w - 1, oy + h - 1), shown(14));
        // Each pixel has to match a palette entry exactly, so scaling that blends neighbouring
        // colours fails here.
        for (int y = oy; y < oy + h; ++y)
            for (int x = ox; x < ox + w; ++x) {
                const std::uint32_t p = term.Pixel(x, y);
                bool palette = false;
                for (int c = 0; c < 16; ++c) palette = palette || p == shown(c);
                ASSERT_TRUE(palette) << "pixel " << x << "," << y;
            }
        if (mode == PixelMode::Sixel) {
            // An ASSERT, since the next line indexes the first entry.
            ASSERT_EQ(term.SixelRegisters().size(), 1U);
            EXPECT_EQ(term.SixelRegisters()[0].size(), 16U);
            EXPECT_EQ(term.Scrolls(), 0);
        }
        // The rest of the screen is black, the picture's cells are not text.
        for (int row = 0; row < t.size.rows; ++row)
            for (int col = 0; col < t.size.cols; ++col) {
                const bool inside =
                    col >= g.col && col < g.col + g.cols && row >= g.row && row < g.row + g.rows;
                // Cells under the picture must not be written as text, and those around it must
                // be, as black blanks.
                EXPECT_EQ(term.Touched(col, row), !inside) << col << "," << row;
                if (!inside) {
                    EXPECT_EQ(term.At(col, row), (ModelTerm::Cell{U' ', "default", "16:0"}));
                }
            }

        out.clear();
        painter.Paint(frame.data(), t.size, out);
        EXPECT_EQ(out, "") << "the same frame again sends nothing";

        // An arrow-sized change: far fewer bytes, only around it, and the
        // screen as a fresh paint would leave it.
        FillRect(frame, 300, 150, 100, 45, 14);
        out.clear();
        painter.Paint(frame.data(), t.size, out);
        term.Feed(out);
        ASSERT_EQ(term.Error(), "");
        // The changed rectangle is about 2 percent of the frame; its update must stay below a
        // fifth of the full paint.
        EXPECT_LT(out.size() * 5, fullBytes);
        ExpectSameScreen(term, FullPaint(frame, mode, ColourDepth::Sixteen, t), t);

        // Changes anywhere, round after round, the corners included.
        std::mt19937 rng(5);
        // The seed is fixed, so a failing round repeats. Round 0 starts at the left edge and round
        // 1 ends in the bottom right corner. The random rounds stop one short of the last column
        // and row, because the modulus leaves out the largest offset, so only round 1 reaches
        // those.
        for (int round = 0; round < 10; ++round) {
            const int rw = 1 + static_cast<int>(rng() % 150), rh = 1 + static_cast<int>(rng() % 100);
            const int rx = round == 0 ? 0 : round == 1 ? kGraphWidth - rw : static_cast<int>(rng() % (kGraphWidth - rw));
            const int ry = round == 1 ? kGraphHeight - rh : static_cast<int>(rng() % (kGraphHeight - rh));
            FillRect(frame, rx, ry, rw, rh, static_cast<std::uint8_t>(rng() % 16));
            out.clear();
            painter.Paint(frame.data(), t.size, out);
            term.Feed(out);
            ASSERT_EQ(term.Error(), "") << "round " << round;
            ExpectSameScreen(term, FullPaint(frame, mode, ColourDepth::Sixteen, t), t);
        }
        if (mode == PixelMode::Sixel) {
            EXPECT_EQ(term.Scrolls(), 0);
            // Later updates count too: even a small one must come with all 16 registers, not just
            // the colours it uses.
            for (const auto& regs : term.SixelRegisters()) EXPECT_EQ(regs.size(), 16U);
        }
    }
}

TEST(FramePainter, KittysImageIsTakenAwayBeforeText) {
    const Frame frame = Fixture();
    FramePainter painter(PixelMode::Kitty);
    ModelTerm term = Model(kKitty);
    std::string out;
    painter.Paint(frame.data(), kKitty.size, out);
    // Appends to the paint's bytes, so the model draws the image and then removes it within one
    // feed.
    painter.AppendRemove(out);
    term.Feed(out);
    ASSERT_EQ(term.Error(), "");
    // Every seventh pixel is enough of a sample: 7 shares no factor with the 9 x 18 cell, so the
    // probes fall on differing places within the cells.
    for (int y = 0; y < kKitty.size.rows * kKitty.cellH; y += 7)
        for (int x = 0; x < kKitty.size.cols * kKitty.cellW; x += 7) ASSERT_EQ(term.Pixel(x, y), ModelTerm::kNoPixel);

    std::string sixel;
    FramePainter(PixelMode::Sixel).AppendRemove(sixel);
    EXPECT_EQ(sixel, "") << "text over sixels replaces them";
}

// The colours a symbol cell shows: its background, and its foreground
// unless it is blank.
std::set<std::string> Shows(const ModelTerm::Cell& c) {
    // A set, so a cell whose two colours are equal counts as showing one.
    std::set<std::string> s{c.bg};
    if (c.ch != U' ') s.insert(c.fg);
    return s;
}

// Runs the same course as the pixel test, but in cells and for both colour depths, and ends by
// moving the same painter to a terminal of another size.
TEST(FramePainter, SymbolsSendOnlyTheCellsThatChanged) {
    for (const ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::Direct}) {
        SCOPED_TRACE(static_cast<int>(depth));
        Frame frame = Fixture();
        FramePainter painter(PixelMode::Symbols, depth);
        ModelTerm term = Model(kPlain);
        std::string out;
        painter.Paint(frame.data(), kPlain.size, out);
        term.Feed(out);
        ASSERT_EQ(term.Error(), "");
        const std::size_t fullBytes = out.size();
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) ASSERT_TRUE(term.Touched(x, y)) << "first paint, cell " << x << "," << y;

        out.clear();
        painter.Paint(frame.data(), kPlain.size, out);
        EXPECT_EQ(out, "") << "the same frame again sends nothing";

        // 30 x 20 pixels at (400, 150): cells 50-53 by 10-12 of 80 x 25.
        FillRect(frame, 400, 150, 30, 20, 14);
        out.clear();
        painter.Paint(frame.data(), kPlain.size, out);
        term.Feed(out);
        // At most 12 of the 2000 cells change, so the update must stay below a twentieth of the
        // full paint.
        EXPECT_LT(out.size() * 20, fullBytes);
        // Touched tells of the latest feed only: the first paint touched every cell, yet now just
        // those near the change may be. The bounds follow from cells of 8 x 14 frame pixels: 400 /
        // 8 = 50 and 429 / 8 = 53 across, 150 / 14 = 10 and 169 / 14 = 12 down.
        int written = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                if (term.Touched(x, y)) {
                    ++written;
                    EXPECT_TRUE(x >= 50 && x <= 53 && y >= 10 && y <= 12)
                        << "far from the change: " << x << "," << y;
                }
        // Without this the loop above would also pass if nothing had been written.
        EXPECT_GT(written, 0);
        ExpectSameScreen(term, FullPaint(frame, PixelMode::Symbols, depth, kPlain), kPlain);

        std::mt19937 rng(11);
        for (int round = 0; round < 12; ++round) {
            const int w = 1 + static_cast<int>(rng() % 120), h = 1 + static_cast<int>(rng() % 90);
            FillRect(frame, static_cast<int>(rng() % (kGraphWidth - w)), static_cast<int>(rng() % (kGraphHeight - h)),
                     w, h, static_cast<std::uint8_t>(rng() % 16));
            out.clear();
            painter.Paint(frame.data(), kPlain.size, out);
            term.Feed(out);
            ASSERT_EQ(term.Error(), "");
            ExpectSameScreen(term, FullPaint(frame, PixelMode::Symbols, depth, kPlain), kPlain);
        }

        // A larger terminal is used whole: the picture in the middle, the
        // rest black.
        const Term larger{{130, 40, 0, 0}, 1, 2};
        const kx::PictureGeometry g = kx::GeometryFor(PixelMode::Symbols, larger.size);
        out.clear();
        painter.Paint(frame.data(), larger.size, out);
        // The painter is the old one but the model is new and empty, so the paint after a change
        // of size has to cover every cell and cannot lean on what was sent before.
        ModelTerm again = Model(larger);
        again.Feed(out);
        ASSERT_EQ(again.Error(), "");
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 130; ++x) {
                ASSERT_TRUE(again.Touched(x, y)) << "cell " << x << "," << y;
                const bool inside = x >= g.col && x < g.col + g.cols && y >= g.row && y < g.row + g.rows;
                if (!inside) {
                    ASSERT_EQ(Shows(again.At(x, y)).size(), 1U);
                    ASSERT_EQ(again.At(x, y).bg, depth == ColourDepth::Direct ? "rgb:000000" : "16:0");
                }
            }
    }
}

// PC numbers have blue in bit 0 and red in bit 2, ANSI numbers the other way round, so the
// expected number swaps those bits: 1 becomes 4, 6 becomes 3 and 12 becomes 9, while 2, 5 and 8
// stay.
TEST(FramePainter, SymbolColoursAreThePalettesByNumberOrExact) {
    // PC colour numbers to the ANSI backgrounds that show them: blue is
    // ANSI blue, brown ANSI yellow, dark grey bright black.
    const char* const kSixteen[16] = {"16:0", "16:4",  "16:2",  "16:6",  "16:1",  "16:5",  "16:3",  "16:7",
                                      "16:8", "16:12", "16:10", "16:14", "16:9", "16:13", "16:11", "16:15"};
    const char* const kExact[16] = {"rgb:000000", "rgb:0000aa", "rgb:00aa00", "rgb:00aaaa",
                                    "rgb:aa0000", "rgb:aa00aa", "rgb:aa5500", "rgb:aaaaaa",
                                    "rgb:555555", "rgb:5555ff", "rgb:55ff55", "rgb:55ffff",
                                    "rgb:ff5555", "rgb:ff55ff", "rgb:ffff55", "rgb:ffffff"};
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        // The left half in the colour, the right half in white or black.
        Frame frame(static_cast<std::size_t>(kGraphWidth) * kGraphHeight, static_cast<std::uint8_t>(colour));
        // Keeps the two halves different when the colour under test is itself white.
        const std::uint8_t other = colour == 15 ? 0 : 15;
        // The edge at 323 lies inside cell 40, which spans pixels 320 to 327: three columns of the
        // colour and five of the other. Cell 5, at pixels 40 to 47, is wholly in the colour.
        FillRect(frame, 323, 0, 317, kGraphHeight, other);
        const ModelTerm t16 = FullPaint(frame, PixelMode::Symbols, ColourDepth::Sixteen, kPlain);
        EXPECT_EQ(Shows(t16.At(5, 5)), std::set<std::string>{kSixteen[colour]});
        // Where the halves meet, a cell shows the two colours and no other.
        EXPECT_EQ(Shows(t16.At(40, 5)), (std::set<std::string>{kSixteen[colour], kSixteen[other]}));
        const ModelTerm t = FullPaint(frame, PixelMode::Symbols, ColourDepth::Direct, kPlain);
        EXPECT_EQ(Shows(t.At(5, 5)), std::set<std::string>{kExact[colour]});
        EXPECT_EQ(Shows(t.At(40, 5)), (std::set<std::string>{kExact[colour], kExact[other]}));
    }
}

TEST(FramePainter, ASymbolCellShowsOnlyColoursOfItsOwnPart) {
    Frame frame = Fixture();
    std::mt19937 rng(3);
    // The limits keep every rectangle in the frame: 599 + 40 = 639 and 319 + 30 = 349.
    for (int i = 0; i < 60; ++i)
        FillRect(frame, static_cast<int>(rng() % 600), static_cast<int>(rng() % 320), 1 + static_cast<int>(rng() % 40),
                 1 + static_cast<int>(rng() % 30), static_cast<std::uint8_t>(rng() % 16));
    const ModelTerm t = FullPaint(frame, PixelMode::Symbols, ColourDepth::Direct, kXterm);
    const kx::PictureGeometry g = kx::GeometryFor(PixelMode::Symbols, kXterm.size);
    for (int cy = 0; cy < g.rows; ++cy)
        for (int cx = 0; cx < g.cols; ++cx) {
            std::set<std::string> own;
            // The bounds include one row and one column of the next cell: cell 0 takes rows 0 to
            // 14 and columns 0 to 8, though it covers 0 to 13 and 0 to 7. A colour sampled right
            // on the border therefore still counts as the cell's own. The minimum keeps the last
            // cells inside the frame.
            for (int y = cy * kGraphHeight / g.rows; y <= std::min(349, (cy + 1) * kGraphHeight / g.rows); ++y)
                for (int x = cx * kGraphWidth / g.cols; x <= std::min(639, (cx + 1) * kGraphWidth / g.cols); ++x) {
                    // Spelled as the model names direct colours, so that the strings can be
                    // compared.
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "rgb:%06x", kx::kPalette[At(frame, x, y)]);
                    own.insert(hex);
                }
            // Checked one way only: a cell shows at most two colours, while its part of the frame
            // may hold more.
            for (const std::string& c : Shows(t.At(g.col + cx, g.row + cy)))
                EXPECT_TRUE(own.count(c) != 0) << "cell " << cx << "," << cy << " shows " << c;
        }
}

}  // namespace
