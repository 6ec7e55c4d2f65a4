/*
 * Turns a terminal's bytes into PC keys, a character with a BIOS scan code, plus suspend and break
 * events. Feed runs the bytes through Byte, a state machine that rests in Ground and leaves it on
 * ESC; parameters gather in params_ until a final byte hands them to FinishCsi or FinishSs3. A
 * lone Esc press begins just like a sequence, so the wait is bounded: Deadline tells until when,
 * counted from the ESC, and Expire settles what is pending through Flush. The state outlives a
 * call, so a key may arrive split over several Feeds.
 */
#include "platform/term/key_parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace kx {
namespace {

// The keys that come as sequences, and their BIOS scan codes alone and with
// Shift, Ctrl and Alt.
enum Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

// One key's four scan codes; ScanOf picks one of them, so modifiers held together do not combine.
struct Codes {
    std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by Nav, so the rows must stay in the order Up..Del. F1 is the first value past the
// table, which is how ScanOf tells the two kinds of key apart.
constexpr std::array<Codes, 10> kNavCodes{{
    {72, 72, 141, 152},  // up
    {80, 80, 145, 160},  // down
    {75, 75, 115, 155},  // left
    {77, 77, 116, 157},  // right
    {71, 71, 119, 151},  // home
    {79, 79, 117, 159},  // end
    {73, 73, 132, 153},  // page up
    {81, 81, 118, 161},  // page down
    {82, 82, 146, 162},  // insert
    {83, 83, 147, 163},  // delete
}};

// The same bits as in xterm's modifier parameter less one, so that Mods can mask them out
// directly.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Scan code of a navigation key (Up..Del) or function key (F1 + 0..11).
std::uint8_t ScanOf(int key, int mods) {
    Codes c{};
    if (key < F1) {
        c = kNavCodes[static_cast<std::size_t>(key)];
    } else {
        // Function keys go past the enum's last name as plain ints: F12 is F1 + 11. The key must
        // not be above that, as nothing here checks it.
        const int f = key - F1;
        if (f < 10) {
            // F1 to F10 have a run of ten codes for each modifier: Alt+F4 has f = 3 and gives 104
            // + 3 = 107.
            c = {static_cast<std::uint8_t>(59 + f), static_cast<std::uint8_t>(84 + f),
                 static_cast<std::uint8_t>(94 + f), static_cast<std::uint8_t>(104 + f)};
        } else {
            // F11 and F12 came later to the PC's keyboard and have codes apart, in pairs:
            // Shift+F12 has k = 1 and gives 135 + 1 = 136.
            const auto k = static_cast<std::uint8_t>(f - 10);
            c = {static_cast<std::uint8_t>(133 + k), static_cast<std::uint8_t>(135 + k),
                 static_cast<std::uint8_t>(137 + k), static_cast<std::uint8_t>(139 + k)};
        }
    }
    // The BIOS lets Alt win over Ctrl, and Ctrl over Shift.
    if (mods & kAlt) return c.alt;
    if (mods & kCtrl) return c.ctrl;
    if (mods & kShift) return c.shift;
    return c.plain;
}

// The scan code of the main-keyboard key that types `c`, for Alt+key;
// 0 when Alt with it gives nothing of its own.
std::uint8_t AltScan(std::uint8_t c) {
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t kRowStart[] = {16, 30, 44};
    // Alt+Shift with a letter gives the same code as Alt alone. Flush relies on this too, when it
    // passes an upper-case introducer.
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r) {
        // Scan codes run along a keyboard row, so the place in the string is the offset: 'd' is at
        // 2 in the second row, 30 + 2 = 32. strchr also finds the closing zero of a string, hence
        // the test for c != 0.
        if (const char* p = std::strchr(kRows[r], c); p != nullptr && c != 0)
            return static_cast<std::uint8_t>(kRowStart[r] + (p - kRows[r]));
    }
    // Alt with the digit row has codes of its own, not the keys' positions: 120 for '1' up to 128
    // for '9', then 129 for '0' below.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
    switch (c) {
        case '0':
            return 129;
        case '-':
            return 130;
        case '=':
            return 131;
        case '[':
            return 26;
        case ']':
            return 27;
        case ';':
            return 39;
        case '\'':
            return 40;
        case '`':
            return 41;
        case '\\':
            return 43;
        case ',':
            return 51;
        case '.':
            return 52;
        case '/':
            return 53;
        default:
            return 0;
    }
}

// The parameters of a CSI: numbers separated by ';'. Missing ones are 0.
std::array<int, 4> Numbers(const std::string& params) {
    // "1;5" gives {1, 5, 0, 0}. Parameters after the fourth are ignored, and a value stops at
    // 9999, so a long run of digits cannot overflow the int.
    std::array<int, 4> n{};
    std::size_t i = 0;
    for (char ch : params) {
        if (ch == ';') {
            if (++i == n.size()) break;
        } else if (ch >= '0' && ch <= '9') {
            n[i] = std::min(n[i] * 10 + (ch - '0'), 9999);
        }
    }
    return n;
}

// xterm's modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
int Mods(int param) {
    // 0 (missing) and 1 both mean no modifier. 6 is bits 5, Shift and Ctrl; 9 is bits 8, Meta,
    // which counts as Alt. Higher bits are dropped.
    if (param < 2) return 0;
    const int bits = param - 1;
    int m = bits & (kShift | kAlt | kCtrl);
    if (bits & 8) m |= kAlt;
    return m;
}

TermInput Key(std::uint8_t ch, std::uint8_t scan = 0) {
    return {TermInput::Kind::Key, {ch, scan}};
}
// Character 0 beside a scan code is how the BIOS reports a key that types no character, such as an
// arrow or Alt with a letter.
TermInput Scan(std::uint8_t scan) {
    return Key(0, scan);
}

}  // namespace

// Expire comes first: an ESC whose time ran out before these bytes came must become a key of its
// own, not the start of a sequence with them. now_ then stamps any ESC among the bytes.
void KeyParser::Feed(std::string_view bytes, std::uint64_t nowNs, std::vector<TermInput>& out) {
    Expire(nowNs, out);
    now_ = nowNs;
    for (char c : bytes) Byte(static_cast<std::uint8_t>(c), out);
}

// No value means that nothing waits on the clock. The time runs from the ESC, not from the latest
// byte, so further bytes do not extend it.
std::optional<std::uint64_t> KeyParser::Deadline() const {
    switch (state_) {
        case State::Ground:
            return std::nullopt;
        // A terminal's reply string may come in pieces; once it has begun,
        // give it longer before it is dropped.
        case State::String:
        case State::StringEsc:
            return escAt_ + (params_.empty() ? kLoneEscNs : 40 * kLoneEscNs);
        default:
            return escAt_ + kLoneEscNs;
    }
}

void KeyParser::Expire(std::uint64_t nowNs, std::vector<TermInput>& out) {
    const auto deadline = Deadline();
    // The deadline itself already counts as passed. Flush returns to Ground, which has no
    // deadline, so another call does nothing.
    if (!deadline || nowNs < *deadline) return;
    Flush(out);
}

// Time is up for what began with ESC: what was typed is a key, or nothing.
void KeyParser::Flush(std::vector<TermInput>& out) {
    const State s = state_;
    state_ = State::Ground;
    switch (s) {
        case State::Esc:
            out.push_back(Key(27, 1));
            break;
        // ESC and an introducer alone were Alt with that key.
        case State::Csi:
            // With parameters it was a sequence cut short, not something typed, and it is dropped.
            if (params_.empty()) out.push_back(Scan(AltScan('[')));
            break;
        case State::Ss3:
            if (params_.empty()) out.push_back(Scan(AltScan('o')));
            break;
        case State::String:
            if (params_.empty()) {
                // Of the introducers, P, X and ] have an Alt code (25, 45 and 27). For _ and ^
                // AltScan gives 0, and they come out as Esc followed by the character.
                if (const std::uint8_t sc = AltScan(intro_)) {
                    out.push_back(Scan(sc));
                } else {
                    out.push_back(Key(27, 1));
                    out.push_back(Key(intro_));
                }
            }
            break;
        default:
            break;
    }
    params_.clear();
    utf8_ = 0;
    utf8Left_ = 0;
}

void KeyParser::Byte(std::uint8_t b, std::vector<TermInput>& out) {
    switch (state_) {
        case State::Ground:
            Plain(b, out);
            return;

        case State::Esc:
            // Ground is the default for what follows; only the branches that begin a sequence, or
            // a second ESC, set another state.
            state_ = State::Ground;
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (b == 'O') {
                state_ = State::Ss3;
                params_.clear();
            } else if (b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X') {
                // A device control, command or reply string (or Alt with
                // that key, when nothing follows).
                state_ = State::String;
                params_.clear();
                intro_ = b;
            } else if (b == 0x1b) {
                // The first ESC was a key by itself; the second starts a new wait with its own
                // time.
                out.push_back(Key(27, 1));
                state_ = State::Esc;
                escAt_ = now_;
            } else if (b == 13 || b == 10) {
                out.push_back(Scan(28));
            } else if (b == 127 || b == 8) {
                out.push_back(Scan(14));
            } else if (b == 9) {
                out.push_back(Scan(165));
            } else if (b >= 0x20 && b < 0x7f) {
                // Alt+key arrives as ESC and the key's byte. Where Alt has no code for it, as with
                // '!', both are given as typed.
                if (const std::uint8_t sc = AltScan(b)) {
                    out.push_back(Scan(sc));
                } else {
                    out.push_back(Key(27, 1));
                    Plain(b, out);
                }
            } else {
                out.push_back(Key(27, 1));
                Plain(b, out);
            }
            return;

        case State::Csi:
            if (b == '[' && params_.empty()) {
                state_ = State::CsiBracket;
            } else if (b >= 0x20 && b <= 0x3f) {
                // Bytes past the limit are dropped but still belong to the sequence, so its tail
                // is not taken for typing.
                if (params_.size() < 64) params_.push_back(static_cast<char>(b));
            } else if (b >= 0x40 && b <= 0x7e) {
                state_ = State::Ground;
                FinishCsi(static_cast<char>(b), out);
            } else {
                // Broken off: the byte stands for itself.
                state_ = State::Ground;
                // An ESC arriving here goes through Plain as well and starts the next sequence.
                Plain(b, out);
            }
            return;

        case State::CsiBracket:
            // The Linux console's F1-F5: ESC [ [ A..E.
            state_ = State::Ground;
            if (b >= 'A' && b <= 'E') out.push_back(Scan(ScanOf(F1 + (b - 'A'), 0)));
            return;

        case State::Ss3:
            if (b >= '0' && b <= '9') {
                if (params_.size() < 8) params_.push_back(static_cast<char>(b));
            } else if (b >= 0x40 && b <= 0x7e) {
                state_ = State::Ground;
                FinishSs3(static_cast<char>(b), out);
            } else {
                state_ = State::Ground;
                Plain(b, out);
            }
            return;

        case State::String:
            if (b == 7) {
                state_ = State::Ground;
            } else if (b == 0x1b) {
                state_ = State::StringEsc;
            } else if (params_.size() < 4096) {
                params_.push_back(static_cast<char>(b));
            }
            return;

        case State::StringEsc:
            // ESC \ ends the string; anything else ends it too.
            state_ = State::Ground;
            // The string's text is thrown away: it only mattered to Deadline, as the sign that a
            // reply had begun.
            params_.clear();
            if (b != '\\') {
                // The ESC was not part of a terminator, so it is replayed from Ground with the
                // byte after it: ESC [ A right after an unfinished string is still the Up key.
                Byte(0x1b, out);
                Byte(b, out);
            }
            return;
    }
}

void KeyParser::Plain(std::uint8_t b, std::vector<TermInput>& out) {
    if (utf8Left_ > 0) {
        if ((b & 0xc0) == 0x80) {
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 =
            // 233, é. A character that code page 437 lacks gives no key.
            utf8_ = (utf8_ << 6) | (b & 0x3f);
            if (--utf8Left_ == 0) {
                const int cp = UnicodeToCp437(utf8_);
                if (cp >= 0) out.push_back(Key(static_cast<std::uint8_t>(cp)));
                utf8_ = 0;
            }
            return;
        }
        // A broken character gives nothing; the byte starts afresh.
        utf8Left_ = 0;
        utf8_ = 0;
    }
    switch (b) {
        case 0x1b:
            state_ = State::Esc;
            escAt_ = now_;
            return;
        case 0:
            out.push_back(Scan(3));
            return;
        case 8:
        case 127:
            out.push_back(Key(8, 14));
            return;
        case 9:
            out.push_back(Key(9, 15));
            return;
        case 10:
            // Ctrl-J, as on the PC: the line editor ignores it. Terminals
            // send a pasted line end as 13, so a paste needs no more.
            out.push_back(Key(10, 36));
            return;
        case 13:
            out.push_back(Key(13, 28));
            return;
        case 26:
            out.push_back({TermInput::Kind::Suspend, {}});
            return;
        case 28:
            out.push_back({TermInput::Kind::Break, {}});
            return;
        default:
            break;
    }
    if (b < 0x80) {
        // The terminal does not tell which physical key typed the character, so the scan code
        // stays 0.
        out.push_back(Key(b));
    } else if (b >= 0xc2 && b <= 0xdf) {
        utf8_ = b & 0x1f;
        utf8Left_ = 1;
    } else if (b >= 0xe0 && b <= 0xef) {
        utf8_ = b & 0x0f;
        utf8Left_ = 2;
    } else if (b >= 0xf0 && b <= 0xf4) {
        utf8_ = b & 0x07;
        utf8Left_ = 3;
    }
    // Other bytes are not UTF-8 and give nothing.
}

void KeyParser::FinishCsi(char final, std::vector<TermInput>& out) {
    // Copied and cleared at once, so that none of the returns below leaves parameters behind.
    const std::string params = params_;
    params_.clear();
    // Replies and private sequences (DA, cursor reports, ...) are no keys.
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;
    const auto n = Numbers(params);
    // A key with a letter final has 1 (or nothing) first; anything else is
    // a report, such as the cursor position ESC [ row ; col R.
    if (final != '~' && final != '^' && final != '$' && n[0] > 1) return;
    switch (final) {
        case 'A':
            // ESC [ 1 ; 5 A has n[1] = 5, bits 4, Ctrl, and gives 141; plain ESC [ A gives 72.
            out.push_back(Scan(ScanOf(Up, Mods(n[1]))));
            return;
        case 'B':
            out.push_back(Scan(ScanOf(Down, Mods(n[1]))));
            return;
        case 'C':
            out.push_back(Scan(ScanOf(Right, Mods(n[1]))));
            return;
        case 'D':
            out.push_back(Scan(ScanOf(Left, Mods(n[1]))));
            return;
        case 'H':
            out.push_back(Scan(ScanOf(Home, Mods(n[1]))));
            return;
        case 'F':
            out.push_back(Scan(ScanOf(End, Mods(n[1]))));
            return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            out.push_back(Scan(ScanOf(F1 + (final - 'P'), Mods(n[1]))));
            return;
        case 'Z':
            out.push_back(Scan(15));
            return;
        // rxvt's Shift+arrows.
        case 'a':
            out.push_back(Scan(ScanOf(Up, kShift)));
            return;
        case 'b':
            out.push_back(Scan(ScanOf(Down, kShift)));
            return;
        case 'c':
            out.push_back(Scan(ScanOf(Right, kShift)));
            return;
        case 'd':
            out.push_back(Scan(ScanOf(Left, kShift)));
            return;
        case '~':
        case '^':
        case '$':
            break;
        default:
            return;
    }
    int mods = Mods(n[1]);
    if (final == '^') mods |= kCtrl;  // rxvt
    if (final == '$') mods |= kShift;
    int key = -1;
    // The numbers skip 16 and 22, so the function keys come in three runs: 20 is F1 + 5 + 3, which
    // is F9. A number without a key here gives nothing.
    switch (n[0]) {
        case 1:
        case 7:
            key = Home;
            break;
        case 2:
            key = Ins;
            break;
        case 3:
            key = Del;
            break;
        case 4:
        case 8:
            key = End;
            break;
        case 5:
            key = PgUp;
            break;
        case 6:
            key = PgDn;
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            key = F1 + (n[0] - 11);
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            key = F1 + 5 + (n[0] - 17);
            break;
        case 23:
        case 24:
            key = F1 + 10 + (n[0] - 23);
            break;
        default:
            return;
    }
    out.push_back(Scan(ScanOf(key, mods)));
}

void KeyParser::FinishSs3(char final, std::vector<TermInput>& out) {
    // The modifier is the first number here, not the second as in a CSI: ESC O 5 C is Ctrl+Right.
    const int mods = params_.empty() ? 0 : Mods(Numbers(params_)[0]);
    params_.clear();
    switch (final) {
        case 'A':
            out.push_back(Scan(ScanOf(Up, mods)));
            return;
        case 'B':
            out.push_back(Scan(ScanOf(Down, mods)));
            return;
        case 'C':
            out.push_back(Scan(ScanOf(Right, mods)));
            return;
        case 'D':
            out.push_back(Scan(ScanOf(Left, mods)));
            return;
        case 'H':
            out.push_back(Scan(ScanOf(Home, mods)));
            return;
        case 'F':
            out.push_back(Scan(ScanOf(End, mods)));
            return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            out.push_back(Scan(ScanOf(F1 + (final - 'P'), mods)));
            return;
        // rxvt's Ctrl+arrows.
        case 'a':
            out.push_back(Scan(ScanOf(Up, kCtrl)));
            return;
        case 'b':
            out.push_back(Scan(ScanOf(Down, kCtrl)));
            return;
        case 'c':
            out.push_back(Scan(ScanOf(Right, kCtrl)));
            return;
        case 'd':
            out.push_back(Scan(ScanOf(Left, kCtrl)));
            return;
        // The keypad in application mode.
        case 'M':
            out.push_back(Key(13, 28));
            return;
        default:
            break;
    }
    // The keypad's digits, in order: 'p' is 0, 'q' is 1, up to 'y' for 9.
    if (final >= 'p' && final <= 'y') {
        out.push_back(Key(static_cast<std::uint8_t>('0' + (final - 'p'))));
        return;
    }
    // Pairs of a final byte and the character it types; the step of 2 keeps the search on the
    // final bytes.
    static constexpr std::string_view kPad = "j*k+m-n.o/";
    for (std::size_t i = 0; i < kPad.size(); i += 2) {
        if (kPad[i] == final) out.push_back(Key(static_cast<std::uint8_t>(kPad[i + 1])));
    }
}

}  // namespace kx
