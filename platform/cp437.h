// Code page 437 and Unicode. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// The character each byte shows as on the PC's screen, with the glyphs of
// 1-31 and 127; byte 0 shows as a blank.
extern const char32_t kCp437[256];

// The byte for a Unicode character, or -1 when code page 437 has none.
// Control characters (below 32 and 127) give -1, and so do the glyphs of
// bytes 1-31: those bytes are keys (Ctrl-A erases a line), not text. The
// glyph of 127, the house sign, gives 127, which is text.
int UnicodeToCp437(char32_t c);

// UTF-8 of the glyph a byte shows.
std::string Cp437ToUtf8(std::uint8_t b);

// Appends the UTF-8 encoding of `c` to `out`.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kx
