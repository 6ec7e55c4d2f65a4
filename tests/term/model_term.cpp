/*
 * Plays the part of a terminal in tests: it takes output bytes and keeps the screen they would
 * produce as text cells and pixels. Feed splits the bytes into escapes and characters and hands
 * them to Sgr, Glyph, Sixel or Kitty, which share the cursor, the colours and the pixel buffer.
 * Sixel images are painted straight into that buffer, while kitty images are stored and repainted
 * by Compose after each change. Input that breaks the expected subset is reported through Fail,
 * which keeps the first message.
 */
#include "tests/term/model_term.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tests/support/png_file.h"

namespace kxtest {

namespace {

// An empty field counts as 0, so "" gives {0} and "5;" gives {5, 0}. The result therefore has at
// least one element, and ESC [ m works as a reset.
std::vector<int> Numbers(const std::string& params) {
    std::vector<int> p;
    std::size_t from = 0;
    for (;;) {
        const std::size_t semi = params.find(';', from);
        // For the last field semi is npos, and substr cuts the oversized length down to what is
        // left.
        const std::string one = params.substr(from, semi - from);
        p.push_back(one.empty() ? 0 : std::stoi(one));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return p;
}

// Splits "a=T,f=100" into a → T and f → 100. A key without "=" gets an empty value, and a repeated
// key keeps its last value.
std::map<std::string, std::string> Keys(const std::string& control) {
    std::map<std::string, std::string> k;
    std::size_t from = 0;
    while (from < control.size()) {
        std::size_t comma = control.find(',', from);
        if (comma == std::string::npos) comma = control.size();
        const std::string kv = control.substr(from, comma - from);
        const std::size_t eq = kv.find('=');
        k[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
        from = comma + 1;
    }
    return k;
}

std::string Base64Decode(const std::string& in, bool& ok) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    ok = in.size() % 4 == 0;
    for (const char c : in) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (c == '=') break;
        if (v < 0) {
            ok = false;
            break;
        }
        // Each character adds six bits, and a byte leaves as soon as eight are waiting. For
        // "TWE=", T and W (19, 22) give 1238 with 12 bits, and 1238 >> 4 is 77, 'M'; E then
        // completes 'a'. Bits shifted out at the top of acc have already been written.
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 255);
        }
    }
    return out;
}

}  // namespace

// touched_ takes its size from cells_, so cells_ must stay declared before it in the class. The
// pixel buffer covers the whole screen: 80 by 25 cells of 8 by 16 pixels make 640 by 400.
ModelTerm::ModelTerm(int cols, int rows, int cellW, int cellH)
    : cols_(cols),
      rows_(rows),
      cellW_(cellW),
      cellH_(cellH),
      cells_(static_cast<std::size_t>(cols) * rows),
      touched_(cells_.size()),
      pixels_(static_cast<std::size_t>(cols) * cellW * rows * cellH, kNoPixel) {}

void ModelTerm::Fail(const std::string& why) {
    // Only the first reason is kept, since later ones may just follow from it. Fail does not stop
    // the parsing; callers that cannot go on return by themselves.
    if (error_.empty()) error_ = why;
}

// Applies the codes from left to right. Both palette ranges end up as 0 to 15: 34 and 44 become
// "16:4", while 91 becomes 1 + 8, "16:9".
void ModelTerm::Sgr(const std::string& params) {
    const std::vector<int> p = Numbers(params);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) {
            fg_ = bg_ = "default";
        } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
            (n < 40 ? fg_ : bg_) = "16:" + std::to_string(n % 10);
        } else if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
            (n < 100 ? fg_ : bg_) = "16:" + std::to_string(n % 10 + 8);
        } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            // "38;2;255;128;0" becomes "rgb:ff8000". The masks keep each part at two digits, so
            // the text fits the buffer even for a value that is reported as out of range just
            // below.
            char hex[16];
            std::snprintf(hex, sizeof hex, "rgb:%02x%02x%02x", p[i + 2] & 255, p[i + 3] & 255, p[i + 4] & 255);
            for (int k = 2; k <= 4; ++k)
                if (p[i + k] < 0 || p[i + k] > 255) Fail("colour out of range: " + params);
            (n == 38 ? fg_ : bg_) = hex;
            // Steps over the 2 and the three parts; the loop adds the last step. Otherwise a red
            // part of 31 would be read as a colour code of its own.
            i += 4;
        } else {
            Fail("unexpected SGR " + params);
        }
    }
}

void ModelTerm::Glyph(char32_t c) {
    // There is no line wrap: after the last column x_ equals cols_, which is allowed until another
    // symbol is written there. Each code point takes one cell.
    if (x_ < 0 || x_ >= cols_ || y_ < 0 || y_ >= rows_) {
        Fail("symbol outside the screen");
        return;
    }
    const std::size_t at = static_cast<std::size_t>(y_) * cols_ + x_;
    cells_[at] = Cell{c, fg_, bg_};
    touched_[at] = true;
    // Text replaces a sixel image's pixels in its cell; kitty keeps its
    // images above the text.
    if (images_.empty())
        for (int py = y_ * cellH_; py < (y_ + 1) * cellH_; ++py)
            for (int px = x_ * cellW_; px < (x_ + 1) * cellW_; ++px)
                pixels_[static_cast<std::size_t>(py) * cols_ * cellW_ + px] = kNoPixel;
    ++x_;
}

void ModelTerm::PutPixel(int x, int y, std::uint32_t rgb) {
    // The buffer is stored row by row, so an x past the right edge would otherwise land in the
    // next row.
    if (x < 0 || y < 0 || x >= cols_ * cellW_ || y >= rows_ * cellH_) {
        Fail("a pixel outside the screen");
        return;
    }
    pixels_[static_cast<std::size_t>(y) * cols_ * cellW_ + x] = rgb;
}

// Paints one image with its top left corner at the cursor's cell and returns the index after its
// end. The cursor itself stays where it is.
std::size_t ModelTerm::Sixel(const std::string& s, std::size_t i) {
    // i is just past ESC P: the parameters, 'q', then the data.
    while (i < s.size() && s[i] != 'q') {
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && s[i] != ';') Fail("not a sixel DCS");
        ++i;
    }
    ++i;
    // Registers start empty for each image, so an image must define every colour it uses.
    std::map<int, std::uint32_t> regs;
    const int ox = x_ * cellW_, oy = y_ * cellH_;
    int sx = 0, sy = 0, colour = 0, height = 0;
    const auto number = [&](std::size_t& j) {
        std::string d;
        while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) d += s[j++];
        return Numbers(d);
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\x1b') {
            if (i + 1 >= s.size() || s[i + 1] != '\\') Fail("sixel not ended by ST");
            i += 2;
            break;
        }
        if (c == '"') {
            ++i;
            const auto p = number(i);
            if (p.size() != 4 || p[0] != 1 || p[1] != 1) Fail("raster attributes not 1:1 with a size");
            // The height stays 0 until the raster attributes are read, so a pixel set before them
            // is reported.
            if (p.size() == 4) height = p[3];
        } else if (c == '#') {
            ++i;
            const auto p = number(i);
            // Five numbers define a register and one selects it; defining does not select. The
            // parts are percentages, rounded to 0..255: "#1;2;100;50;0" stores 255, (50 * 255 +
            // 50) / 100 = 128 and 0.
            if (p.size() == 5) {
                if (p[1] != 2) Fail("a register not in RGB");
                if (regs.count(p[0]) != 0) Fail("a register defined twice in one image");
                const auto pct = [](int v) { return static_cast<std::uint32_t>((v * 255 + 50) / 100); };
                regs[p[0]] = pct(p[2]) << 16 | pct(p[3]) << 8 | pct(p[4]);
            } else if (p.size() == 1) {
                colour = p[0];
                if (regs.count(colour) == 0) Fail("a colour used before it is defined");
            } else {
                Fail("bad colour introducer");
            }
        } else if (c == '$') {
            // Back to the left edge in the same band of six rows, so that another colour can be
            // laid over it; '-' goes on to the next band.
            sx = 0;
            ++i;
        } else if (c == '-') {
            sx = 0;
            sy += 6;
            ++i;
        } else if (c == '!' || (c >= 63 && c <= 126)) {
            int count = 1;
            if (c == '!') {
                ++i;
                const auto p = number(i);
                count = p[0];
            }
            if (i >= s.size() || s[i] < 63 || s[i] > 126) {
                Fail("a repeat without its sixel");
                break;
            }
            // The lowest bit is the top row of the band: 'A' is 65 - 63 = 2, the second row only.
            // Clear bits leave the pixel as it was, and "!5~" fills five columns of six rows.
            const int bits = s[i] - 63;
            for (int n = 0; n < count; ++n, ++sx)
                for (int k = 0; k < 6; ++k)
                    if ((bits >> k & 1) != 0) {
                        if (sy + k >= height) Fail("sixel pixels below the raster height");
                        PutPixel(ox + sx, oy + sy + k, regs[colour]);
                    }
            ++i;
        } else {
            Fail(std::string("unexpected byte in a sixel: ") + std::to_string(static_cast<unsigned char>(c)));
            ++i;
        }
    }
    // One entry for each image, in the order they were sent. The scroll below is only counted;
    // cells and pixels do not move.
    registers_.push_back(regs);
    // xterm and mlterm scroll once an image reaches the last row.
    if (oy + height > (rows_ - 1) * cellH_) ++scrolls_;
    return i;
}

void ModelTerm::Compose() {
    // kitty draws its images above the text, the higher z over the lower.
    std::fill(pixels_.begin(), pixels_.end(), kNoPixel);
    // The pointers go into images_, which must not change until the loop below is done. Images of
    // equal z keep the order in which images_ gives them.
    std::vector<const KittyImage*> order;
    for (const auto& [id, im] : images_) order.push_back(&im);
    std::stable_sort(order.begin(), order.end(), [](const KittyImage* a, const KittyImage* b) { return a->z < b->z; });
    for (const KittyImage* im : order)
        for (int y = 0; y < im->height; ++y)
            for (int x = 0; x < im->width; ++x)
                PutPixel(im->originX + x, im->originY + y, im->rgb[static_cast<std::size_t>(y) * im->width + x]);
}

void ModelTerm::Kitty(const std::string& body) {
    const std::size_t semi = body.find(';');
    const std::string control = body.substr(0, semi);
    const std::string payload = semi == std::string::npos ? "" : body.substr(semi + 1);
    const auto keys = Keys(control);
    if (keys.count("q") == 0 || keys.at("q") != "2") Fail("a kitty command that wants an answer");
    // Only the first chunk carries the image's keys, so they are kept until the last chunk
    // arrives; from later ones only q, m and the payload are used.
    if (chunks_.empty() && firstKeys_.empty()) firstKeys_ = control;
    chunks_ += payload;
    // m=1 says that more chunks follow; m=0 or no m ends the transfer.
    if (keys.count("m") != 0 && keys.at("m") == "1") return;
    const auto first = Keys(firstKeys_);
    std::string data = chunks_;
    // Cleared before the command is carried out, so that none of the returns below leaves old data
    // for the next command.
    chunks_.clear();
    firstKeys_.clear();
    const auto get = [&](const char* k) { return first.count(k) != 0 ? first.at(k) : std::string(); };
    const int id = get("i").empty() ? 0 : std::stoi(get("i"));
    const std::string a = get("a");
    if (a == "d") {
        if (get("d") != "I") Fail("a delete other than of one image with its data");
        images_.erase(id);
        Compose();
        return;
    }
    bool ok = false;
    const std::string png = Base64Decode(data, ok);
    if (!ok) Fail("bad base64");
    const auto image = ReadPngBytes(png);
    if (!image || get("f") != "100") {
        Fail("a kitty image that is not a PNG");
        return;
    }
    KittyImage im;
    im.width = image->width;
    im.height = image->height;
    // Packs three bytes into one 0xRRGGBB number, the form that pixels_ holds.
    for (std::size_t p = 0; p + 2 < image->rgb.size(); p += 3)
        im.rgb.push_back(static_cast<std::uint32_t>(image->rgb[p]) << 16 |
                         static_cast<std::uint32_t>(image->rgb[p + 1]) << 8 | image->rgb[p + 2]);
    if (a == "T") {
        // A new image of an id replaces the old one and its placement.
        if (get("C") != "1") Fail("a kitty placement that moves the cursor");
        // The place is fixed by the cursor at the last chunk; later cursor moves do not shift the
        // image.
        im.originX = x_ * cellW_;
        im.originY = y_ * cellH_;
        im.z = get("z").empty() ? 0 : std::stoi(get("z"));
        images_[id] = im;
        Compose();
    } else {
        Fail("unexpected kitty action " + a);
    }
}

// Each call must hold whole escapes and whole characters, since a cut one is an error. Cursor,
// colours, images and unfinished kitty chunks last from call to call, but touched_ tells only what
// the latest call wrote.
void ModelTerm::Feed(const std::string& s) {
    std::fill(touched_.begin(), touched_.end(), false);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x1b) {
            if (i + 1 >= s.size()) {
                Fail("a cut escape");
                return;
            }
            if (s[i + 1] == 'P') {
                i = Sixel(s, i + 2);
                continue;
            }
            if (s[i + 1] == '_') {
                const std::size_t end = s.find("\x1b\\", i);
                if (end == std::string::npos || s[i + 2] != 'G') {
                    Fail("a cut or unknown APC");
                    return;
                }
                // Passes on what lies between ESC _ G and the closing ESC \, without either.
                Kitty(s.substr(i + 3, end - i - 3));
                i = end + 2;
                continue;
            }
            if (s[i + 1] != '[') {
                Fail("unexpected escape");
                return;
            }
            std::size_t j = i + 2;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == '?'))
                ++j;
            if (j >= s.size()) {
                Fail("a cut CSI");
                return;
            }
            const std::string params = s.substr(i + 2, j - i - 2);
            if (s[j] == 'H') {
                const auto p = Numbers(params);
                // Both numbers are required, row first and counted from 1: "5;10" sets y_ to 4 and
                // x_ to 9.
                if (p.size() != 2 || p[0] < 1 || p[1] < 1 || p[0] > rows_ || p[1] > cols_) Fail("bad move " + params);
                y_ = p[0] - 1;
                x_ = p.size() > 1 ? p[1] - 1 : 0;
            } else if (s[j] == 'm') {
                Sgr(params);
            } else if (s[j] == 'l' || s[j] == 'h') {
                // Showing or hiding the cursor is accepted but not recorded.
                if (params != "?25") Fail("unexpected mode " + params);
            } else {
                Fail("unexpected sequence " + params + s[j]);
            }
            i = j + 1;
            continue;
        }
        // Besides control codes this stops continuation bytes without a lead, and 0xc0 and 0xc1,
        // which could only start overlong forms.
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xc2)) {
            Fail("a control or stray byte " + std::to_string(b));
            return;
        }
        // n is the number of bytes that follow the lead byte, and the mask shrinks with it: 0x1f,
        // 0x0f, 0x07.
        const int n = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
        char32_t c = n == 0 ? b : b & (0x3f >> n);
        if (i + n >= s.size() + (n == 0 ? 1 : 0) && n > 0) {
            Fail("cut UTF-8");
            return;
        }
        // Each further byte adds six bits: e2 96 91 goes from 0x2 through 0x96 to 0x2591.
        for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        // These codes arrive as two bytes, c2 80 to c2 9f, so the byte check above lets them
        // through.
        if (c >= 0x80 && c <= 0x9f) Fail("a C1 code");
        i += static_cast<std::size_t>(n) + 1;
        Glyph(c);
    }
}

}  // namespace kxtest
