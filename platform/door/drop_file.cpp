#include "platform/door/drop_file.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kx {
namespace {

// The lines of the file: LF ends a line, a CR before it is dropped, and so
// is a DOS end-of-file byte at the very end.
std::vector<std::string_view> SplitLines(std::string_view b) {
    if (!b.empty() && b.back() == '\x1a') b.remove_suffix(1);
    std::vector<std::string_view> lines;
    while (!b.empty()) {
        const std::size_t lf = b.find('\n');
        std::string_view line = b.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        b.remove_prefix(lf + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal integer, perhaps negative, of at most ten digits: boards write
// 2147483647 for "no limit".
std::optional<long long> Number(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 10) return std::nullopt;
    long long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// A value for an error line: printable ASCII only, and not too long.
std::string Shown(std::string_view s) {
    std::string out = "\"";
    for (const char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (s.size() > 40) out += "...";
    return out + "\"";
}

bool IsComPort(std::string_view s) {
    s = Trim(s);
    if (s.size() < 4) return false;
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(s[0]) != 'C' || up(s[1]) != 'O' || up(s[2]) != 'M') return false;
    s.remove_prefix(3);
    if (s.back() == ':') s.remove_suffix(1);
    // Blanks may stand between COM and the port, but no minus sign.
    s = Trim(s);
    return !s.empty() && s.front() != '-' && Number(s).has_value();
}

std::string NumberError(int line, const char* what, std::string_view value) {
    return "line " + std::to_string(line) + " (" + what + ") is not a number: " + Shown(value);
}

// A field that is an int to the door: a node or a descriptor.
std::optional<int> IntField(std::string_view s, int line, const char* what, long long least, std::string& error) {
    const auto v = Number(s);
    if (!v || *v < least || *v > std::numeric_limits<int>::max()) {
        error = v ? "line " + std::to_string(line) + " (" + what + ") is out of range: " + Shown(s)
                  : NumberError(line, what, s);
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

// Minutes or seconds left, as seconds; none left below zero.
long SecondsLeft(long long seconds) {
    return static_cast<long>(std::clamp<long long>(seconds, 0, std::numeric_limits<long>::max() / 2));
}

std::optional<DropInfo> Door32(const std::vector<std::string_view>& l, std::string& error) {
    // comm type, handle, baud, board, user number, real name, alias,
    // security level, minutes left, emulation, node
    if (l.size() < 11) {
        error = "DOOR32.SYS has 11 lines, this one " + std::to_string(l.size());
        return std::nullopt;
    }
    DropInfo d;
    d.format = DropInfo::Format::Door32;
    d.commType = static_cast<int>(*Number(l[0]));
    const auto handle = IntField(l[1], 2, "line handle", std::numeric_limits<int>::min(), error);
    if (!handle) return std::nullopt;
    const auto minutes = Number(l[8]);
    if (!minutes) {
        error = NumberError(9, "minutes left", l[8]);
        return std::nullopt;
    }
    const auto node = IntField(l[10], 11, "node", 0, error);
    if (!node) return std::nullopt;
    // Only a telnet line hands over a socket; a serial handle means
    // nothing here, and such a door talks through standard input and output.
    d.socket = d.commType == 2 && *handle >= 0 ? *handle : -1;
    d.realName = std::string(Trim(l[5]));
    d.alias = std::string(Trim(l[6]));
    d.node = *node;
    d.secondsLeft = SecondsLeft(*minutes * 60);
    return d;
}

std::optional<DropInfo> DoorSys(const std::vector<std::string_view>& l, std::string& error) {
    // 1 port, 4 node, 10 real name, 18 seconds left, 19 minutes left,
    // 36 alias (only in the long form of 52 lines).
    if (l.size() < 19) {
        error = "DOOR.SYS has at least 19 lines, this one " + std::to_string(l.size());
        return std::nullopt;
    }
    DropInfo d;
    d.format = DropInfo::Format::DoorSys;
    const auto node = IntField(l[3], 4, "node", 0, error);
    if (!node) return std::nullopt;
    const auto seconds = Number(l[17]);
    const auto minutes = Number(l[18]);
    if (!seconds && !minutes) {
        error = NumberError(19, "minutes left", l[18]);
        return std::nullopt;
    }
    d.node = *node;
    d.realName = std::string(Trim(l[9]));
    if (l.size() >= 36) d.alias = std::string(Trim(l[35]));
    // The seconds are the finer count.
    d.secondsLeft = SecondsLeft(seconds ? *seconds : *minutes * 60);
    return d;
}

}  // namespace

std::optional<DropInfo> ParseDropFile(std::string_view bytes, std::string& error) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    if (lines.empty()) {
        error = "the file is empty";
        return std::nullopt;
    }
    std::optional<DropInfo> d;
    if (IsComPort(lines[0])) {
        d = DoorSys(lines, error);
    } else if (const auto type = Number(lines[0]); type && *type >= 0 && *type <= 2) {
        d = Door32(lines, error);
    } else {
        error = "line 1 is neither a DOOR32.SYS line type (0, 1 or 2) nor a DOOR.SYS port (COM1:): " +
                Shown(lines[0]);
        return std::nullopt;
    }
    if (d && d->alias.empty()) d->alias = d->realName;
    return d;
}

}  // namespace kx
