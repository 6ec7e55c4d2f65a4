// What a caller's terminal sends, made ready for the key parser: one Enter
// for whatever line end the terminal sends (CR, CR LF, CR NUL or LF), and the
// bytes of a code page 437 terminal, which are no UTF-8, carried as the
// UTF-8 of the characters they show. Pure: time comes in as timestamps.
// Internal to platform/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// How long the first byte of what may be a UTF-8 character waits for the
// rest before it counts as a code page 437 character of its own.
inline constexpr std::uint64_t kUtf8WaitNs = 100'000'000;

class CallerBytes {
   public:
    // Appends to `out` what the bytes `in`, arrived at `nowNs`, complete.
    void Feed(std::string_view in, std::uint64_t nowNs, std::string& out);
    // Gives a byte left waiting as code page 437 once its time is up.
    void Expire(std::uint64_t nowNs, std::string& out);
    [[nodiscard]] std::optional<std::uint64_t> Deadline() const;

   private:
    void Byte(unsigned char b, std::string& out);
    void FlushAsCp437(std::string& out);

    bool afterCr_ = false;
    std::string pending_;  // a UTF-8 character under way
    std::size_t need_ = 0;  // its length in bytes
    std::uint64_t pendingAt_ = 0;
    std::uint64_t now_ = 0;
};

}  // namespace kx
