// The telnet layer of a caller's socket, two ways over the same input:
// - as bytes off the line, which must give the same data and the same break
//   however the reads cut them;
// - as a script of what a telnet client sends: data runs (byte 255 doubled
//   by TelnetEscape, as the door sends its own) with commands between. The
//   filter must give back exactly the data, with no byte of a command in
//   it, report a break exactly when an Interrupt Process, Break or Abort
//   was among the commands, and take plain data again afterwards.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/pieces.h"
#include "platform/door/telnet.h"

namespace {

constexpr char kIac = '\xff';

struct Script {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    [[nodiscard]] bool More() const { return at < n; }
    std::uint8_t Next() { return at < n ? p[at++] : 0; }
};

// Two-byte commands: which of them are the caller's break.
struct Command {
    std::uint8_t code;
    bool interrupt;
};
constexpr Command kCommands[] = {
    {236, false},  // EOF
    {237, false},  // SUSP
    {238, true},   // ABORT
    {239, false},  // EOR
    {240, false},  // SE with no subnegotiation to end
    {241, false},  // NOP
    {242, false},  // Data Mark
    {243, true},   // Break
    {244, true},   // Interrupt Process
    {245, false},  // Abort Output
    {246, false},  // Are You There
    {247, false},  // Erase Character
    {248, false},  // Erase Line
    {249, false},  // Go Ahead
};

struct Fed {
    std::string data;
    bool interrupt = false;
};

Fed FeedAll(kx::TelnetFilter& filter, const std::vector<std::string_view>& pieces) {
    Fed fed;
    for (const std::string_view p : pieces) fed.interrupt = filter.Feed(p, fed.data) || fed.interrupt;
    return fed;
}

// Every 255 in what is sent must be the first of a pair: a lone one would
// start a command at the other end.
void CheckEscaped(std::string_view data, std::string_view sent) {
    std::size_t i = 0, bytes = 0;
    while (i < sent.size()) {
        if (sent[i] == kIac) {
            if (i + 1 >= sent.size() || sent[i + 1] != kIac) kxfuzz::Fail("a lone 255 went out on the line");
            ++i;
        }
        if (bytes >= data.size() || sent[i] != data[bytes]) kxfuzz::Fail("what went out is not the data");
        ++i;
        ++bytes;
    }
    if (bytes != data.size()) kxfuzz::Fail("data went missing on the way out");
}

void RawBytes(std::string_view raw) {
    kx::TelnetFilter whole;
    const Fed one = FeedAll(whole, {raw});
    if (one.data.size() > raw.size()) kxfuzz::Fail("the filter made up data");
    kxfuzz::Dice dice(kxfuzz::SeedOf(raw));
    kx::TelnetFilter cut;
    const Fed pieces = FeedAll(cut, kxfuzz::CutAnywhere(raw, dice));
    if (pieces.data != one.data) kxfuzz::Fail("the cut between reads changed the data");
    if (pieces.interrupt != one.interrupt) kxfuzz::Fail("the cut between reads changed the break");
}

void ClientScript(Script s) {
    std::string wire, data;
    bool interrupt = false;
    while (s.More()) {
        const std::uint8_t op = s.Next();
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {  // data, any bytes
                std::string run;
                for (std::size_t len = s.Next() % 16; len > 0; --len) run += static_cast<char>(s.Next());
                const std::string sent = kx::TelnetEscape(run);
                CheckEscaped(run, sent);
                wire += sent;
                data += run;
                break;
            }
            case 3: {  // a data byte 255 alone
                wire += kx::TelnetEscape(std::string(1, kIac));
                data += kIac;
                break;
            }
            case 4: {  // WILL, WONT, DO or DONT an option, any option
                wire += kIac;
                wire += static_cast<char>(251 + s.Next() % 4);
                wire += static_cast<char>(s.Next());
                break;
            }
            case 5: {  // a subnegotiation, its option and parameters escaped
                std::string body(1, static_cast<char>(s.Next()));
                for (std::size_t len = s.Next() % 12; len > 0; --len) body += static_cast<char>(s.Next());
                wire += "\xff\xfa";
                wire += kx::TelnetEscape(body);
                wire += "\xff\xf0";
                break;
            }
            default: {
                const Command& c = kCommands[s.Next() % std::size(kCommands)];
                wire += kIac;
                wire += static_cast<char>(c.code);
                interrupt = interrupt || c.interrupt;
                break;
            }
        }
    }
    kxfuzz::Dice dice(kxfuzz::SeedOf(wire) ^ 0x5eed);
    kx::TelnetFilter filter;
    const Fed fed = FeedAll(filter, kxfuzz::CutAnywhere(wire, dice));
    if (fed.data != data) kxfuzz::Fail("the data did not come through as sent");
    if (fed.interrupt != interrupt) kxfuzz::Fail(interrupt ? "a break went unnoticed" : "a break out of nothing");
    // Every command was whole: the next byte is data again.
    std::string after;
    if (filter.Feed("z", after) || after != "z") kxfuzz::Fail("the filter is stuck in a command");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RawBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    ClientScript(Script{data, size});
    return 0;
}
