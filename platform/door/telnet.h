// The telnet protocol on a socket that a board hands over: its commands
// taken out of what the caller sends, byte 255 doubled in what is sent.
// The board has settled the options before the door starts, so nothing is
// negotiated here. Pure. Internal to platform/.
#pragma once

#include <string>
#include <string_view>

namespace kx {

class TelnetFilter {
   public:
    // Appends the data bytes of `in` to `data`. Gives true when an Interrupt
    // Process, Break or Abort command came: the caller's break key.
    bool Feed(std::string_view in, std::string& data);

   private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    State state_ = State::Data;
};

// `out` with every byte 255 doubled, as telnet data must be.
std::string TelnetEscape(std::string_view out);

}  // namespace kx
