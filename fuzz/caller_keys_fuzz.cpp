// A caller's bytes to the PC's keys, through the layers the door stacks on
// its line: telnet (when the first input byte has its top bit set), line
// ends and code page 437, then the terminal's key parser. The door wakes at
// each deadline the layers give and hands them what came; this target does
// the same on a clock of its own. Two readings of the same input:
// - as pieces off the line (a length byte modulo 64, a step of 0 to 255 ms,
//   that many bytes): the same bytes must give the same keys however what
//   came at one moment is cut into reads;
// - after the first byte, as a script of keys a caller types, two bytes a
//   key (what, and the pause before it): letters, Enter as CR, CR LF,
//   CR NUL or LF, code page 437 characters from a UTF-8 or a code page 437
//   terminal, controls, sequences, Alt and Esc, sent in reads cut anywhere
//   with telnet commands between. The keys must be exactly those typed,
//   with Enter once for every line end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/pieces.h"
#include "platform/cp437.h"
#include "platform/door/caller_bytes.h"
#include "platform/door/telnet.h"
#include "platform/term/key_parser.h"

namespace {

using kx::TermInput;
constexpr std::uint64_t kMs = 1'000'000;

// The door's input side: what it does on waking and on a read.
class Line {
   public:
    explicit Line(bool telnet) : telnet_(telnet) {}

    // Wakes at every deadline up to `now`, in order, as the door's wait does.
    void WakeUntil(std::uint64_t now) {
        for (;;) {
            const auto d = Earliest();
            if (!d || *d > now) return;
            Service(*d);
            if (const auto again = Earliest(); again && *again <= *d)
                kxfuzz::Fail("a deadline passed and nothing was done");
        }
    }

    void Take(std::string_view raw, std::uint64_t now) {
        std::string data;
        if (telnet_) {
            filter_.Feed(raw, data);
        } else {
            data.assign(raw);
        }
        std::string utf8;
        bytes_.Feed(data, now, utf8);
        parser_.Feed(utf8, now, keys);
    }

    // Wakes until nothing is left waiting.
    void End(std::uint64_t last) {
        WakeUntil(last + 3'600'000 * kMs);
        if (Earliest()) kxfuzz::Fail("something pending after every deadline");
    }

    std::vector<TermInput> keys;

   private:
    void Service(std::uint64_t now) {
        std::string data;
        bytes_.Expire(now, data);
        parser_.Feed(data, now, keys);
        parser_.Expire(now, keys);
    }

    [[nodiscard]] std::optional<std::uint64_t> Earliest() const {
        const auto a = bytes_.Deadline(), b = parser_.Deadline();
        if (a && b) return std::min(*a, *b);
        return a ? a : b;
    }

    bool telnet_;
    kx::TelnetFilter filter_;
    kx::CallerBytes bytes_;
    kx::KeyParser parser_;
};

bool Same(const std::vector<TermInput>& a, const std::vector<TermInput>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].key.ch != b[i].key.ch || a[i].key.scan != b[i].key.scan)
            return false;
    }
    return true;
}

std::size_t Enters(const std::vector<TermInput>& keys) {
    std::size_t n = 0;
    for (const TermInput& k : keys)
        if (k.kind == TermInput::Kind::Key && k.key.ch == 13 && k.key.scan == 28) ++n;
    return n;
}

struct Moment {
    std::uint64_t at;
    std::string bytes;
};

std::vector<TermInput> Run(bool telnet, const std::vector<Moment>& moments, kxfuzz::Dice* cut) {
    Line line(telnet);
    std::uint64_t last = 0;
    for (const Moment& m : moments) {
        line.WakeUntil(m.at);
        if (cut != nullptr) {
            for (const std::string_view p : kxfuzz::CutAnywhere(m.bytes, *cut)) line.Take(p, m.at);
        } else {
            line.Take(m.bytes, m.at);
        }
        last = m.at;
    }
    line.End(last);
    return line.keys;
}

void Pieces(const std::uint8_t* data, std::size_t size, bool telnet) {
    std::vector<Moment> split, joined;
    std::uint64_t now = 0;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t len = data[at] % 64;
        now += data[at + 1] * kMs;
        at += 2;
        const std::size_t n = std::min(len, size - at);
        const std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        split.push_back({now, bytes});
        if (!joined.empty() && joined.back().at == now)
            joined.back().bytes += bytes;
        else
            joined.push_back({now, bytes});
    }
    // Each piece a read of its own, all of a moment in one read, and all of
    // a moment cut anew.
    const std::vector<TermInput> keys = Run(telnet, split, nullptr);
    if (!Same(keys, Run(telnet, joined, nullptr))) kxfuzz::Fail("the reads' cuts changed the keys");
    kxfuzz::Dice dice(kxfuzz::SeedOf(std::string_view(reinterpret_cast<const char*>(data), size)) ^ 0xc0ffee);
    if (!Same(keys, Run(telnet, joined, &dice))) kxfuzz::Fail("the reads' cuts changed the keys");
    for (const TermInput& k : keys)
        if (k.kind == TermInput::Kind::Key && k.key.ch == 0 && k.key.scan == 0) kxfuzz::Fail("an empty keystroke");
}

// What typing a key sends, and the keystrokes the program must get for it.
struct Typed {
    std::string bytes;
    std::vector<TermInput> keys;
    std::uint64_t waitAfter = 0;  // the least pause before the next key
    bool lineEnd = false;
};

TermInput Key(std::uint8_t ch, std::uint8_t scan = 0) {
    return {TermInput::Kind::Key, {ch, scan}};
}

struct Sequence {
    const char* bytes;
    std::uint8_t ch, scan;
};
constexpr Sequence kSequences[] = {
    {"\x1b[A", 0, 72},    {"\x1b[B", 0, 80},     {"\x1b[C", 0, 77},     {"\x1b[D", 0, 75},
    {"\x1bOA", 0, 72},    {"\x1b[H", 0, 71},     {"\x1b[F", 0, 79},     {"\x1b[2~", 0, 82},
    {"\x1b[3~", 0, 83},   {"\x1b[5~", 0, 73},    {"\x1b[6~", 0, 81},    {"\x1bOP", 0, 59},
    {"\x1b[15~", 0, 63},  {"\x1b[24~", 0, 134},  {"\x1b[1;5C", 0, 116}, {"\x1bOM", 13, 28},  // keypad Enter
    {"\x1bs", 0, 31},     {"\x1bx", 0, 45},      {"\x1b" "1", 0, 120},  {"\x1b\r", 0, 28},   // Alt+s, x, 1, Enter
};

Typed Type(std::uint8_t op, std::uint8_t arg, char lastSent) {
    Typed t;
    const auto b = static_cast<std::uint8_t>(0x80 | arg);
    switch (op % 8) {
        case 0:
        case 1:
            t.bytes = std::string(1, static_cast<char>(0x20 + arg % 95));
            t.keys = {Key(static_cast<std::uint8_t>(t.bytes[0]))};
            break;
        case 2: {
            static constexpr const char* kEnds[] = {"\r", "\r\n", "\r\0", "\n"};
            t.bytes = std::string(kEnds[arg % 4], arg % 4 == 1 || arg % 4 == 2 ? 2 : 1);
            // A line feed alone after a CR would be the rest of its line end.
            if (t.bytes == "\n" && lastSent == '\r') t.bytes = "\r";
            t.keys = {Key(13, 28)};
            t.lineEnd = true;
            break;
        }
        case 3:  // from a UTF-8 terminal
            kx::AppendUtf8(t.bytes, kx::kCp437[b]);
            t.keys = {Key(b)};
            break;
        case 4:  // from a code page 437 terminal
            t.bytes = std::string(1, static_cast<char>(b));
            t.keys = {Key(b)};
            break;
        case 5: {
            const Sequence& s = kSequences[arg % std::size(kSequences)];
            t.bytes = s.bytes;
            t.keys = {Key(s.ch, s.scan)};
            break;
        }
        case 6: {
            const std::uint8_t c = arg % 32;
            t.bytes = std::string(1, static_cast<char>(c));
            // LF or NUL right after a CR is the rest of that line end.
            const bool restOfLineEnd = lastSent == '\r' && (c == '\n' || c == 0);
            // CR, or a line feed alone: a client's Enter.
            if (c == 13 || (c == 10 && !restOfLineEnd)) {
                t.keys = {Key(13, 28)};
                t.lineEnd = true;
            } else if (c == 27) {
                t.bytes = "\x7f";
                t.keys = {Key(8, 14)};
            } else if (restOfLineEnd) {
                t.keys = {};
            } else if (c == 0) {
                t.keys = {Key(0, 3)};
            } else if (c == 8) {
                t.keys = {Key(8, 14)};
            } else if (c == 9) {
                t.keys = {Key(9, 15)};
            } else if (c == 26) {
                t.keys = {{TermInput::Kind::Suspend, {}}};
            } else if (c == 28) {
                t.keys = {{TermInput::Kind::Break, {}}};
            } else {
                t.keys = {Key(c)};
            }
            break;
        }
        default:  // Esc alone: it counts once nothing follows in time
            t.bytes = "\x1b";
            t.keys = {Key(27, 1)};
            t.waitAfter = kx::kLoneEscNs;
            break;
    }
    return t;
}

// Telnet commands a client may send between any two bytes; none is a break.
constexpr std::string_view kHarmless[] = {
    "\xff\xf1",                                      // NOP
    "\xff\xf9",                                      // Go Ahead
    "\xff\xfb\x01",                                  // WILL ECHO
    "\xff\xfd\x03",                                  // DO SUPPRESS-GO-AHEAD
    {"\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0", 10},  // NAWS 255 x 25
};

void Typing(const std::uint8_t* data, std::size_t size, bool telnet) {
    std::vector<Typed> typed;
    std::vector<std::uint8_t> steps;
    char lastSent = 0;
    for (std::size_t at = 1; at + 2 <= size; at += 2) {
        typed.push_back(Type(data[at], data[at + 1], lastSent));
        steps.push_back(data[at] >> 5);
        if (!typed.back().bytes.empty()) lastSent = typed.back().bytes.back();
    }
    // A code page 437 terminal's lead byte of UTF-8 waits for what follows:
    // a byte that could continue it must come after the wait.
    for (std::size_t i = 0; i + 1 < typed.size(); ++i) {
        const auto first = static_cast<std::uint8_t>(typed[i + 1].bytes[0]);
        const auto last = static_cast<std::uint8_t>(typed[i].bytes.back());
        if (typed[i].bytes.size() == 1 && last >= 0xc2 && last <= 0xf4 && first >= 0x80 && first <= 0xbf)
            typed[i].waitAfter = kx::kUtf8WaitNs;
    }

    static constexpr std::uint64_t kStepMs[] = {0, 0, 0, 0, 1, 10, 30, 120};
    kxfuzz::Dice dice(kxfuzz::SeedOf(std::string_view(reinterpret_cast<const char*>(data), size)));
    std::vector<Moment> moments;
    std::vector<TermInput> expected;
    std::size_t lineEnds = 0;
    std::uint64_t now = 0, wait = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const Typed& t = typed[i];
        now += std::max(wait, kStepMs[steps[i]] * kMs);
        wait = t.waitAfter;
        std::string wire;
        for (const char c : t.bytes) {
            if (telnet && dice.Below(6) == 0) wire += kHarmless[dice.Below(std::size(kHarmless))];
            wire += telnet ? kx::TelnetEscape(std::string_view(&c, 1)) : std::string(1, c);
        }
        if (!moments.empty() && moments.back().at == now)
            moments.back().bytes += wire;
        else
            moments.push_back({now, wire});
        expected.insert(expected.end(), t.keys.begin(), t.keys.end());
        if (t.lineEnd) ++lineEnds;
    }

    const std::vector<TermInput> got = Run(telnet, moments, &dice);
    if (Enters(got) != Enters(expected))
        kxfuzz::Fail("Enter came " + std::to_string(Enters(got)) + " times for " + std::to_string(lineEnds) +
                     " line ends and " + std::to_string(Enters(expected) - lineEnds) + " keypad Enters");
    if (!Same(got, expected)) kxfuzz::Fail("the keys are not those typed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool telnet = size > 0 && (data[0] & 0x80) != 0;
    Pieces(data, size, telnet);
    Typing(data, size, telnet);
    return 0;
}
