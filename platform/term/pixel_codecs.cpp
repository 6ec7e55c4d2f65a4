/*
 * Encodes images of 16 palette colours as text or bytes a terminal can draw. The sixel path goes
 * through the picture in bands of six rows and overlays one pass per colour present. The PNG path
 * packs two pixels to a byte, hands the rows to libpng and collects its output in a string. The
 * kitty path wraps any payload in base64 and splits it over several escape sequences. Nothing is
 * kept between calls, and the sixel and kitty paths append to the caller's string.
 */
#include "platform/term/pixel_codecs.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <vector>

namespace kx {
namespace {

// Adding 127 before the division rounds to the nearest percent: 170 gives 17127 / 255 = 67, and
// 255 gives exactly 100.
int Percent(std::uint32_t channel) {
    return static_cast<int>((channel * 100 + 127) / 255);
}

// Runs of four or more of one sixel are sent as "!count" and the sixel.
void AppendRun(std::string& out, int count, char sixel) {
    // The short form takes at least three bytes, so it gains nothing below four. A count of 0
    // appends nothing, which the first flush in AppendSixel relies on.
    if (count >= 4) {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

// libpng hands over its output in pieces, so each is appended to the string registered as its I/O
// pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void PngFlush(png_structp /*png*/) {}

// libpng's part alone, so that its error jump skips no destructor and finds
// no variable of ours that it could have clobbered.
bool EncodePng(std::string* out, int width, int height, png_bytep* rows, png_color* colours) {
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w == nullptr) return false;
    png_infop info = png_create_info_struct(w);
    // A libpng error in any later call jumps back here with a nonzero value, so this one branch
    // frees everything for both failures.
    if (info == nullptr || setjmp(png_jmpbuf(w)) != 0) {
        png_destroy_write_struct(&w, &info);
        return false;
    }
    png_set_write_fn(w, out, PngWrite, PngFlush);
    // The depth of 4 bits must match the way PalettePng packs its rows.
    png_set_IHDR(w, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Flat colours in long runs: no filter packs them best, and quickest.
    png_set_filter(w, 0, PNG_FILTER_NONE);
    png_set_compression_level(w, 9);
    png_set_PLTE(w, info, colours, 16);
    png_write_info(w, info);
    png_write_image(w, rows);
    png_write_end(w, nullptr);
    png_destroy_write_struct(&w, &info);
    return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string_view in, std::string& out) {
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i + 1])) << 8 |
                       static_cast<std::uint8_t>(in[i + 2]);
        // Takes the 24 bits six at a time from the top: "Man" is 0x4D616E, giving 19, 22, 5, 46,
        // or "TWFu".
        for (int s = 18; s >= 0; s -= 6) out += kBase64[(v >> s) & 63];
    }
    // One byte left over gives two digits and "==", two bytes give three digits and "=".
    if (i < in.size()) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i])) << 16;
        if (i + 1 < in.size()) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i + 1])) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

void AppendSixel(const IndexImage& image, const std::uint32_t palette[16], std::string& out) {
    // Aspect 1:1, and pixels left unset keep what is there (all are set).
    out += "\x1bP0;1;0q\"1;1;";
    out += std::to_string(image.width);
    out += ';';
    out += std::to_string(image.height);
    for (int c = 0; c < 16; ++c) {
        out += '#';
        out += std::to_string(c);
        out += ";2;";
        out += std::to_string(Percent(palette[c] >> 16 & 255));
        out += ';';
        out += std::to_string(Percent(palette[c] >> 8 & 255));
        out += ';';
        out += std::to_string(Percent(palette[c] & 255));
    }
    const auto w = static_cast<std::size_t>(image.width);
    // One band's six rows as each colour's bits, column by column.
    std::vector<std::array<std::uint8_t, 16>> bits(w);
    for (int top = 0; top < image.height; top += 6) {
        // The rightmost column of each colour in this band, -1 for a colour that doesn't occur and
        // so gets no pass.
        std::array<int, 16> last{};
        last.fill(-1);
        for (std::size_t x = 0; x < w; ++x) bits[x].fill(0);
        for (int k = 0; k < 6 && top + k < image.height; ++k) {
            const std::uint8_t* row = image.data + static_cast<std::size_t>(top + k) * image.stride;
            for (std::size_t x = 0; x < w; ++x) {
                const int c = row[x] & 15;
                // The band's top row is the lowest bit: a colour in rows 0 and 2 of a column gives
                // 1 + 4 = 5, sent as 63 + 5 = 68, 'D'.
                bits[x][static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1U << k);
                int& end = last[static_cast<std::size_t>(c)];
                end = std::max(end, static_cast<int>(x));
            }
        }
        // '-' moves down to the next band, so it goes between bands and not after the last.
        if (top > 0) out += '-';
        bool first = true;
        for (std::size_t c = 0; c < 16; ++c) {
            if (last[c] < 0) continue;
            // '$' returns to the band's left edge, so the next colour is laid over the same six
            // rows.
            if (!first) out += '$';
            first = false;
            out += '#';
            out += std::to_string(c);
            // Sixels run from 63 to 126, so 0 matches none and the first column always starts a
            // new run.
            char run = 0;
            int count = 0;
            // Columns past the colour's last pixel are left out, while gaps before it are sent as
            // empty sixels.
            for (int x = 0; x <= last[c]; ++x) {
                const auto sixel = static_cast<char>(63 + bits[static_cast<std::size_t>(x)][c]);
                if (sixel == run) {
                    ++count;
                    continue;
                }
                AppendRun(out, count, run);
                run = sixel;
                count = 1;
            }
            AppendRun(out, count, run);
        }
    }
    out += "\x1b\\";
}

std::string PalettePng(const IndexImage& image, const std::uint32_t palette[16]) {
    std::string png;
    // Rows packed two pixels a byte.
    const auto rowBytes = static_cast<std::size_t>(image.width + 1) / 2;
    std::vector<png_byte> packed(rowBytes * static_cast<std::size_t>(image.height), 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.data + static_cast<std::size_t>(y) * image.stride;
        png_byte* dst = &packed[static_cast<std::size_t>(y) * rowBytes];
        // The left pixel of a pair goes in the high half, so indices 1 and 2 become 0x12. The
        // halves are ORed in, which needs the buffer zeroed.
        for (int x = 0; x < image.width; ++x)
            dst[x / 2] |= static_cast<png_byte>((x & 1) != 0 ? src[x] & 15 : (src[x] & 15) << 4);
        rows[static_cast<std::size_t>(y)] = dst;
    }
    png_color colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                      static_cast<png_byte>(palette[i])};
    // A failure partway may leave bytes already written, so they are dropped.
    if (!EncodePng(&png, image.width, image.height, rows.data(), colours)) png.clear();
    return png;
}

void AppendKittyCommand(std::string_view control, std::string_view payload, std::string& out) {
    std::string encoded;
    AppendBase64(payload, encoded);
    // A multiple of four, so no base64 group is split between chunks. A payload of 6,000 bytes
    // becomes 8,000 characters, sent as 4,096 with m=1 and 3,904 with m=0.
    constexpr std::size_t kChunk = 4096;
    std::size_t at = 0;
    // The test comes last so that a command with an empty payload is still sent once.
    do {
        const std::size_t n = std::min(kChunk, encoded.size() - at);
        const bool more = at + n < encoded.size();
        out += "\x1b_G";
        if (at == 0) {
            out += control;
            out += ',';
        } else {
            out += "q=2,";  // the later chunks keep the first one's silence
        }
        out += more ? "m=1;" : "m=0;";
        out.append(encoded, at, n);
        out += "\x1b\\";
        at += n;
    } while (at < encoded.size());
}

}  // namespace kx
