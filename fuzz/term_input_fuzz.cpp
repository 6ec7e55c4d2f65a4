// Terminal input bytes through the escape-sequence parser. The input is
// pieces, each a length byte, a time step byte and that many bytes; the
// same bytes must parse the same whether they come in those pieces or in
// one piece each time step, as a terminal may split its writes anywhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/term/key_parser.h"

namespace {

struct Piece {
    std::uint64_t at;
    std::string bytes;
};

bool Same(const std::vector<kx::TermInput>& a, const std::vector<kx::TermInput>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].key.ch != b[i].key.ch || a[i].key.scan != b[i].key.scan)
            return false;
    }
    return true;
}

std::vector<kx::TermInput> Parse(const std::vector<Piece>& pieces) {
    kx::KeyParser parser;
    std::vector<kx::TermInput> out;
    std::uint64_t last = 0;
    for (const Piece& p : pieces) {
        // The front end expires a pending ESC at its deadline before more bytes come.
        if (const auto d = parser.Deadline(); d && *d <= p.at) parser.Expire(*d, out);
        parser.Feed(p.bytes, p.at, out);
        last = p.at;
    }
    parser.Expire(last + 3'600'000'000'000ULL, out);
    if (parser.Deadline()) kxfuzz::Fail("something pending after every deadline");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Piece> pieces;
    std::uint64_t now = 0;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t len = data[at] % 64;
        // Steps of 0 to 63 ms, so both sides of the lone-Esc time are met.
        now += static_cast<std::uint64_t>(data[at + 1] % 64) * 1'000'000ULL;
        at += 2;
        const std::size_t n = std::min(len, size - at);
        pieces.push_back({now, std::string(reinterpret_cast<const char*>(data + at), n)});
        at += n;
    }
    const std::vector<kx::TermInput> split = Parse(pieces);

    // The same bytes, one piece for each moment.
    std::vector<Piece> joined;
    for (const Piece& p : pieces) {
        if (!joined.empty() && joined.back().at == p.at)
            joined.back().bytes += p.bytes;
        else
            joined.push_back(p);
    }
    if (!Same(split, Parse(joined))) kxfuzz::Fail("the split changed what was parsed");

    for (const kx::TermInput& in : split)
        if (in.kind == kx::TermInput::Kind::Key && in.key.ch == 0 && in.key.scan == 0)
            kxfuzz::Fail("an empty keystroke");
    return 0;
}
