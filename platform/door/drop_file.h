// The drop file a bulletin board writes for a door: who the caller is and
// where their line is. DOOR32.SYS and DOOR.SYS are told apart by their
// content. Pure. Internal to platform/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx {

struct DropInfo {
    enum class Format { Door32, DoorSys } format = Format::Door32;
    // DOOR32.SYS: 0 local, 1 serial, 2 telnet; DOOR.SYS is always 0 here.
    int commType = 0;
    // The inherited socket of a telnet line, or -1: the line is standard
    // input and output.
    int socket = -1;
    std::string alias;     // code page 437, as the board wrote it
    std::string realName;  // code page 437
    int node = 0;
    // Time left on the board for this call, in seconds.
    long secondsLeft = 0;
};

// Reads a drop file's bytes. On failure gives nothing and `error` says, in
// a few words, what is wrong.
std::optional<DropInfo> ParseDropFile(std::string_view bytes, std::string& error);

}  // namespace kx
