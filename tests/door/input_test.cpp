// What a caller's line delivers, layer by layer: telnet commands taken
// out, line ends made one Enter, code page 437 terminals' bytes kept, and
// all of it through the key parser to the PC's keystrokes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/door/caller_bytes.h"
#include "platform/door/telnet.h"
#include "platform/term/key_parser.h"

namespace {

using kx::CallerBytes;
using kx::TelnetFilter;
using namespace std::string_literals;

TEST(Telnet, CommandsAreTakenOutOfTheData) {
    const struct {
        std::vector<std::string> pieces;  // as they arrive, one read each
        std::string data;
        bool interrupt;
    } cases[] = {
        {{"plain"}, "plain", false},
        {{"a\xff\xff" "b"}, "a\xff" "b", false},                        // a doubled 255 is data
        {{"a\xff\xfb\x01" "b"}, "ab", false},                          // WILL ECHO
        {{"a\xff\xfd\x18" "b\xff\xfe\x1f"}, "ab", false},              // DO, DONT
        {{"a\xff\xf1" "b\xff\xf9"}, "ab", false},                      // NOP, GA
        {{"\xff\xfa\x1f\x00\x50\xff\xff\x19\xff\xf0x"s}, "x", false},  // NAWS with a 255 in it
        {{"a\xff", "\xfb", "\x03" "b"}, "ab", false},                  // split over three reads
        {{"a\xff\xfa\x18", "\x00xterm\xff"s, "\xf0" "b"}, "ab", false},  // subnegotiation split
        {{"x\xff\xf4y"}, "xy", true},                                  // Interrupt Process
        {{"\xff\xf3"}, "", true},                                      // Break
    };
    for (const auto& c : cases) {
        TelnetFilter t;
        std::string data;
        bool interrupt = false;
        for (const auto& p : c.pieces) interrupt = t.Feed(p, data) || interrupt;
        EXPECT_EQ(data, c.data) << c.pieces[0];
        EXPECT_EQ(interrupt, c.interrupt) << c.pieces[0];
    }
    EXPECT_EQ(kx::TelnetEscape("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
}

std::string Through(CallerBytes& b, const std::vector<std::string>& pieces) {
    std::string out;
    std::uint64_t t = 0;
    for (const auto& p : pieces) b.Feed(p, t += 1'000'000, out);
    return out;
}

TEST(CallerBytes, OneEnterForEveryLineEnd) {
    const struct {
        std::vector<std::string> pieces;
        std::string out;
    } cases[] = {
        {{"a\rb"}, "a\rb"},
        {{"a\r\nb"}, "a\rb"},
        {{std::string("a\r\0b", 4)}, "a\rb"},
        {{"a\r", "\nb"}, "a\rb"},       // the LF in the next read
        {{"\r\r\n\n"}, "\r\r\r"},       // a second LF is an Enter of its own
        {{"a\nb\n"}, "a\rb\r"},         // LF alone, as netcat sends lines
        {{"a\n\rb"}, "a\r\rb"},
        {{"\n"}, "\r"},
        {{std::string("\0", 1)}, std::string("\0", 1)},  // NUL alone is a key
    };
    for (const auto& c : cases) {
        CallerBytes b;
        EXPECT_EQ(Through(b, c.pieces), c.out) << c.pieces[0];
    }
}

TEST(CallerBytes, Utf8PassesAndCodePage437IsCarriedAsUtf8) {
    const struct {
        std::vector<std::string> pieces;
        std::string out;
    } cases[] = {
        {{"\xc3\xa9"}, "\xc3\xa9"},                 // é from a UTF-8 terminal
        {{"\xc3", "\xa9"}, "\xc3\xa9"},             // split over two reads
        {{"\xe2\x89\xa1"}, "\xe2\x89\xa1"},         // ≡
        {{"\x82t\x82"}, "\xc3\xa9t\xc3\xa9"},       // "été" from a code page 437 terminal
        {{"\xdb "}, "\xe2\x96\x88 "},            // █: a lead byte, then no continuation
        {{"\xc3x"}, "\xe2\x94\x9cx"},               // ├ then x
        {{"\xe0\x80\x80"}, "\xce\xb1\xc3\x87\xc3\x87"},  // an overlong form is no UTF-8: αÇÇ
    };
    for (const auto& c : cases) {
        CallerBytes b;
        EXPECT_EQ(Through(b, c.pieces), c.out) << c.pieces[0];
    }
}

TEST(CallerBytes, ALeadByteAloneCountsOnceItsTimeIsUp) {
    CallerBytes b;
    std::string out;
    b.Feed("\xc9", 1000, out);  // ╔, or the start of a UTF-8 character
    EXPECT_EQ(out, "");
    ASSERT_TRUE(b.Deadline().has_value());
    b.Expire(*b.Deadline() - 1, out);
    EXPECT_EQ(out, "");
    b.Expire(*b.Deadline(), out);
    EXPECT_EQ(out, "\xe2\x95\x94");
    EXPECT_FALSE(b.Deadline().has_value());
}

// Every byte from 128 up, sent alone by a code page 437 terminal, reaches
// the program as that byte, and so does its character from a UTF-8 one.
TEST(CallerBytes, EveryHighByteBecomesItsKey) {
    for (int byte = 0x80; byte <= 0xff; ++byte) {
        CallerBytes b;
        kx::KeyParser parser;
        std::string utf8;
        b.Feed(std::string(1, static_cast<char>(byte)), 0, utf8);
        b.Expire(kx::kUtf8WaitNs, utf8);
        std::string fromUtf8;
        kx::AppendUtf8(fromUtf8, kx::kCp437[byte]);
        b.Feed(fromUtf8, 2 * kx::kUtf8WaitNs, utf8);
        std::vector<kx::TermInput> keys;
        parser.Feed(utf8, 2 * kx::kUtf8WaitNs, keys);
        ASSERT_EQ(keys.size(), 2U) << byte;
        for (const auto& k : keys) {
            EXPECT_EQ(k.kind, kx::TermInput::Kind::Key);
            EXPECT_EQ(k.key.ch, byte);
        }
    }
}

}  // namespace
