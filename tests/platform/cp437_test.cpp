// Code page 437 and Unicode, both ways, for every byte: what a typed
// character becomes is what the screen shows for it.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/term/key_parser.h"

namespace {

TEST(Cp437, EveryByteAndItsCharacterMapBothWays) {
    std::set<char32_t> seen;
    for (int b = 1; b <= 255; ++b) {
        SCOPED_TRACE(b);
        const char32_t c = kx::kCp437[b];
        EXPECT_TRUE(seen.insert(c).second) << "two bytes show the same character";
        // 1-31 are keys, not text; from 32 on each glyph types its byte.
        EXPECT_EQ(kx::UnicodeToCp437(c), b < 32 ? -1 : b);
    }
    // The controls themselves are no text.
    for (const char32_t c : {U'\0', U'\x01', U'\x1b', U'\x7f', U'\x80', U'\x9f'})
        EXPECT_EQ(kx::UnicodeToCp437(c), -1) << static_cast<int>(c);
}

// The house sign reaches the program as 127 from a window or a web page
// (their text) and from a terminal or a caller's line (the key parser).
TEST(Cp437, TheHouseSignIsTypedAs127InEveryFace) {
    std::vector<int> fromText;
    for (const kx::Keystroke& k : kx::TextKeystrokes("a\u2302b")) fromText.push_back(k.ch);
    EXPECT_EQ(fromText, (std::vector<int>{'a', 127, 'b'}));

    kx::KeyParser parser;
    std::vector<kx::TermInput> in;
    parser.Feed("a\u2302b", 0, in);
    std::vector<int> fromTerminal;
    fromTerminal.reserve(in.size());
    for (const kx::TermInput& t : in) fromTerminal.push_back(t.key.ch);
    EXPECT_EQ(fromTerminal, (std::vector<int>{'a', 127, 'b'}));
}

}  // namespace
