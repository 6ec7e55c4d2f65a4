// Drop files, two ways over the same input:
// - as a file a board wrote: it is either read to fields that agree with
//   its lines (the line type or port on line 1, the socket only for a
//   telnet line, the node, the time left never below 0, the names trimmed,
//   the alias falling back to the real name) or refused with a reason on
//   one printable line, never both; and CR LF for LF, an end-of-file byte
//   at the end, and lines past the last the format has change nothing;
// - as the choices of a generator of well-formed DOOR32.SYS and DOOR.SYS
//   files: each must be read, to exactly the values written into it.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/door/drop_file.h"

namespace {

using kx::DropInfo;

// The file's lines: LF ends one, a CR before it is no part of it, and an
// end-of-file byte at the very end is no part of the last.
std::vector<std::string_view> LinesOf(std::string_view b) {
    if (!b.empty() && b.back() == '\x1a') b.remove_suffix(1);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < b.size()) {
        std::size_t end = b.find('\n', start);
        if (end == std::string_view::npos) end = b.size();
        std::string_view line = b.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A number as drop files write them: blanks around, perhaps a minus, then
// one to ten digits.
std::optional<long> Decimal(std::string_view s) {
    s = Trim(s);
    const std::size_t digits = s.size() - (!s.empty() && s[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 10) return std::nullopt;
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// COM, in any case, and a port number of 0 or more, perhaps with a colon.
bool IsPort(std::string_view s) {
    s = Trim(s);
    if (s.size() < 4 || (s[0] | 0x20) != 'c' || (s[1] | 0x20) != 'o' || (s[2] | 0x20) != 'm') return false;
    s.remove_prefix(3);
    if (s.back() == ':') s.remove_suffix(1);
    s = Trim(s);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos && Decimal(s).has_value();
}

void Expect(bool ok, const char* what) {
    if (!ok) kxfuzz::Fail(what);
}

void CheckRead(std::string_view bytes, const DropInfo& d) {
    const std::vector<std::string_view> l = LinesOf(bytes);
    Expect(!l.empty(), "a file without lines was read");
    for (const std::string* name : {&d.alias, &d.realName})
        Expect(name->find('\n') == std::string::npos, "a name runs over a line end");
    const auto number = [&](std::size_t line) {
        const auto v = Decimal(l[line - 1]);
        Expect(v.has_value(), "a field read from a line that holds no number");
        return *v;
    };
    std::string alias;
    if (d.format == DropInfo::Format::Door32) {
        Expect(l.size() >= 11, "a DOOR32.SYS of fewer than 11 lines was read");
        const auto type = Decimal(l[0]);
        Expect(type && *type >= 0 && *type <= 2 && d.commType == *type, "the line type is not line 1's");
        const long handle = number(2);
        Expect(handle >= std::numeric_limits<int>::min() && handle <= std::numeric_limits<int>::max(),
               "a handle beyond an int was read");
        Expect(d.socket == (d.commType == 2 && handle >= 0 ? handle : -1), "the socket is not a telnet line's handle");
        Expect(d.secondsLeft == std::max(0L, number(9)) * 60, "the time left is not line 9's minutes");
        Expect(d.node == number(11), "the node is not line 11's");
        Expect(d.realName == Trim(l[5]), "the real name is not line 6's");
        alias = Trim(l[6]);
    } else {
        Expect(IsPort(l[0]), "a DOOR.SYS was read whose line 1 is no port");
        Expect(l.size() >= 19, "a DOOR.SYS of fewer than 19 lines was read");
        Expect(d.commType == 0 && d.socket == -1, "a DOOR.SYS gave a line type or a socket");
        const auto seconds = Decimal(l[17]);
        const long left = seconds ? *seconds : number(19) * 60;
        Expect(d.secondsLeft == std::max(0L, left), "the time left is not line 18's seconds or line 19's minutes");
        Expect(d.node == number(4), "the node is not line 4's");
        Expect(d.realName == Trim(l[9]), "the real name is not line 10's");
        if (l.size() >= 36) alias = Trim(l[35]);
    }
    Expect(d.node >= 0, "a negative node");
    Expect(number(d.format == DropInfo::Format::Door32 ? 11 : 4) <= std::numeric_limits<int>::max(),
           "a node beyond an int was read");
    Expect(d.alias == (alias.empty() ? d.realName : alias), "the alias is neither its line's nor the real name");
}

void CheckRefused(const std::string& error) {
    Expect(!error.empty(), "refused without a reason");
    Expect(error.size() <= 200, "a reason too long for one line");
    for (const char c : error) Expect(c >= 0x20 && c < 0x7f, "a reason with a byte that is not printable ASCII");
}

struct Outcome {
    std::optional<DropInfo> info;
    std::string error;
};

Outcome Parse(std::string_view bytes) {
    Outcome o;
    o.info = kx::ParseDropFile(bytes, o.error);
    if (o.info) {
        Expect(o.error.empty(), "read, and a reason to refuse it given too");
        CheckRead(bytes, *o.info);
    } else {
        CheckRefused(o.error);
    }
    return o;
}

bool Same(const Outcome& a, const Outcome& b) {
    if (!a.info || !b.info) return !a.info && !b.info && a.error == b.error;
    const DropInfo &x = *a.info, &y = *b.info;
    return x.format == y.format && x.commType == y.commType && x.socket == y.socket && x.alias == y.alias &&
           x.realName == y.realName && x.node == y.node && x.secondsLeft == y.secondsLeft;
}

// The file, and the same file written in ways that must not matter.
void AsFile(std::string_view bytes) {
    const Outcome o = Parse(bytes);

    std::string crlf;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) crlf += '\r';
        crlf += bytes[i];
    }
    Expect(Same(o, Parse(crlf)), "CR LF read otherwise than LF");

    const bool eof = !bytes.empty() && bytes.back() == '\x1a';
    if (!eof) Expect(Same(o, Parse(std::string(bytes) + '\x1a')), "the end-of-file byte changed what was read");

    if (!o.info) return;
    const std::size_t lines = LinesOf(bytes).size();
    if (lines < (o.info->format == DropInfo::Format::Door32 ? 11U : 52U)) return;
    std::string longer(bytes.substr(0, bytes.size() - (eof ? 1 : 0)));
    if (!longer.empty() && longer.back() != '\n') longer += longer.back() == '\r' ? "\n" : "\r\n";
    longer += "a line more\r\n";
    if (eof) longer += '\x1a';
    Expect(Same(o, Parse(longer)), "a line past the format's last changed what was read");
}

struct Script {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    std::uint8_t Next() { return at < n ? p[at++] : 0; }
    long Signed16() {
        const auto lo = Next();
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (Next() << 8)));
    }
};

// What a board may write in a line: any bytes but line ends, no blank at
// either end.
std::string Text(Script& s) {
    std::string t;
    for (std::size_t len = s.Next() % 24; len > 0; --len) {
        char c = static_cast<char>(s.Next());
        if (c == '\n' || c == '\r') c = '_';
        t += c;
    }
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
}

// `v` with the blanks a board may put around it.
std::string Padded(Script& s, const std::string& v) {
    static constexpr const char* kBlanks[] = {"", "", " ", "\t", "  "};
    const std::uint8_t b = s.Next();
    return kBlanks[b % 5] + v + kBlanks[(b / 5) % 5];
}

void Generated(Script s) {
    const bool door32 = (s.Next() & 1) == 0;
    const std::uint8_t style = s.Next();
    const std::string end = (style & 1) != 0 ? "\r\n" : "\n";
    DropInfo want;
    std::vector<std::string> l;
    if (door32) {
        want.format = DropInfo::Format::Door32;
        want.commType = s.Next() % 3;
        const long handle = s.Signed16();
        const long minutes = s.Signed16();
        want.node = s.Next();
        want.realName = Text(s);
        want.alias = Text(s);
        want.socket = want.commType == 2 && handle >= 0 ? static_cast<int>(handle) : -1;
        want.secondsLeft = std::max(0L, minutes) * 60;
        l = {Padded(s, std::to_string(want.commType)), Padded(s, std::to_string(handle)), Text(s), Text(s), Text(s),
             Padded(s, want.realName), Padded(s, want.alias), Text(s), Padded(s, std::to_string(minutes)), Text(s),
             Padded(s, std::to_string(want.node))};
    } else {
        want.format = DropInfo::Format::DoorSys;
        l.assign(19 + s.Next() % 42, "");
        for (std::string& line : l) line = Text(s);
        std::string port = "COM" + std::to_string(s.Next() % 10) + ((style & 2) != 0 ? ":" : "");
        for (std::size_t i = 0; i < 3; ++i)
            if ((style >> (2 + i) & 1) != 0) port[i] = static_cast<char>(port[i] | 0x20);
        want.node = s.Next();
        want.realName = Text(s);
        const long seconds = s.Signed16();
        const long minutes = s.Signed16();
        static constexpr const char* kNoNumber[] = {"", "none", "-", "12x"};
        const bool withSeconds = (style & 32) != 0;
        want.secondsLeft = std::max(0L, withSeconds ? seconds : minutes * 60);
        l[0] = Padded(s, port);
        l[3] = Padded(s, std::to_string(want.node));
        l[9] = Padded(s, want.realName);
        l[17] = withSeconds ? Padded(s, std::to_string(seconds)) : kNoNumber[s.Next() % 4];
        l[18] = Padded(s, std::to_string(minutes));
        if (l.size() >= 36) {
            want.alias = Text(s);
            l[35] = Padded(s, want.alias);
        }
    }
    if (want.alias.empty()) want.alias = want.realName;
    std::string bytes;
    for (const std::string& line : l) bytes += line + end;
    if ((style & 64) != 0) bytes += '\x1a';

    const Outcome o = Parse(bytes);
    if (!o.info) kxfuzz::Fail("a well-formed drop file was refused: " + o.error);
    Expect(Same(o, Outcome{want, ""}), "a well-formed drop file was read to other values than it holds");
    AsFile(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AsFile(std::string_view(reinterpret_cast<const char*>(data), size));
    Generated(Script{data, size});
    return 0;
}
