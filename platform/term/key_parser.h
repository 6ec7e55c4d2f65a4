// Turns the bytes a terminal sends into the keystrokes the PC's keyboard
// gave: xterm, VT220 and Linux console sequences, Alt+key as ESC then key,
// UTF-8 mapped to code page 437. Pure: time comes in as timestamps, so the
// lone-Esc rule tests without a terminal. Internal to platform/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace kx {

// How long an ESC waits for the rest of a sequence before it counts as the
// Esc key.
inline constexpr std::uint64_t kLoneEscNs = 25'000'000;

struct TermInput {
    enum class Kind { Key, Break, Suspend } kind = Kind::Key;
    Keystroke key{};
};

class KeyParser {
   public:
    // Parses `bytes` that arrived at `nowNs`, appending what they complete.
    void Feed(std::string_view bytes, std::uint64_t nowNs, std::vector<TermInput>& out);
    // Gives a pending ESC as the Esc key once its time is up.
    void Expire(std::uint64_t nowNs, std::vector<TermInput>& out);
    // When Expire has something to do, if ever.
    [[nodiscard]] std::optional<std::uint64_t> Deadline() const;

   private:
    void Byte(std::uint8_t b, std::vector<TermInput>& out);
    void Plain(std::uint8_t b, std::vector<TermInput>& out);
    void FinishCsi(char final, std::vector<TermInput>& out);
    void FinishSs3(char final, std::vector<TermInput>& out);
    void Flush(std::vector<TermInput>& out);

    enum class State { Ground, Esc, Csi, CsiBracket, Ss3, String, StringEsc };
    State state_ = State::Ground;
    std::string params_;       // a CSI's parameter and intermediate bytes
    std::uint64_t escAt_ = 0;  // when the ESC under way came
    std::uint64_t now_ = 0;
    std::uint8_t intro_ = 0;  // what opened a string
    // A UTF-8 character under way.
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
};

}  // namespace kx
