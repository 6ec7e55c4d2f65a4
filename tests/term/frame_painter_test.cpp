#include "platform/term/frame_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/planar.h"

namespace {

using kx::ColourDepth;
using kx::FramePainter;
using kx::kGraphHeight;
using kx::kGraphWidth;
using kx::PixelMode;
using kx::TermSize;

using Frame = std::vector<std::uint8_t>;

// 80 x 24 cells of 1 x 2 pixels: the frame takes 64 x 24 of them.
const TermSize kTerm{80, 24, 0, 0};
constexpr int kBoxCols = 64, kBoxRows = 24;

// A terminal that understands what the painter may send (cursor moves, SGR
// colours, cursor shown or hidden, UTF-8) and rejects all else: any control
// byte but ESC, DEL, a C1 code or bad UTF-8 fails the test.
struct ModelTerm {
    struct Cell {
        char32_t ch = U'?';  // never drawn
        std::string fg = "default", bg = "default";
        bool operator==(const Cell&) const = default;
    };
    int cols, rows;
    std::vector<Cell> cells;
    std::vector<bool> touched;  // written by the last Feed
    int x = 0, y = 0;
    std::string fg = "default", bg = "default";

    ModelTerm(int c, int r)
        : cols(c), rows(r), cells(static_cast<std::size_t>(c) * r), touched(cells.size()) {}

    const Cell& At(int cx, int cy) const { return cells[static_cast<std::size_t>(cy) * cols + cx]; }

    void Sgr(const std::string& params) {
        std::vector<int> p;
        std::size_t from = 0;
        for (;;) {
            const std::size_t semi = params.find(';', from);
            const std::string one = params.substr(from, semi - from);
            p.push_back(one.empty() ? 0 : std::stoi(one));
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            const int n = p[i];
            if (n == 0) {
                fg = bg = "default";
            } else if (n == 39 || n == 49) {
                (n == 39 ? fg : bg) = "default";
            } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
                (n < 40 ? fg : bg) = "16:" + std::to_string(n % 10);
            } else if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
                (n < 100 ? fg : bg) = "16:" + std::to_string(n % 10 + 8);
            } else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                ASSERT_TRUE(p[i + 2] >= 0 && p[i + 2] <= 255);
                (n == 38 ? fg : bg) = "256:" + std::to_string(p[i + 2]);
                i += 2;
            } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                for (int k = 2; k <= 4; ++k) ASSERT_TRUE(p[i + k] >= 0 && p[i + k] <= 255);
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02x%02x%02x", p[i + 2], p[i + 3], p[i + 4]);
                (n == 38 ? fg : bg) = std::string("rgb:") + hex;
                i += 4;
            } else {
                FAIL() << "unexpected SGR " << params;
            }
        }
    }

    void Feed(const std::string& s) {
        std::fill(touched.begin(), touched.end(), false);
        std::size_t i = 0;
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences";
                std::size_t j = i + 2;
                while (j < s.size() &&
                       (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == '?'))
                    ++j;
                ASSERT_LT(j, s.size());
                const std::string params = s.substr(i + 2, j - i - 2);
                if (s[j] == 'H') {
                    const std::size_t semi = params.find(';');
                    ASSERT_NE(semi, std::string::npos);
                    y = std::stoi(params.substr(0, semi)) - 1;
                    x = std::stoi(params.substr(semi + 1)) - 1;
                } else if (s[j] == 'm') {
                    Sgr(params);
                    if (::testing::Test::HasFatalFailure()) return;
                } else if (s[j] == 'l' || s[j] == 'h') {
                    ASSERT_EQ(params, "?25");
                } else {
                    FAIL() << "unexpected sequence " << params << s[j];
                }
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte at " << i;
            ASSERT_NE(b, 0x7f) << "DEL at " << i;
            ASSERT_FALSE(b >= 0x80 && b < 0xc2) << "C1 or stray UTF-8 byte at " << i;
            const int n = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
            char32_t c = n == 0 ? b : b & (0x3f >> n);
            ASSERT_LT(i + n, s.size()) << "cut UTF-8 at " << i;
            for (int k = 1; k <= n; ++k) {
                const auto cont = static_cast<unsigned char>(s[i + k]);
                ASSERT_EQ(cont & 0xc0, 0x80) << "bad UTF-8 at " << i;
                c = (c << 6) | (cont & 0x3f);
            }
            ASSERT_FALSE(c >= 0x80 && c <= 0x9f) << "C1 code sent";
            i += static_cast<std::size_t>(n) + 1;
            ASSERT_TRUE(x >= 0 && x < cols && y >= 0 && y < rows) << "symbol outside the screen";
            const std::size_t at = static_cast<std::size_t>(y) * cols + x;
            cells[at] = Cell{c, fg, bg};
            touched[at] = true;
            ++x;
        }
    }
};

// Bands of every colour with slanted edges, so the symbols vary.
Frame Fixture() {
    Frame f(static_cast<std::size_t>(kGraphWidth) * kGraphHeight);
    for (int y = 0; y < kGraphHeight; ++y)
        for (int x = 0; x < kGraphWidth; ++x)
            f[static_cast<std::size_t>(y) * kGraphWidth + x] =
                static_cast<std::uint8_t>(((x + y / 3) / 37) % 16);
    return f;
}

void FillRect(Frame& f, int x0, int y0, int w, int h, std::uint8_t colour) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) f[static_cast<std::size_t>(y) * kGraphWidth + x] = colour;
}

// The grid a fresh painter gives for `frame`, painted in full.
ModelTerm FullPaint(const Frame& frame, ColourDepth depth, const TermSize& size,
                    std::size_t* bytes = nullptr) {
    FramePainter painter(PixelMode::Symbols, depth);
    std::string out;
    painter.Paint(frame.data(), size, out);
    ModelTerm t(size.cols, size.rows);
    t.Feed(out);
    if (bytes != nullptr) *bytes = out.size();
    return t;
}

void ExpectSameCells(const ModelTerm& have, const ModelTerm& want) {
    for (int y = 0; y < want.rows; ++y)
        for (int x = 0; x < want.cols; ++x)
            ASSERT_EQ(have.At(x, y), want.At(x, y)) << "cell " << x << "," << y;
}

const ColourDepth kDepths[] = {ColourDepth::Sixteen, ColourDepth::Indexed256, ColourDepth::Direct};

TEST(FramePainter, SendsOnlyTheCellsThatChanged) {
    for (const ColourDepth depth : kDepths) {
        SCOPED_TRACE(static_cast<int>(depth));
        Frame frame = Fixture();
        FramePainter painter(PixelMode::Symbols, depth);
        ModelTerm term(kTerm.cols, kTerm.rows);
        std::string out;
        EXPECT_EQ(painter.Paint(frame.data(), kTerm, out), kBoxRows);
        term.Feed(out);
        const std::size_t fullBytes = out.size();
        for (int y = 0; y < kTerm.rows; ++y)
            for (int x = 0; x < kTerm.cols; ++x)
                ASSERT_EQ(term.touched[static_cast<std::size_t>(y) * kTerm.cols + x], x < kBoxCols)
                    << "first paint, cell " << x << "," << y;

        out.clear();
        painter.Paint(frame.data(), kTerm, out);
        EXPECT_EQ(out, "") << "the same frame again sends nothing";

        // An arrow-sized change: 30 x 20 pixels at (400, 150), which is cells
        // 40-43 by 10-11 at 10 x 14.6 pixels a cell.
        FillRect(frame, 400, 150, 30, 20, 14);
        out.clear();
        painter.Paint(frame.data(), kTerm, out);
        term.Feed(out);
        EXPECT_LT(out.size() * 20, fullBytes);
        int written = 0;
        for (int y = 0; y < kTerm.rows; ++y)
            for (int x = 0; x < kTerm.cols; ++x)
                if (term.touched[static_cast<std::size_t>(y) * kTerm.cols + x]) {
                    ++written;
                    EXPECT_TRUE(x >= 38 && x <= 45 && y >= 9 && y <= 12)
                        << "far from the change: " << x << "," << y;
                }
        EXPECT_GT(written, 0);
        ExpectSameCells(term, FullPaint(frame, depth, kTerm));

        // Changes anywhere, round after round: the terminal always shows what
        // a full paint would.
        std::mt19937 rng(11);
        for (int round = 0; round < 12; ++round) {
            const int w = 1 + static_cast<int>(rng() % 120), h = 1 + static_cast<int>(rng() % 90);
            FillRect(frame, static_cast<int>(rng() % (kGraphWidth - w)),
                     static_cast<int>(rng() % (kGraphHeight - h)), w, h,
                     static_cast<std::uint8_t>(rng() % 16));
            out.clear();
            painter.Paint(frame.data(), kTerm, out);
            term.Feed(out);
            ExpectSameCells(term, FullPaint(frame, depth, kTerm));
        }
    }
}

TEST(FramePainter, PaintsInFullAfterInvalidateOrNewGeometry) {
    const Frame frame = Fixture();
    FramePainter painter(PixelMode::Symbols, ColourDepth::Indexed256);
    std::string out;
    painter.Paint(frame.data(), kTerm, out);

    painter.Invalidate();
    out.clear();
    painter.Paint(frame.data(), kTerm, out);
    ModelTerm again(kTerm.cols, kTerm.rows);
    again.Feed(out);
    ExpectSameCells(again, FullPaint(frame, ColourDepth::Indexed256, kTerm));

    const TermSize wider{120, 40, 0, 0};
    out.clear();
    painter.Paint(frame.data(), wider, out);
    ModelTerm resized(wider.cols, wider.rows);
    resized.Feed(out);
    ExpectSameCells(resized, FullPaint(frame, ColourDepth::Indexed256, wider));
    EXPECT_NE(resized.At(kBoxCols + 10, kBoxRows + 5).ch, U'?') << "the larger frame is drawn whole";
}

TEST(FramePainter, PixelModesStillSendTheWholeImage) {
    const Frame frame = Fixture();
    FramePainter painter(PixelMode::Sixel, ColourDepth::Direct);
    const TermSize size{80, 24, 800, 480};
    std::string first, second;
    painter.Paint(frame.data(), size, first);
    painter.Paint(frame.data(), size, second);
    EXPECT_NE(first.find("\x1bP"), std::string::npos) << "a sixel image";
    EXPECT_EQ(first, second);
}

// The colour a model cell shows, when the whole cell is of one colour.
std::string SolidColour(const ModelTerm::Cell& c) {
    if (c.ch == U' ') return c.bg;
    if (c.ch == U'\u2588' || c.fg == c.bg) return c.fg;
    return "mixed";
}

// xterm's 256 colours above the first 16, as 0xRRGGBB.
std::uint32_t Xterm256(int n) {
    if (n >= 232) {
        const auto v = static_cast<std::uint32_t>(8 + 10 * (n - 232));
        return v << 16 | v << 8 | v;
    }
    static constexpr std::array<std::uint32_t, 6> kLevel{0, 95, 135, 175, 215, 255};
    const int i = n - 16;
    return kLevel[i / 36] << 16 | kLevel[i / 6 % 6] << 8 | kLevel[i % 6];
}

TEST(FramePainter, FlatColoursComeOutAsTheirColourCodes) {
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        const Frame frame(static_cast<std::size_t>(kGraphWidth) * kGraphHeight,
                          static_cast<std::uint8_t>(colour));
        const std::uint32_t rgb = kx::kPalette[colour];

        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", rgb);
        EXPECT_EQ(SolidColour(FullPaint(frame, ColourDepth::Direct, kTerm).At(5, 5)),
                  std::string("rgb:") + hex);

        const std::string c256 = SolidColour(FullPaint(frame, ColourDepth::Indexed256, kTerm).At(5, 5));
        ASSERT_EQ(c256.rfind("256:", 0), 0U) << c256;
        const int n = std::stoi(c256.substr(4));
        ASSERT_GE(n, 16);
        const std::uint32_t shown = Xterm256(n);
        for (int shift : {16, 8, 0})
            EXPECT_LE(
                std::abs(static_cast<int>((shown >> shift) & 255) - static_cast<int>((rgb >> shift) & 255)),
                48)
                << c256;

        // The greys have one nearest colour of the 16: black, white, and
        // the two intensities between, from 30-37/40-47 and 90-97/100-107.
        const std::string c16 = SolidColour(FullPaint(frame, ColourDepth::Sixteen, kTerm).At(5, 5));
        ASSERT_EQ(c16.rfind("16:", 0), 0U) << c16;
        if (colour == 0 || colour == 7 || colour == 8 || colour == 15) {
            EXPECT_EQ(c16, "16:" + std::to_string(colour));
        }
    }
}

}  // namespace
