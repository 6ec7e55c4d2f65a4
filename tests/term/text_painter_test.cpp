/*
 * Feeds what the text painter sends into a small model of a terminal and compares the model's
 * screen with the cells that were painted. The painter leaves out what it has already sent, so the
 * outputs of one painter go in order to one MiniTerm; a fresh terminal needs a new painter or an
 * Invalidate first. ExpectShows takes its wanted glyphs and colours from kCp437 and SgrFor, while
 * separate tests hold AppendGlyph and SgrFor to literal values.
 */
#include "platform/term/text_painter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using kx::Cell;
using kx::kCols;
using kx::kRows;
using kx::TextCells;

// Decodes one UTF-8 character at s[i]; advances i.
char32_t NextUtf8(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // How many continuation bytes follow, read from the lead byte; a byte below 0x80 stands alone.
    int n = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three
    // continuation bytes. E2 98 BA gives 2, then 0x98, then 0x263A, the glyph of byte 0x01.
    char32_t c = n == 0 ? b : b & (0x3f >> n);
    ++i;
    for (; n > 0 && i < s.size(); --n) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
    return c;
}

// A small terminal: the cursor moves (CSI r;c H), SGR and glyphs the painter
// sends, the rest rejected. Each cell keeps its glyph and the SGR in force.
struct MiniTerm {
    explicit MiniTerm(int c = kCols, int r = kRows) : cols(c), rows(r) {}
    // These stay ahead of glyph and sgr, whose initialisers use them: members are initialised in
    // the order of their declaration.
    int cols, rows;
    // A cell that was never painted fails ExpectShows even where '?' is the wanted glyph, because
    // its SGR is still empty.
    std::vector<char32_t> glyph = std::vector<char32_t>(static_cast<std::size_t>(cols) * rows, U'?');
    std::vector<std::string> sgr = std::vector<std::string>(static_cast<std::size_t>(cols) * rows);
    int x = 0, y = 0;
    bool cursorShown = true;
    std::string attr;

    // A failed ASSERT returns from Feed alone; the test goes on with the screen as far as it got.
    void Feed(const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\x1b') {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences";
                std::size_t j = i + 2;
                while (j < s.size() &&
                       (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == '?'))
                    ++j;
                ASSERT_LT(j, s.size());
                // For CSI 4;11H, j stops at the H, params is "4;11" and the cursor lands at x 10,
                // y 3, counted from 0.
                const std::string params = s.substr(i + 2, j - i - 2);
                const std::string whole = s.substr(i, j - i + 1);
                switch (s[j]) {
                    case 'H': {
                        // Row and column must both be spelled out: on a bare CSI H, stoi throws.
                        const std::size_t semi = params.find(';');
                        y = std::stoi(params.substr(0, semi)) - 1;
                        x = std::stoi(params.substr(semi + 1)) - 1;
                        break;
                    }
                    case 'm':
                        // Replaces the SGR before it instead of adding to it, which holds as long
                        // as each sequence begins with the reset "0", as the strings in
                        // SgrForPcAttributes do.
                        attr = whole;
                        break;
                    case 'h':
                    case 'l':
                        ASSERT_EQ(params, "?25");
                        cursorShown = s[j] == 'h';
                        break;
                    default:
                        FAIL() << "unexpected sequence " << params << s[j];
                }
                i = j + 1;
                continue;
            }
            const char32_t c = NextUtf8(s, i);
            ASSERT_GE(c, 0x20U) << "control character sent";
            // Checked on the decoded character, not the byte: a terminal may act on a C1 code such
            // as U+009B, which is CSI in one character.
            ASSERT_FALSE(c >= 0x7f && c <= 0x9f) << "DEL or C1 code sent: " << static_cast<unsigned>(c);
            ASSERT_TRUE(x >= 0 && x < cols && y >= 0 && y < rows) << "glyph outside the screen";
            const std::size_t at = static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(x);
            glyph[at] = c;
            sgr[at] = attr;
            // No wrap at the right edge: after the last column x equals cols, and another glyph
            // without a cursor move fails the check above.
            ++x;
        }
    }

    // The terminal shows the machine's rows from `top` on, and black
    // blanks right of and below them.
    void ExpectShows(const TextCells& cells, int top = 0,
                     kx::ColourDepth depth = kx::ColourDepth::Sixteen) const {
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                const std::size_t at = static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col);
                if (col >= kCols || row + top >= kRows) {
                    ASSERT_EQ(glyph[at], U' ') << col << "," << row;
                    // The surround must be repainted in plain attribute 0x07, not left in the
                    // colours of the last cell drawn.
                    ASSERT_EQ(sgr[at], kx::SgrFor(0x07, depth)) << col << "," << row;
                    continue;
                }
                // With 24 rows and top 1, screen row 23 shows machine row 24, the last one.
                const Cell& cell =
                    cells[static_cast<std::size_t>(row + top) * kCols + static_cast<std::size_t>(col)];
                char32_t want = kx::kCp437[cell.ch];
                // A table entry below 0x20 has no glyph to send, and Feed would refuse the control
                // character, so a blank is due.
                if (want < 0x20) want = U' ';
                ASSERT_EQ(glyph[at], want) << col << "," << row;
                ASSERT_EQ(sgr[at], kx::SgrFor(cell.attr, depth)) << col << "," << row;
            }
    }
};

TEST(Cp437Table, KnownGlyphs) {
    // The last entry, U+00A0, lies just past the C1 range that Feed refuses.
    const std::vector<std::pair<std::uint8_t, char32_t>> known = {
        {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'},      {0x04, U'♦'}, {0x07, U'•'}, {0x0d, U'♪'}, {0x0f, U'☼'},
        {0x10, U'►'}, {0x11, U'◄'}, {0x18, U'↑'},      {0x1a, U'→'}, {0x1b, U'←'}, {0x1f, U'▼'}, {0x20, U' '},
        {0x41, U'A'}, {0x7e, U'~'}, {0x7f, U'⌂'},      {0x80, U'Ç'}, {0x81, U'ü'}, {0x82, U'é'}, {0x9b, U'¢'},
        {0x9c, U'£'}, {0x9d, U'¥'}, {0x9f, U'ƒ'},      {0xa8, U'¿'}, {0xb0, U'░'}, {0xb1, U'▒'}, {0xb2, U'▓'},
        {0xb3, U'│'}, {0xc4, U'─'}, {0xc9, U'╔'},      {0xcd, U'═'}, {0xdb, U'█'}, {0xdf, U'▀'}, {0xe1, U'ß'},
        {0xe3, U'π'}, {0xe6, U'µ'}, {0xf0, U'≡'},      {0xf1, U'±'}, {0xf8, U'°'}, {0xfa, U'·'}, {0xfb, U'√'},
        {0xfd, U'²'}, {0xfe, U'■'}, {0xff, U'\u00a0'},
    };
    for (const auto& [byte, c] : known) {
        std::string want;
        kx::AppendUtf8(want, c);
        std::string have;
        kx::AppendGlyph(have, byte);
        EXPECT_EQ(have, want) << "byte " << static_cast<int>(byte);
    }
}

TEST(TextPainter, SgrForPcAttributes) {
    // The low four bits are the foreground, bits 4 to 6 the background, bit 7 blinks. PC and ANSI
    // colours have red and blue swapped: 0x4e is 14 on 4, which becomes 93 on 41.
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0x07, "\x1b[0;37;40m"},   {0x0f, "\x1b[0;97;40m"}, {0x01, "\x1b[0;34;40m"},
        {0x06, "\x1b[0;33;40m"},   {0x0c, "\x1b[0;91;40m"}, {0x1b, "\x1b[0;96;44m"},
        {0x4e, "\x1b[0;93;41m"},   {0x70, "\x1b[0;30;47m"}, {0x83, "\x1b[0;36;40;5m"},
        {0xf9, "\x1b[0;94;47;5m"},
    };
    for (const auto& [attr, want] : cases) EXPECT_EQ(kx::SgrFor(attr), want) << static_cast<int>(attr);
    // In exact colours the terminal's palette never changes a prompt's
    // colour or the screen's black.
    const std::vector<std::pair<std::uint8_t, std::string>> exact = {
        {0x07, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
        {0x09, "\x1b[0;38;2;85;85;255;48;2;0;0;0m"},
        {0x9e, "\x1b[0;38;2;255;255;85;48;2;0;0;170;5m"},
    };
    for (const auto& [attr, want] : exact)
        EXPECT_EQ(kx::SgrFor(attr, kx::ColourDepth::Direct), want) << static_cast<int>(attr);
}

TEST(TextPainter, EveryByteAndAttributePaintsSafelyAndExactly) {
    TextCells cells{};
    // 2,000 cells cover all 256 bytes, and k / 7 runs to 285, so all 256 attributes too. An
    // attribute lasts seven cells, which gives the painter runs of one colour.
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = Cell{static_cast<std::uint8_t>(k % 256), static_cast<std::uint8_t>((k / 7) % 256)};
    kx::TextPainter painter;
    std::string out;
    painter.Paint(cells, 5, 7, 80, 25, out);
    MiniTerm term;
    term.Feed(out);
    term.ExpectShows(cells);
    EXPECT_EQ(term.x, 5);
    EXPECT_EQ(term.y, 7);
    EXPECT_TRUE(term.cursorShown);
}

TEST(TextPainter, RedrawsOnlyWhatChanged) {
    TextCells cells{};
    kx::TextPainter painter;
    MiniTerm term;
    std::string out;
    painter.Paint(cells, 0, 0, 80, 25, out);
    term.Feed(out);

    out.clear();
    painter.Paint(cells, 0, 0, 80, 25, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing sent";

    cells[3 * kCols + 10] = Cell{'X', 0x1f};
    out.clear();
    painter.Paint(cells, 11, 3, 80, 25, out);
    term.Feed(out);
    term.ExpectShows(cells);
    // Screen positions count from 1, so column 10 of row 3 is 4;11. The cursor is hidden while
    // drawing, then placed and shown again.
    EXPECT_EQ(out, "\x1b[?25l\x1b[4;11H\x1b[0;97;44mX\x1b[4;12H\x1b[?25h");

    // The cursor alone moves.
    out.clear();
    painter.Paint(cells, 0, 24, 80, 25, out);
    EXPECT_EQ(out, "\x1b[25;1H\x1b[?25h");

    // Random changes over many rounds: the terminal always ends up showing
    // the cells, and a few changed cells cost a few hundred bytes at most.
    std::mt19937 rng(7);
    // Painter and terminal carry over from round to round, so a cell the painter wrongly takes for
    // unchanged stays wrong on the screen.
    for (int round = 0; round < 200; ++round) {
        const int changes = 1 + static_cast<int>(rng() % 5);
        for (int c = 0; c < changes; ++c)
            cells[rng() % cells.size()] =
                Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        out.clear();
        painter.Paint(cells, static_cast<int>(rng() % kCols), static_cast<int>(rng() % kRows), 80, 25, out);
        term.Feed(out);
        term.ExpectShows(cells);
        // Five cells at up to 8 bytes of move, 12 of SGR and 3 of glyph make 115; hiding, placing
        // and showing the cursor add 20.
        EXPECT_LT(out.size(), 300U);
    }

    // After Invalidate everything is drawn again.
    painter.Invalidate();
    // Starts with nothing painted, so a cell the painter skipped would show.
    MiniTerm fresh;
    out.clear();
    painter.Paint(cells, 1, 1, 80, 25, out);
    fresh.Feed(out);
    fresh.ExpectShows(cells);
}

// A terminal of 24 rows shows the 24 of the 25 that hold the cursor's row;
// a larger one shows the 80 x 25 at its top left, the rest black.
TEST(TextPainter, OtherSizesShowTheCursorsRowsAndBlackAround) {
    std::mt19937 rng(3);
    TextCells cells{};
    for (Cell& c : cells) c = Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng() & 0x7f)};
    struct Step {
        int cursorY, top;
    };
    // At 24 rows the view moves no more than it must: row 24 needs top 1, row 10 is still visible
    // there and leaves it, row 0 brings it back to 0.
    const struct {
        int cols, rows;
        std::vector<Step> steps;  // where the cursor goes, and the row then at the top
    } cases[] = {
        {80, 24, {{0, 0}, {23, 0}, {24, 1}, {10, 1}, {0, 0}}},
        {100, 30, {{0, 0}, {24, 0}}},
        {81, 24, {{24, 1}}},
    };
    for (const kx::ColourDepth depth : {kx::ColourDepth::Sixteen, kx::ColourDepth::Direct}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
            // One painter and one terminal serve all steps of a case, so a shift of the view is
            // checked over what the previous step left.
            kx::TextPainter painter(depth);
            MiniTerm term(c.cols, c.rows);
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.cursorY);
                std::string out;
                painter.Paint(cells, 7, step.cursorY, c.cols, c.rows, out);
                term.Feed(out);
                EXPECT_EQ(painter.Top(), step.top);
                term.ExpectShows(cells, step.top, depth);
                EXPECT_EQ(term.x, 7);
                EXPECT_EQ(term.y, step.cursorY - step.top);
            }
        }
    }
}

TEST(TextPainter, SmallTerminalNoticeFitsItsLine) {
    EXPECT_EQ(kx::SmallTerminalNotice(200, 10),
              "kxapp needs a terminal of at least 80 x 24 (this one is 200 x 10)");
    // Cut to the terminal's 12 columns; the space is the twelfth character.
    EXPECT_EQ(kx::SmallTerminalNotice(12, 30), "kxapp needs ");
}

}  // namespace
