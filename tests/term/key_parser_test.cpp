/*
 * Checks how terminal input bytes become key events: characters, extended scan codes, a break or a
 * suspend. Parse runs a fresh KeyParser over one byte string and writes the result as text, which
 * the table test compares row by row. The other two tests drive the parser directly, because there
 * the time of each Feed and the split between reads matter. Time is passed in as plain nanosecond
 * numbers, so no test sleeps or reads a clock.
 */
#include "platform/term/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kx::KeyParser;
using kx::TermInput;

// What a byte sequence gives, written as "ch,scan" pairs, "break" or "stop".
std::string Parse(const std::string& bytes, bool expire = true) {
    KeyParser p;
    std::vector<TermInput> out;
    p.Feed(bytes, 1'000'000'000, out);
    // Ends the wait exactly kLoneEscNs after the bytes came, so that a pending ESC, or a prefix
    // such as ESC [, comes out as a key. Without this the lone Esc rows would give an empty
    // string.
    if (expire) p.Expire(1'000'000'000 + kx::kLoneEscNs, out);
    std::string s;
    for (const TermInput& t : out) {
        if (!s.empty()) s += ' ';
        if (t.kind == TermInput::Kind::Break) {
            s += "break";
        } else if (t.kind == TermInput::Kind::Suspend) {
            s += "stop";
        } else if (t.key.ch != 0) {
            // The scan code is written only when ch is 0, so these rows do not check the scan code
            // of a character key: Enter shows as "13", Up as "0,72".
            s += std::to_string(t.key.ch);
        } else {
            s += "0," + std::to_string(t.key.scan);
        }
    }
    return s;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string want;
};

TEST(KeyParser, SequencesGiveTheWindowsCodes) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x1c"
    // followed directly by b would be read as one escape. Ctrl+@ is built with a count, since a
    // plain literal would end at its NUL and give no bytes.
    const std::vector<Case> cases = {
        {"xterm arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", "0,72 0,80 0,75 0,77"},
        {"application-mode arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", "0,72 0,80 0,75 0,77"},
        {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", "0,71 0,79 0,71 0,79"},
        {"VT220 editing keys", "\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "0,71 0,79 0,73 0,81 0,82 0,83"},
        {"rxvt Home End", "\x1b[7~\x1b[8~", "0,71 0,79"},
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "0,59 0,60 0,61 0,62"},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         "0,63 0,64 0,65 0,66 0,67 0,68 0,133 0,134"},
        {"VT220 F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "0,59 0,60 0,61 0,62"},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "0,59 0,60 0,61 0,62 0,63"},
        {"Ctrl+arrows, Ctrl+Home/End", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", "0,115 0,116 0,119 0,117"},
        {"Ctrl+PgUp/PgDn", "\x1b[5;5~\x1b[6;5~", "0,132 0,118"},
        {"Shift+F1, Ctrl+F1, Alt+F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", "0,84 0,94 0,104"},
        {"Shift+F12, Alt+F12", "\x1b[24;2~\x1b[24;3~", "0,136 0,140"},
        {"Alt+Up, Shift+Up", "\x1b[1;3A\x1b[1;2A", "0,152 0,72"},
        {"Shift+Tab", "\x1b[Z", "0,15"},
        {"Alt+letters", "\x1bq\x1bs\x1bM\x1bz", "0,16 0,31 0,50 0,44"},
        {"Alt+digits",
         "\x1b"
         "1\x1b"
         "0",
         "0,120 0,129"},
        {"Alt+Backspace, Alt+Enter", "\x1b\x7f\x1b\r", "0,14 0,28"},
        {"Enter, Ctrl-J, Backspace, Tab", "\r\n\x7f\x08\t", "13 10 8 8 9"},
        {"Ctrl-C is a key, Ctrl-A too", "\x03\x01", "3 1"},
        {"Ctrl+\\ is the break",
         "a\x1c"
         "b",
         "97 break 98"},
        {"Ctrl-Z suspends", "\x1a", "stop"},
        {"Ctrl+@", std::string(1, '\0'), "0,3"},
        {"ASCII", "Hi 8s", "72 105 32 56 115"},
        {"UTF-8 to CP437", "\xc3\xa9\xc3\x87\xe2\x96\x91\xc2\xb7", "130 128 176 250"},
        {"no CP437 form gives nothing",
         "\xe2\x82\xac"
         "a\xf0\x9f\x98\x80",
         "97"},
        {"broken UTF-8 gives nothing",
         "\xc3"
         "a\xff\x80",
         "97"},
        {"replies are no keys", "\x1b[?62;4c\x1b[12;40R\x1b_Gi=31;OK\x1b\\\x1bP>|xterm\x1b\\x", "120"},
        {"unknown sequences are no keys", "\x1b[200~\x1b[99X", ""},
        {"lone Esc", "\x1b", "27"},
        {"Esc twice", "\x1b\x1b", "27 27"},
        {"Esc then an arrow", "\x1b\x1b[A", "27 0,72"},
        {"ESC [ alone is Alt+[", "\x1b[", "0,26"},
        {"ESC O alone is Alt+O", "\x1bO", "0,24"},
        {"ESC ] alone is Alt+]", "\x1b]", "0,27"},
        {"ESC P alone is Alt+P", "\x1bP", "0,25"},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.want) << c.what;
}

TEST(KeyParser, LoneEscWaitsForItsTime) {
    // What a user waits after a lone Esc: a literal, so that a change to the
    // constant shows here.
    constexpr std::uint64_t kEscTime = 25'000'000;
    KeyParser p;
    std::vector<TermInput> out;
    const std::uint64_t t0 = 5'000'000'000;
    p.Feed("\x1b", t0, out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(p.Deadline().has_value());
    EXPECT_EQ(*p.Deadline(), t0 + kEscTime);
    p.Expire(t0 + kEscTime - 1, out);
    EXPECT_TRUE(out.empty()) << "not before 25 ms";
    p.Expire(t0 + kEscTime, out);
    ASSERT_EQ(out.size(), 1U) << "at 25 ms";
    EXPECT_EQ(out[0].key.ch, 27);
    out.clear();

    // The same parser goes on, so this also needs the expired Esc to have left no state behind.
    p.Feed("\x1b", t0, out);
    // The rest of the sequence in time: one key, no Esc.
    p.Feed("[", t0 + 10'000'000, out);
    p.Feed("B", t0 + 20'000'000, out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].key.scan, 80);
    EXPECT_FALSE(p.Deadline().has_value());

    // An ESC, and a letter typed after its time: Esc, then the letter.
    out.clear();
    p.Feed("\x1b", t0, out);
    // No Expire call comes between, so Feed itself must see from its time that the ESC is over.
    // Taken together the two bytes would be Alt+x.
    p.Feed("x", t0 + kEscTime + 1, out);
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(out[0].key.ch, 27);
    EXPECT_EQ(out[1].key.ch, 'x');
}

TEST(KeyParser, SequencesSplitAcrossReadsStillParse) {
    const std::string bytes = "\x1b[1;5D\xe2\x96\x91\x1bOP";
    KeyParser p;
    std::vector<TermInput> out;
    // One byte for each Feed, 1 ns apart, so the twelve bytes stay far inside the Esc wait. The
    // parser must carry both a partial escape sequence and a partial UTF-8 character from call to
    // call.
    for (std::size_t i = 0; i < bytes.size(); ++i) p.Feed(bytes.substr(i, 1), 1000 + i, out);
    ASSERT_EQ(out.size(), 3U);
    EXPECT_EQ(out[0].key.scan, 115);
    EXPECT_EQ(out[1].key.ch, 176);
    EXPECT_EQ(out[2].key.scan, 59);
}

}  // namespace
