// Bytes as a line delivers them: in reads of any length, cut where a small
// generator seeded from the input says, so that the same input always cuts
// the same way. For targets whose parsers must not care where a read ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kxfuzz {

// FNV-1a over the bytes: a seed that changes with every change of input.
inline std::uint64_t SeedOf(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

// xorshift64*: enough to pick cuts, and the same on every machine.
class Dice {
   public:
    explicit Dice(std::uint64_t seed) : s_(seed | 1) {}
    std::uint64_t Next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545f4914f6cdd1dULL;
    }
    // 0 to n - 1.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

   private:
    std::uint64_t s_;
};

// `bytes` in pieces of 0 to 16 bytes, empty reads included.
inline std::vector<std::string_view> CutAnywhere(std::string_view bytes, Dice& dice) {
    std::vector<std::string_view> pieces;
    while (!bytes.empty()) {
        const std::size_t n = std::min(dice.Below(17), bytes.size());
        pieces.push_back(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return pieces;
}

}  // namespace kxfuzz
