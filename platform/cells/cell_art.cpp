#include "platform/cells/cell_art.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/cp437.h"
#include "platform/planar.h"

namespace kx {
namespace {

// --- the symbols ---------------------------------------------------------------

// A part of a cell, in fractions of its width and height.
struct Part {
    float x0, y0, x1, y1;
};

// A symbol: what it shows in its foreground, as one or two parts of the
// cell, its code page 437 byte (0: none), whether only fine fonts have it,
// and what it has to bring the cell to be taken (below). Plainer symbols
// come first: on a tie the first wins.
struct Symbol {
    char32_t ch;
    std::uint8_t cp437;
    bool fine;
    float price;
    int parts;
    std::array<Part, 2> part;
};

constexpr float kHalf = 0.5F;
constexpr Part kAll{0, 0, 1, 1};
constexpr Part kUpper{0, 0, 1, kHalf}, kLower{0, kHalf, 1, 1};
constexpr Part kLeft{0, 0, kHalf, 1}, kRight{kHalf, 0, 1, 1};
constexpr Part kUL{0, 0, kHalf, kHalf}, kUR{kHalf, 0, 1, kHalf};
constexpr Part kLL{0, kHalf, kHalf, 1}, kLR{kHalf, kHalf, 1, 1};

constexpr Symbol Low(char32_t ch, int eighths) {
    return {ch, 0, true, 3, 1, {Part{0, 1 - eighths / 8.0F, 1, 1}}};
}
constexpr Symbol Left(char32_t ch, int eighths) {
    return {ch, 0, true, 3, 1, {Part{0, 0, eighths / 8.0F, 1}}};
}

// The line, the bar and the square stand where terminal fonts draw them:
// the line a pixel high across the middle, the bar a pixel wide a little
// left of the middle (xterm's fixed font), the square below the middle.
constexpr std::array<Symbol, 26> kSymbols{{
    {U' ', 0x20, false, 0, 0, {}},
    {U'\u2588', 0xdb, false, 1, 1, {kAll}},
    {U'\u2580', 0xdf, false, 1, 1, {kUpper}},
    {U'\u2584', 0xdc, false, 1, 1, {kLower}},
    {U'\u258c', 0xdd, false, 1, 1, {kLeft}},
    {U'\u2590', 0xde, false, 1, 1, {kRight}},
    {U'\u2598', 0, true, 3, 1, {kUL}},
    {U'\u259d', 0, true, 3, 1, {kUR}},
    {U'\u2596', 0, true, 3, 1, {kLL}},
    {U'\u2597', 0, true, 3, 1, {kLR}},
    {U'\u259a', 0, true, 3, 2, {kUL, kLR}},
    {U'\u259e', 0, true, 3, 2, {kUR, kLL}},
    Low(U'\u2581', 1),
    Low(U'\u2582', 2),
    Low(U'\u2583', 3),
    Low(U'\u2585', 5),
    Low(U'\u2586', 6),
    Low(U'\u2587', 7),
    Left(U'\u258f', 1),
    Left(U'\u258e', 2),
    Left(U'\u258d', 3),
    Left(U'\u258b', 5),
    Left(U'\u258a', 6),
    Left(U'\u2589', 7),
    {U'\u2500', 0xc4, false, 3, 1, {Part{0, 6 / 13.0F, 1, 7 / 13.0F}}},
    {U'\u2502', 0xb3, false, 3, 1, {Part{1 / 3.0F, 0, kHalf, 1}}},
}};
// The square comes last of all: it is the least plain.
constexpr Symbol kSquare{U'\u25a0', 0xfe, false, 3, 1, {Part{0.1F, 0.38F, 0.8F, 0.77F}}};

const Symbol& SymbolAt(std::size_t i) {
    return i < kSymbols.size() ? kSymbols[i] : kSquare;
}
constexpr std::size_t kSymbolCount = kSymbols.size() + 1;

bool Usable(const Symbol& s, const CellLine& line) {
    return line.symbols == CellLine::Symbols::Fine || !s.fine;
}

// The share of sub-cell (i, j) of a `w` x `h` grid that symbol `s` covers.
float Share(const Symbol& s, int i, int j, int w, int h) {
    const float x0 = static_cast<float>(i) / static_cast<float>(w),
                x1 = static_cast<float>(i + 1) / static_cast<float>(w);
    const float y0 = static_cast<float>(j) / static_cast<float>(h),
                y1 = static_cast<float>(j + 1) / static_cast<float>(h);
    float area = 0;
    for (int k = 0; k < s.parts; ++k) {
        const Part& p = s.part[static_cast<std::size_t>(k)];
        const float ox = std::min(x1, p.x1) - std::max(x0, p.x0);
        const float oy = std::min(y1, p.y1) - std::max(y0, p.y0);
        if (ox > 0 && oy > 0) area += ox * oy;
    }
    return area / ((x1 - x0) * (y1 - y0));
}

using Masks = std::vector<std::vector<float>>;

Masks MakeMasks(int w, int h) {
    Masks m(kSymbolCount);
    for (std::size_t s = 0; s < kSymbolCount; ++s) {
        m[s].resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                m[s][static_cast<std::size_t>(j) * w + i] = Share(SymbolAt(s), i, j, w, h);
    }
    return m;
}

// Points each way a cell of `pixels` is judged on: about two pixels each,
// so that the pictures' one-pixel dithering is seen as the colour it
// stands for, between 2 and `most`.
int Points(double pixels, int most) {
    return std::clamp(static_cast<int>(pixels / 2), 2, most);
}

// --- colours -------------------------------------------------------------------

struct Vec {
    float a = 0, b = 0, c = 0;
};
Vec operator+(Vec x, Vec y) {
    return {x.a + y.a, x.b + y.b, x.c + y.c};
}
Vec operator*(float k, Vec x) {
    return {k * x.a, k * x.b, k * x.c};
}
float Dot(Vec x, Vec y) {
    return x.a * y.a + x.b * y.b + x.c * y.c;
}

float ToLinear(std::uint32_t c) {
    const float v = static_cast<float>(c & 0xff) / 255.0F;
    return v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F);
}
float ToGamma(float v) {
    return v <= 0.0031308F ? v * 12.92F : 1.055F * std::pow(v, 1 / 2.4F) - 0.055F;
}

// A colour as it is judged: its lightness counting most, for the shapes of
// letters are seen in lightness, and its hue less.
Vec Seen(Vec linear) {
    const float r = ToGamma(linear.a), g = ToGamma(linear.b), b = ToGamma(linear.c);
    const float y = 0.299F * r + 0.587F * g + 0.114F * b;
    return {y * 4.0F, (b - y) * 1.41F, (r - y) * 1.22F};
}

// How finely a symbol's share of a point is told apart: in eighths.
constexpr int kShares = 8;

// The 16 colours in linear light, where pixels mix as the eye mixes them;
// and as each pair is seen where a symbol covers a point in part, mixed in
// linear light as the frame's own pixels are: mix[fg][bg][share in eighths].
struct Palette {
    std::array<Vec, 16> linear{};
    std::vector<Vec> mix;
    Palette() : mix(std::size_t{16} * 16 * (kShares + 1)) {
        for (std::size_t i = 0; i < 16; ++i)
            linear[i] = {ToLinear(kPalette[i] >> 16), ToLinear(kPalette[i] >> 8), ToLinear(kPalette[i])};
        for (std::size_t f = 0; f < 16; ++f)
            for (std::size_t b = 0; b < 16; ++b)
                for (int q = 0; q <= kShares; ++q) {
                    const float m = static_cast<float>(q) / kShares;
                    mix[Mix(f, b, q)] = Seen(m * linear[f] + (1 - m) * linear[b]);
                }
    }
    static std::size_t Mix(std::size_t fg, std::size_t bg, int share) {
        return (fg * 16 + bg) * (kShares + 1) + static_cast<std::size_t>(share);
    }
};
const Palette& Colours() {
    static const Palette palette;
    return palette;
}

bool Bbs(const CellLine& line) {
    return line.colours == CellLine::Colours::Bbs;
}

// The cell in its one form: a blank has its background only, and a full
// block in a colour that may be a background is a blank in it.
ArtCell Canonical(const CellLine& line, char32_t ch, int fg, int bg) {
    const auto f = static_cast<std::uint8_t>(fg), b = static_cast<std::uint8_t>(bg);
    if (ch == U'\u2588' && (!Bbs(line) || fg < 8)) return {U' ', f, f};
    if (ch == U'\u2588') return {ch, f, 0};
    if (ch == U' ' || fg == bg) return {U' ', b, b};
    return {ch, f, b};
}

ArtCell Fit(const CellLine& line, const Masks& masks, const std::uint8_t* frame, double x0, double y0,
            double x1, double y1, int w, int h) {
    const Palette& pal = Colours();
    // The colours of the pixels the cell touches.
    const int px0 = std::clamp(static_cast<int>(x0), 0, kGraphWidth - 1);
    const int py0 = std::clamp(static_cast<int>(y0), 0, kGraphHeight - 1);
    const int px1 = std::clamp(static_cast<int>(std::ceil(x1)), px0 + 1, kGraphWidth);
    const int py1 = std::clamp(static_cast<int>(std::ceil(y1)), py0 + 1, kGraphHeight);
    unsigned present = 0;
    for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x)
            present |=
                1U << (frame[static_cast<std::size_t>(y) * kGraphWidth + static_cast<std::size_t>(x)] & 15);
    if ((present & (present - 1)) == 0) {
        const int only = std::countr_zero(present);
        return Canonical(line, Bbs(line) && only >= 8 ? U'\u2588' : U' ', only, only);
    }

    // The cell's points: the mean colour of the pixels under each, by how
    // much of each pixel it covers.
    std::vector<Vec> point(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const double pw = (x1 - x0) / w, ph = (y1 - y0) / h;
    for (int j = 0; j < h; ++j) {
        const double ya = y0 + j * ph, yb = ya + ph;
        for (int i = 0; i < w; ++i) {
            const double xa = x0 + i * pw, xb = xa + pw;
            Vec sum;
            float weight = 0;
            for (int y = std::max(0, static_cast<int>(ya));
                 y < std::min(kGraphHeight, static_cast<int>(std::ceil(yb))); ++y) {
                const auto wy =
                    static_cast<float>(std::min(yb, y + 1.0) - std::max(ya, static_cast<double>(y)));
                if (wy <= 0) continue;
                for (int x = std::max(0, static_cast<int>(xa));
                     x < std::min(kGraphWidth, static_cast<int>(std::ceil(xb))); ++x) {
                    const auto wx =
                        static_cast<float>(std::min(xb, x + 1.0) - std::max(xa, static_cast<double>(x)));
                    if (wx <= 0) continue;
                    const int c =
                        frame[static_cast<std::size_t>(y) * kGraphWidth + static_cast<std::size_t>(x)] & 15;
                    sum = sum + (wx * wy) * pal.linear[static_cast<std::size_t>(c)];
                    weight += wx * wy;
                }
            }
            point[static_cast<std::size_t>(j) * w + i] = Seen(weight > 0 ? (1 / weight) * sum : sum);
        }
    }

    // Both colours are ones of the cell's: a colour it does not have would
    // mix with the other to a shade nearer its pixels' mean, but would show
    // the picture in colours it has not. Where the line has only the dark
    // eight for the background and the cell has none of them, the dark
    // half of one of its bright colours stands in (brown for yellow).
    unsigned backs = present;
    if (Bbs(line)) {
        backs = present & 0xffU;
        if (backs == 0) backs = (present >> 8) & 0xffU;
    }
    std::array<int, 16> fgs{}, bgs{};
    int nf = 0, nb = 0;
    for (int c = 0; c < 16; ++c) {
        if ((present >> c & 1U) != 0) fgs[static_cast<std::size_t>(nf++)] = c;
        if ((backs >> c & 1U) != 0) bgs[static_cast<std::size_t>(nb++)] = c;
    }
    // For each symbol its points fall into the shares it covers of them;
    // the error of drawing them in a pair of colours is then a sum over
    // those shares: |t - c|^2 summed is n |c|^2 - 2 c . (sum of t), and the
    // points' own |t|^2, the same for every choice, is left out.
    float best = 1e30F;
    ArtCell chosen{};
    for (std::size_t s = 0; s < kSymbolCount; ++s) {
        const Symbol& sym = SymbolAt(s);
        if (!Usable(sym, line)) continue;
        std::array<Vec, kShares + 1> sum{};
        std::array<float, kShares + 1> count{};
        for (std::size_t k = 0; k < point.size(); ++k) {
            const auto q = static_cast<std::size_t>(std::lround(masks[s][k] * kShares));
            sum[q] = sum[q] + point[k];
            count[q] += 1;
        }
        for (int f = 0; f < nf; ++f) {
            const auto fg = static_cast<std::size_t>(fgs[static_cast<std::size_t>(f)]);
            for (int b = 0; b < nb; ++b) {
                const auto bg = static_cast<std::size_t>(bgs[static_cast<std::size_t>(b)]);
                // A symbol has to earn its place: one that brings the cell
                // only a shade nearer its pixels' mean (a thin line in a
                // dithered area) would be noise beside the picture's shapes.
                float cost = sym.price;
                for (std::size_t q = 0; q <= kShares; ++q) {
                    if (count[q] == 0) continue;
                    const Vec& c = pal.mix[Palette::Mix(fg, bg, static_cast<int>(q))];
                    cost += count[q] * Dot(c, c) - 2 * Dot(c, sum[q]);
                }
                if (cost < best - 1e-4F) {
                    best = cost;
                    chosen = Canonical(line, sym.ch, static_cast<int>(fg), static_cast<int>(bg));
                }
            }
        }
    }
    return chosen;
}

std::uint8_t Cp437Byte(char32_t ch) {
    for (std::size_t s = 0; s < kSymbolCount; ++s)
        if (SymbolAt(s).ch == ch && SymbolAt(s).cp437 != 0) return SymbolAt(s).cp437;
    return 0x20;
}

}  // namespace

namespace {
// Whether `cols` x `rows` is the PC's text screen's shape but one row.
bool IsOneRowShort(int cols, int rows) {
    return cols >= kCols && cols % kCols == 0 && (rows + 1) * kCols == cols * kRows;
}
}  // namespace

CellPlace FitScreenShape(int cols, int rows, bool centred) {
    if (cols < 1 || rows < 1) return {};
    // 80 x 25: 3.2 columns for each row.
    int w = std::min(cols, rows * kCols / kRows);
    w = std::max(w, 1);
    int h = std::clamp(static_cast<int>(std::lround(static_cast<double>(w) * kRows / kCols)), 1, rows);
    // A screen one row short of the shape, as xterm's 80 x 24 is, keeps its
    // whole width: the cells stay on the frame's grid, where the pictures'
    // signs are set, and only the bottom row takes two rows' pixels.
    if (IsOneRowShort(cols, rows)) {
        w = cols;
        h = rows;
    }
    CellPlace p{0, 0, w, h};
    if (centred) {
        p.col = (cols - w) / 2;
        p.row = (rows - h) / 2;
    }
    return p;
}

PixelSpan CellPixels(const CellPlace& place, int col, int row) {
    if (place.cols < 1 || place.rows < 1) return {};
    // One row short of the shape: the rows of the whole shape, the last
    // taking what is left.
    const int gridRows = IsOneRowShort(place.cols, place.rows) ? place.rows + 1 : place.rows;
    const double cw = static_cast<double>(kGraphWidth) / place.cols, ch = static_cast<double>(kGraphHeight) / gridRows;
    PixelSpan s;
    s.x0 = col * cw;
    s.x1 = s.x0 + cw;
    s.y0 = row * ch;
    s.y1 = row + 1 == place.rows ? kGraphHeight : s.y0 + ch;
    return s;
}

ArtCell ChooseCell(const CellLine& line, const std::uint8_t* frame, double x0, double y0, double x1,
                   double y1) {
    const int w = Points(x1 - x0, 4), h = Points(y1 - y0, 8);
    return Fit(line, MakeMasks(w, h), frame, x0, y0, x1, y1, w, h);
}

void CellArtPainter::AppendCell(const ArtCell& cell, std::string& out) {
    if (Bbs(line_)) {
        // A blank shows only its background: the foreground already set
        // stays.
        const std::uint8_t want = cell.ch == U' ' && attr_ >= 0
                                      ? static_cast<std::uint8_t>((cell.bg << 4) | (attr_ & 0x0f))
                                      : static_cast<std::uint8_t>(cell.fg | (cell.bg << 4));
        AppendSgr(out, attr_, want);
    } else {
        const ColourDepth depth =
            line_.colours == CellLine::Colours::Direct ? ColourDepth::Direct : ColourDepth::Sixteen;
        const bool needFg = cell.ch != U' ' && cell.fg != fg_;
        const bool needBg = cell.bg != bg_;
        if (needFg || needBg) {
            out += "\x1b[";
            if (needFg) AppendColour(out, cell.fg, false, depth);
            if (needFg && needBg) out += ';';
            if (needBg) AppendColour(out, cell.bg, true, depth);
            out += 'm';
            if (needFg) fg_ = cell.fg;
            if (needBg) bg_ = cell.bg;
        }
    }
    if (line_.cp437) {
        out += static_cast<char>(Cp437Byte(cell.ch));
    } else {
        AppendUtf8(out, cell.ch);
    }
}

void CellArtPainter::Paint(const std::uint8_t* frame, const Rect& changed, const CellPlace& place,
                           int screenCols, int screenRows, std::string& out) {
    if (place.cols < 1 || place.rows < 1) return;
    const auto count = static_cast<std::size_t>(place.cols) * static_cast<std::size_t>(place.rows);
    if (!(place == place_) || now_.size() != count) {
        place_ = place;
        now_.assign(count, ArtCell{});
        valid_ = false;
        subW_ = Points(static_cast<double>(kGraphWidth) / place.cols, 4);
        subH_ = Points(static_cast<double>(kGraphHeight) / place.rows, 8);
        mask_ = MakeMasks(subW_, subH_);
    }
    const Rect work = valid_ ? changed : Rect{0, 0, kGraphWidth, kGraphHeight};
    for (int row = 0; row < place.rows; ++row) {
        const PixelSpan r = CellPixels(place, 0, row);
        if (r.y1 <= work.y0 || r.y0 >= work.y1) continue;
        for (int col = 0; col < place.cols; ++col) {
            const PixelSpan c = CellPixels(place, col, row);
            if (c.x1 <= work.x0 || c.x0 >= work.x1) continue;
            now_[static_cast<std::size_t>(row) * place.cols + col] =
                Fit(line_, mask_, frame, c.x0, c.y0, c.x1, c.y1, subW_, subH_);
        }
    }

    fg_ = bg_ = -1;
    if (!valid_) {
        attr_ = -1;
        if (line_.clearFirst) {
            // A screen cleared in black: only cells that are not blank
            // black need sending.
            if (Bbs(line_)) {
                AppendSgr(out, attr_, 0x00);
            } else {
                out += "\x1b[";
                AppendColour(
                    out, 0, true,
                    line_.colours == CellLine::Colours::Direct ? ColourDepth::Direct : ColourDepth::Sixteen);
                out += 'm';
                bg_ = 0;
            }
            out += "\x1b[2J";
            shown_.assign(count, ArtCell{U' ', 0, 0});
        } else {
            // Nothing is known of the screen: every cell goes.
            shown_.assign(count, ArtCell{0, 0, 0});
        }
        valid_ = true;
    }
    const auto differs = [&](int col, int row) {
        if (line_.lastCellScrolls && place.col + col == screenCols - 1 && place.row + row == screenRows - 1)
            return false;
        const std::size_t i = static_cast<std::size_t>(row) * place.cols + col;
        return !(now_[i] == shown_[i]);
    };
    // Unchanged cells up to this many between two changed ones are sent
    // again rather than paying for a cursor move.
    constexpr int kJoinGap = 3;
    // Where the line's cursor is, when known.
    int atX = -1, atY = -1;
    for (int row = 0; row < place.rows; ++row) {
        int col = 0;
        while (col < place.cols) {
            if (!differs(col, row)) {
                ++col;
                continue;
            }
            int last = col;
            for (int c = col + 1; c < place.cols && c - last <= kJoinGap; ++c)
                if (differs(c, row)) last = c;
            if (place.col + col != atX || place.row + row != atY)
                AppendMove(out, place.col + col, place.row + row);
            for (; col <= last; ++col)
                AppendCell(now_[static_cast<std::size_t>(row) * place.cols + col], out);
            // Past the last column the terminal may have wrapped or not.
            atX = place.col + col < screenCols ? place.col + col : -1;
            atY = place.row + row;
        }
    }
    shown_ = now_;
}

}  // namespace kx
