/*
 * Incoming bytes run through a state machine that passes on data and swallows commands. Its state
 * outlives each Feed call, so a command split between two reads is finished by the next one; one
 * filter must therefore see a single connection's bytes in order. TelnetEscape keeps no state.
 */
#include "platform/door/telnet.h"

namespace kx {
namespace {
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
constexpr unsigned char kSe = 240, kBrk = 243, kIp = 244, kAbort = 238;
}  // namespace

bool TelnetFilter::Feed(std::string_view in, std::string& data) {
    bool interrupt = false;
    for (const char ch : in) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::Data:
                if (b == kIac) {
                    state_ = State::Command;
                } else {
                    data += ch;
                }
                break;
            case State::Command:
                // Set first, so that a two-byte command ends here; only an option verb or a
                // subnegotiation moves the state on again.
                state_ = State::Data;
                if (b == kIac) {
                    data += ch;  // a doubled 255 is the byte itself
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    state_ = State::Option;
                } else if (b == kSb) {
                    state_ = State::Sub;
                } else if (b == kIp || b == kBrk || b == kAbort) {
                    // Parsing goes on: data after the break in the same chunk is still appended.
                    interrupt = true;
                }
                // NOP, Go Ahead, Data Mark, Erase Line and the rest: nothing.
                break;
            case State::Option:
                // The option byte is dropped unexamined: 255 253 1 adds nothing to the data.
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == kIac) state_ = State::SubCommand;
                break;
            case State::SubCommand:
                // IAC SE ends it; a doubled 255 inside is part of it.
                state_ = b == kSe ? State::Data : State::Sub;
                break;
        }
    }
    return interrupt;
}

std::string TelnetEscape(std::string_view out) {
    std::string s;
    s.reserve(out.size() + 8);
    for (const char c : out) {
        s += c;
        if (static_cast<unsigned char>(c) == kIac) s += c;
    }
    return s;
}

}  // namespace kx
