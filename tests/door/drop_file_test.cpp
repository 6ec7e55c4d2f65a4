// The drop files boards write: what is read from each kind, and the
// faults that make one unusable, each with its reason.
#include "platform/door/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kx::DropInfo;
using kx::ParseDropFile;

// Appends `end` after every entry, the last one included, so a file built here closes with a line
// end. The case with an end-of-file byte right after the last field cuts two characters for that
// reason.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

// A DOOR32.SYS as the test board writes it, with some lines replaced.
std::string Door32(int comm = 2, const std::string& handle = "-1", const std::string& alias = "caller1",
                   const std::string& minutes = "546", const std::string& node = "1") {
    return Lines({std::to_string(comm), handle, "115200", "Door Test BBS", "2", "Caller One", alias, "30", minutes,
                  "1", node});
}

// A DOOR.SYS of `count` lines (52 is the long form with the alias).
std::string DoorSys(int count, const std::string& seconds = "3600", const std::string& minutes = "60") {
    // Lines not set below stay blank but still count, so the file has exactly `count` lines.
    std::vector<std::string> l(static_cast<std::size_t>(count), "");
    const auto set = [&](int line, const std::string& v) {
        if (line <= count) l[static_cast<std::size_t>(line - 1)] = v;
    };
    set(1, "COM0:");
    set(2, "38400");
    set(4, "3");
    set(10, "Jane Doe");
    set(18, seconds);
    set(19, minutes);
    set(36, "Zero Cool");
    return Lines(l);
}

TEST(DropFile, WhatEachKindGives) {
    const struct {
        const char* what;
        std::string bytes;
        DropInfo::Format format;
        // -1 stands for no socket. A handle of 7 is expected back only with a first line of 2;
        // with 1, a serial line, the same 7 must give -1.
        int socket;
        std::string alias;
        int node;
        // Minutes are expected as seconds, 546 becoming 32760. The largest row, 2147483647 * 60 =
        // 128849018820, needs a `long` of more than 32 bits.
        long seconds;
    } cases[] = {
        {"the board's DOOR32.SYS", Door32(), DropInfo::Format::Door32, -1, "caller1", 1, 546L * 60},
        {"a telnet socket", Door32(2, "7"), DropInfo::Format::Door32, 7, "caller1", 1, 546L * 60},
        {"a serial handle is no socket", Door32(1, "7"), DropInfo::Format::Door32, -1, "caller1", 1, 546L * 60},
        {"a local call", Door32(0, "0"), DropInfo::Format::Door32, -1, "caller1", 1, 546L * 60},
        {"no alias: the real name", Door32(2, "-1", ""), DropInfo::Format::Door32, -1, "Caller One", 1, 546L * 60},
        {"no time left", Door32(2, "-1", "x", "0", "4"), DropInfo::Format::Door32, -1, "x", 4, 0},
        {"LF line ends and an end-of-file byte", Lines({"2", "-1", "1", "B", "2", "R", "al", "3", "5", "1", "2"}, "\n") + "\x1a",
         DropInfo::Format::Door32, -1, "al", 2, 300},
        {"DOOR.SYS, long form", DoorSys(52), DropInfo::Format::DoorSys, -1, "Zero Cool", 3, 3600},
        {"DOOR.SYS, short form: the real name", DoorSys(31), DropInfo::Format::DoorSys, -1, "Jane Doe", 3, 3600},
        {"DOOR.SYS without seconds: the minutes", DoorSys(52, "", "2"), DropInfo::Format::DoorSys, -1, "Zero Cool", 3,
         120},
        // The seconds are the finer count, and a board may round the minutes.
        {"DOOR.SYS: the seconds before the minutes", DoorSys(52, "3599", "59"), DropInfo::Format::DoorSys, -1,
         "Zero Cool", 3, 3599},
        {"the largest numbers boards write", Door32(2, "2147483647", "x", "2147483647", "2147483647"),
         DropInfo::Format::Door32, 2147483647, "x", 2147483647, 2147483647L * 60},
        {"DOOR.SYS's largest", DoorSys(52, "2147483647", "35791394"), DropInfo::Format::DoorSys, -1, "Zero Cool", 3,
         2147483647},
        // A DOS editor's end-of-file byte right after the last field.
        {"an end-of-file byte without a line end before it", Door32().substr(0, Door32().size() - 2) + "\x1a",
         DropInfo::Format::Door32, -1, "caller1", 1, 546L * 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto d = ParseDropFile(c.bytes, error);
        // Fatal, because the checks below dereference `d`; a failure here also ends the test
        // before the later rows.
        ASSERT_TRUE(d.has_value()) << error;
        EXPECT_EQ(d->format, c.format);
        EXPECT_EQ(d->socket, c.socket);
        EXPECT_EQ(d->alias, c.alias);
        EXPECT_EQ(d->node, c.node);
        EXPECT_EQ(d->secondsLeft, c.seconds);
    }
}

// The numeric rows sit just past the limits: 2147483648 is one more than a 32-bit int holds, and a
// handle of 4294967295 must be refused, not wrapped round to -1.
TEST(DropFile, AnUnusableOneSaysWhy) {
    const struct {
        std::string bytes;
        const char* reason;  // a part of the error text
    } cases[] = {
        {"", "empty"},
        {"\r\n\r\n", "line 1"},
        {"hello\r\nworld\r\n", "\"hello\""},
        {"7\r\n", "line 1"},
        {Lines({"2", "-1", "115200"}), "11 lines"},
        {Door32(2, "sock"), "line 2"},
        {Door32(2, "-1", "a", "lots"), "line 9 (minutes left)"},
        {Door32(2, "-1", "a", "5", "node"), "line 11 (node)"},
        {Door32(2, "-1", "a", "5", "-1"), "line 11 (node)"},
        {Door32(2, "-1", "a", "12345678901"), "line 9"},
        {Door32(2, "-1", "a", "5", "2147483648"), "line 11 (node) is out of range"},
        {Door32(2, "4294967295"), "line 2 (line handle) is out of range"},
        {DoorSys(12), "19 lines"},
        {DoorSys(52, "x", "y"), "line 19"},
        {"COM -1:" + DoorSys(52).substr(5), "line 1"},  // a negative port, a blank before its minus
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string error;
        // Not fatal, since nothing is read from the result: the error text is still checked and
        // the remaining rows still run.
        EXPECT_FALSE(ParseDropFile(c.bytes, error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Shown on one line: nothing unprintable from the file gets through.
        for (const char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << error;
    }
}

}  // namespace
