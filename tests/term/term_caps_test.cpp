/*
 * Checks, without a terminal, how the bytes a terminal answers with become decisions on how to
 * draw. ScanReplies turns raw bytes into a TermReplies, which ChoosePixelMode reads to pick kitty,
 * sixel or symbols, and which ChooseDepth weighs with the environment and the terminfo entry to
 * pick the colours. Keys typed among the replies must come out again in rest. The remaining tests
 * cover the environment hints and the fitting of a 4:3 picture into cells. Most are tables, so a
 * new terminal usually means a new row.
 */
#include "platform/term/term_caps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/term/frame_painter.h"
#include "tests/support/shell.h"

namespace {

using kx::ColourDepth;
using kx::PixelMode;

TEST(TermReplies, RealTerminalsAnswers) {
    struct Case {
        const char* terminal;
        std::string reply;
        PixelMode want;
    };
    // The 4 in a device attributes reply counts as sixel only where the class before it allows:
    // ?62;4c does, ?1;4c does not. The row of tmux with sixel has that 4 too, yet must give
    // symbols because of the name it reports.
    const std::vector<Case> cases = {
        {"xterm (VT420 id)", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", PixelMode::Symbols},
        {"xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", PixelMode::Sixel},
        {"VTE", "\x1b[?65;1;9c", PixelMode::Symbols},
        {"foot", "\x1bP>|foot(1.13.1)\x1b\\\x1b[?62;4;22;28c", PixelMode::Sixel},
        {"mlterm", "\x1b[?63;1;2;3;4;7;29c", PixelMode::Sixel},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c", PixelMode::Kitty},
        {"kitty refusing", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c", PixelMode::Symbols},
        {"tmux with sixel", "\x1bP>|tmux 3.4\x1b\\\x1b[?62;4c", PixelMode::Symbols},
        {"tmux", "\x1b[?1;2c", PixelMode::Symbols},
        {"Linux console", "\x1b[?6c", PixelMode::Symbols},
        {"VT100 class never lists sixel", "\x1b[?1;4c", PixelMode::Symbols},
    };
    for (const Case& c : cases) {
        const kx::TermReplies r = kx::ScanReplies(c.reply);
        EXPECT_TRUE(r.da1) << c.terminal;
        // Nothing may be left over, or pieces of a reply would be taken for typed keys.
        EXPECT_EQ(r.rest, "") << c.terminal;
        // With false for tmux, the tmux rows have to be settled by the reply alone.
        EXPECT_EQ(kx::ChoosePixelMode(r, false), c.want) << c.terminal;
    }
}

TEST(TermReplies, KeysBetweenRepliesAreKeptAndCutRepliesWait) {
    // An s, the Up key and an 8 stand around one whole reply; only the reply is taken out, and the
    // keys keep their order.
    kx::TermReplies r = kx::ScanReplies("s\x1b[A\x1b[?62;4;22c8");
    EXPECT_TRUE(r.da1);
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.rest, "s\x1b[A8");

    // The kitty answer is whole and counts at once. The second reply lacks its final c, so it
    // stays in rest, where later bytes can complete it.
    r = kx::ScanReplies("\x1b_Gi=31;OK\x1b\\\x1b[?62;4");
    EXPECT_TRUE(r.kitty);
    EXPECT_FALSE(r.da1) << "not complete yet";
    EXPECT_EQ(r.rest, "\x1b[?62;4");
}

// The colour query: an exact colour set, then asked back. A terminal that
// takes it tells it back as set; one that does not, as the nearest of its
// own; one that keeps no such state, not at all.
TEST(TermReplies, TheColourQuerysAnswer) {
    // The colour expected back is 1, 2, 3, with colons or semicolons and with or without the empty
    // colour space field. The row ending in 30 begins just like it, so comparing only a prefix
    // would wrongly report direct colour.
    const struct {
        const char* terminal;
        const char* reply;
        bool told, direct;
    } cases[] = {
        {"xterm", "\x1bP1$r0;38:2::1:2:3m\x1b\\", true, true},
        {"kitty", "\x1bP1$r38:2:1:2:3m\x1b\\", true, true},
        {"semicolons", "\x1bP1$r0;38;2;1;2;3m\x1b\\", true, true},
        {"mlterm: the nearest of 256", "\x1bP1$r0;38;5;16m\x1b\\", true, false},
        {"another colour", "\x1bP1$r0;38;2;1;2;30m\x1b\\", true, false},
        {"VTE: not a request it knows", "\x1bP0$r\x1b\\", false, false},
        {"alacritty: no answer", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        // The device attributes reply follows each answer, so even the empty row has something to
        // scan, and a refused query must not hide what comes after it.
        const kx::TermReplies r = kx::ScanReplies(std::string(c.reply) + "\x1b[?62;22c");
        EXPECT_TRUE(r.da1);
        EXPECT_EQ(r.sgrTold, c.told);
        EXPECT_EQ(r.direct, c.direct);
        EXPECT_EQ(r.rest, "");
    }
}

TEST(ColourDepth, ExactWhereTheTerminalCanShowIt) {
    // The three outcomes of the colour query: no answer, the same colour back, and another colour
    // back.
    kx::TermReplies none, exact, nearest;
    exact.sgrTold = exact.direct = true;
    nearest.sgrTold = true;
    const kx::TermInfoColours c256{true, false, 256}, c8{true, false, 8}, rgb{true, true, 256}, missing{};
    // Rows that differ in one input show what outranks what. With xterm-256color and 256 colours,
    // silence gives Direct, but an answer of the nearest colour gives Sixteen. For screen-256color
    // the tmux flag alone turns Sixteen into Direct. A known kind matches by its whole name or
    // with a dash after it: alacritty-direct does, footbar does not.
    const struct {
        const char* what;
        const char* colorterm;
        const char* term;
        bool tmux;
        kx::TermInfoColours info;
        // A reference, so the replies named in the rows must outlive the table.
        const kx::TermReplies& replies;
        ColourDepth want;
    } cases[] = {
        {"COLORTERM says so", "truecolor", "xterm", false, c8, none, ColourDepth::Direct},
        {"COLORTERM in other words", "24bit", "vt100", false, missing, none, ColourDepth::Direct},
        // Over SSH, with no COLORTERM:
        {"alacritty: 256 colours, a kind known", nullptr, "alacritty", false, c256, none,
         ColourDepth::Direct},
        {"foot, not described here", nullptr, "foot", false, missing, none, ColourDepth::Direct},
        {"VTE, which does not answer", nullptr, "xterm-256color", false, c256, none, ColourDepth::Direct},
        {"urxvt", nullptr, "rxvt-unicode-256color", false, c256, none, ColourDepth::Direct},
        {"the description says RGB", nullptr, "xterm-direct", false, rgb, none, ColourDepth::Direct},
        {"plain xterm answers", nullptr, "xterm", false, c8, exact, ColourDepth::Direct},
        {"plain xterm, no answer", nullptr, "xterm", false, c8, none, ColourDepth::Sixteen},
        {"mlterm answers the nearest", nullptr, "xterm-256color", false, c256, nearest, ColourDepth::Sixteen},
        {"GNU screen", nullptr, "screen-256color", false, c256, none, ColourDepth::Sixteen},
        {"tmux, whatever its TERM", nullptr, "screen-256color", true, c256, none, ColourDepth::Direct},
        {"the Linux console", nullptr, "linux", false, c8, none, ColourDepth::Sixteen},
        {"a variant of a kind known", nullptr, "alacritty-direct", false, missing, none, ColourDepth::Direct},
        {"a name that only starts alike", nullptr, "footbar", false, missing, none, ColourDepth::Sixteen},
        {"no TERM", nullptr, nullptr, false, missing, none, ColourDepth::Sixteen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::ChooseDepth(c.colorterm, c.term, c.tmux, c.info, c.replies), c.want) << c.what;
}

// The system's own terminfo database, and one of the test's own compiled
// with tic for the capabilities that tell direct colour.
TEST(ColourDepth, TheTerminalsDescriptionIsRead) {
    const kx::TermInfoColours xterm = kx::ReadTermInfo("xterm-256color");
    EXPECT_TRUE(xterm.found);
    EXPECT_EQ(xterm.colours, 256);
    EXPECT_FALSE(xterm.rgb);
    EXPECT_EQ(kx::ReadTermInfo("xterm").colours, 8);
    // An unknown name and a null one both come back as not found, not as a failure.
    EXPECT_FALSE(kx::ReadTermInfo("kxapp-no-such-terminal").found);
    EXPECT_FALSE(kx::ReadTermInfo(nullptr).found);

    const std::filesystem::path dir = kxtest::MakeTempDir("/tmp/kxterminfo-XXXXXX");
    ASSERT_FALSE(dir.empty());
    // The stream is a temporary, closed at the end of this statement, so the source is fully
    // written before tic reads it.
    std::ofstream(dir / "src") << "kxtest-rgb|test,\n\tcolors#256, RGB,\nkxtest-tc|test,\n\tcolors#256, Tc,\n"
                                  "kxtest-plain|test,\n\tcolors#256,\n";
    // RGB and Tc are not standard capabilities: without -x tic would leave them out. The -o keeps
    // the result in the test's own directory.
    ASSERT_TRUE(kxtest::Command({"tic", "-x", "-o", dir.string(), (dir / "src").string()}));
    ::setenv("TERMINFO", dir.c_str(), 1);
    // Only EXPECT is used while TERMINFO is set, as a failed ASSERT would return before the
    // variable and the directory are cleaned up.
    EXPECT_TRUE(kx::ReadTermInfo("kxtest-rgb").rgb);
    EXPECT_TRUE(kx::ReadTermInfo("kxtest-tc").rgb);
    EXPECT_FALSE(kx::ReadTermInfo("kxtest-plain").rgb);
    // All three entries have 256 colours, so the number alone cannot be what sets rgb.
    EXPECT_EQ(kx::ReadTermInfo("kxtest-plain").colours, 256);
    ::unsetenv("TERMINFO");
    std::filesystem::remove_all(dir);
}

// The words match exactly, case included. Asking for blocks asks for symbols as well, while sixel
// is no request here.
TEST(TermReplies, GraphicsAskedFor) {
    const struct {
        const char* var;
        bool symbols, plain;
    } cases[] = {
        {nullptr, false, false}, {"", false, false},       {"symbols", true, false},
        {"blocks", true, true},  {"Blocks", false, false}, {"sixel", false, false},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so the unset case gets a name.
        const std::string name = c.var == nullptr ? "unset" : c.var;
        EXPECT_EQ(kx::SymbolsAsked(c.var), c.symbols) << name;
        EXPECT_EQ(kx::PlainBlocksAsked(c.var), c.plain) << name;
    }
}

TEST(TermReplies, TmuxAlwaysGetsSymbols) {
    kx::TermReplies kitty;
    // Every graphics ability is claimed at once, to show that the tmux flag outranks them all.
    kitty.da1 = kitty.kitty = kitty.sixel = true;
    EXPECT_EQ(kx::ChoosePixelMode(kitty, true), PixelMode::Symbols);
    // Either a non-empty first value or a terminal name beginning with tmux or screen is enough;
    // an empty first value counts as unset.
    EXPECT_TRUE(kx::TmuxHint("/tmp/tmux-0/default,1,0", "xterm"));
    EXPECT_TRUE(kx::TmuxHint(nullptr, "tmux-256color"));
    EXPECT_TRUE(kx::TmuxHint("", "screen.xterm-256color"));
    EXPECT_FALSE(kx::TmuxHint(nullptr, "xterm-256color"));
    EXPECT_FALSE(kx::TmuxHint("", nullptr));
}

TEST(FrameFit, FourThreeOnTheCells) {
    struct Case {
        int cols, rows, cw, ch, wantCols, wantRows;
    };
    // Worked in pixels: 25 rows of 2 are 50 high, which allows 66.67 across, cut to 66 columns. In
    // the width-bound row, 60 across allows 45 high, or 22.5 rows, which becomes 23. A single cell
    // still gives 1 x 1, though its exact height would be under half a row, and no columns give an
    // empty box.
    const std::vector<Case> cases = {
        {100, 30, 1, 2, 80, 30},     // cells twice as high as wide: 80 x 30 is 4:3
        {80, 25, 1, 2, 66, 25},      // height-bound
        {60, 50, 1, 2, 60, 23},      // width-bound
        {120, 40, 10, 20, 106, 40},  // pixel sizes told
        {1, 1, 1, 2, 1, 1},         {0, 10, 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const kx::CellBox b = kx::FitFourThree(c.cols, c.rows, c.cw, c.ch);
        EXPECT_EQ(b.cols, c.wantCols) << c.cols << "x" << c.rows;
        EXPECT_EQ(b.rows, c.wantRows) << c.cols << "x" << c.rows;
    }
}

}  // namespace
