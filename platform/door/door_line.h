// The caller's line as the host holds it: what the door's front end reads
// and sends, and what the board tells it (a hang-up, a request to stop).
// One line a process. door_line_posix.cpp and door_line_windows.cpp;
// everything else of the door is the same on both. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/door/door.h"
#include "platform/term/tty.h"

namespace kx::door {

// What the process holds under the number a drop file names for the line.
enum class HandleKind { Socket, Other, None };
HandleKind KindOfHandle(int handle);

// Takes the call's line: a terminal the board keeps made raw, output that
// never blocks the program for good, the board's hang-up and stop
// requests noted as the break.
void OpenLine(const DoorCall& call);
// Sleeps until the line has input (with `listen`; else a stop request or
// the time alone ends the sleep) or `ns` have passed, and appends it.
tty::Took TakeFromLine(std::uint64_t ns, std::string& bytes, bool listen);
// Sends all of `bytes`; false when the line is dead: it failed, or took
// nothing for a minute.
bool SendToLine(std::string_view bytes);
// Whether the board has said that the caller hung up.
bool BoardHungUp();
// The line as it was found; safe to call again.
void GiveLineBack();

}  // namespace kx::door
