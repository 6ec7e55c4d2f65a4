#include "platform/term/term_caps.h"

#include <gtest/gtest.h>

#include "platform/term/frame_painter.h"

namespace {

using kx::PixelMode;

TEST(TermReplies, RealTerminalsAnswers) {
    struct Case {
        const char* terminal;
        std::string reply;
        PixelMode want;
    };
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
        EXPECT_EQ(r.rest, "") << c.terminal;
        EXPECT_EQ(kx::ChoosePixelMode(r, false), c.want) << c.terminal;
    }
}

TEST(TermReplies, KeysBetweenRepliesAreKeptAndCutRepliesWait) {
    kx::TermReplies r = kx::ScanReplies("s\x1b[A\x1b[?62;4;22c8");
    EXPECT_TRUE(r.da1);
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.rest, "s\x1b[A8");

    r = kx::ScanReplies("\x1b_Gi=31;OK\x1b\\\x1b[?62;4");
    EXPECT_TRUE(r.kitty);
    EXPECT_FALSE(r.da1) << "not complete yet";
    EXPECT_EQ(r.rest, "\x1b[?62;4");
}

TEST(TermReplies, TmuxAlwaysGetsSymbols) {
    kx::TermReplies kitty;
    kitty.da1 = kitty.kitty = kitty.sixel = true;
    EXPECT_EQ(kx::ChoosePixelMode(kitty, true), PixelMode::Symbols);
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
