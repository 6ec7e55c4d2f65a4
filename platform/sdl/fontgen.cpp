// Build-time tool: reads a PSF console font (version 1 or 2, gzipped or not)
// with 256 glyphs of 8 x 16 in code page 437 order and writes them as the
// C++ array kx::sdl::kFont8x16. Where the font carries a Unicode table, a few
// glyph positions are checked against it, so a font in another order fails
// the build instead of showing wrong characters.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "fontgen: %s\n", why.c_str());
    return 1;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// Decodes one UTF-8 character at d[i]; advances i.
char32_t Utf8(const std::vector<std::uint8_t>& d, std::size_t& i) {
    const std::uint8_t b = d[i++];
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
    char32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    while (more-- > 0 && i < d.size()) c = (c << 6) | (d[i++] & 0x3F);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: fontgen FONT.psf[.gz] OUT.cpp");
    gzFile in = gzopen(argv[1], "rb");
    if (in == nullptr) return Fail(std::string("cannot open ") + argv[1]);
    std::vector<std::uint8_t> d;
    std::uint8_t buf[4096];
    int n = 0;
    while ((n = gzread(in, buf, sizeof buf)) > 0) d.insert(d.end(), buf, buf + n);
    gzclose(in);
    if (n < 0) return Fail("cannot read the font");

    std::size_t glyphsAt = 0, count = 0, bytesPer = 0, height = 0, width = 8;
    std::map<char32_t, std::size_t> position;  // Unicode -> glyph, from the table
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const std::uint8_t mode = d[2];
        height = bytesPer = d[3];
        count = (mode & 1) != 0 ? 512 : 256;
        glyphsAt = 4;
        std::size_t i = glyphsAt + count * bytesPer;
        if ((mode & 2) != 0) {
            for (std::size_t g = 0; g < count && i + 1 < d.size(); i += 2) {
                const unsigned u = d[i] | (d[i + 1] << 8);
                if (u == 0xFFFF)
                    ++g;
                else if (u != 0xFFFE && position.count(u) == 0)
                    position[u] = g;
            }
        }
    } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
        glyphsAt = Le32(d, 8);
        const std::uint32_t flags = Le32(d, 12);
        count = Le32(d, 16);
        bytesPer = Le32(d, 20);
        height = Le32(d, 24);
        width = Le32(d, 28);
        std::size_t i = glyphsAt + count * bytesPer;
        if ((flags & 1) != 0) {
            for (std::size_t g = 0; g < count && i < d.size();) {
                if (d[i] == 0xFF) {
                    ++g;
                    ++i;
                } else if (d[i] == 0xFE) {
                    ++i;
                } else {
                    const char32_t u = Utf8(d, i);
                    if (position.count(u) == 0) position[u] = g;
                }
            }
        }
    } else {
        return Fail("not a PSF font");
    }
    if (width != 8 || height != 16 || bytesPer != 16 || count < 256)
        return Fail("the font must have at least 256 glyphs of 8 x 16");
    if (d.size() < glyphsAt + 256 * bytesPer) return Fail("the font is cut short");

    // Checkpoints of code page 437 order: smiley, block, triple bar, middle dot.
    const std::pair<std::size_t, char32_t> checks[] = {
        {0x01, U'\u263A'}, {0x41, U'A'}, {0xDB, U'\u2588'}, {0xF0, U'\u2261'}, {0xFA, U'\u00B7'}};
    if (!position.empty()) {
        for (const auto& [at, u] : checks) {
            auto it = position.find(u);
            if (it == position.end() || it->second != at)
                return Fail("the font's glyphs are not in code page 437 order");
        }
    }

    // Written aside and renamed, so a failed run leaves no half file behind.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (out == nullptr) return Fail(std::string("cannot write ") + argv[2]);
    std::fprintf(out, "// Generated at build time from %s. Do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"platform/sdl/render.h\"\n\nnamespace kx::sdl {\n\n");
    std::fprintf(out, "const std::uint8_t kFont8x16[256 * 16] = {\n");
    for (std::size_t g = 0; g < 256; ++g) {
        std::fprintf(out, "   ");
        for (std::size_t r = 0; r < 16; ++r) std::fprintf(out, " 0x%02X,", d[glyphsAt + g * bytesPer + r]);
        std::fprintf(out, "  // 0x%02zX\n", g);
    }
    std::fprintf(out, "};\n\n}  // namespace kx::sdl\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[2]) != 0)
        return Fail("cannot write the output");
    return 0;
}
