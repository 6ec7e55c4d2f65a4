// kxapp as a bulletin board's door: the command line that makes it one,
// the call it serves, and the front end on the caller's line. Internal to
// platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/door/drop_file.h"
#include "platform/frontend.h"

namespace kx {

inline constexpr double kDefaultIdleMinutes = 10;

struct DoorCall {
    DropInfo caller;
    int inFd = 0, outFd = 1;  // the caller's line
    bool telnet = false;      // a raw telnet socket, not a terminal the board keeps
    std::string applications;  // absolute: where finished applications are filed
    std::string workDir;       // absolute: this call's own folder in DIR/live/, the current directory
    double idleSeconds = kDefaultIdleMinutes * 60;
    std::uint64_t startNs = 0;  // monotonic, when the door started
};

// The door's options, as the command line gives them: --door DROPFILE (or
// the folder that holds it), --applications DIR and --idle MINUTES.
void TakeDoorFile(const char* path);
void TakeApplicationsFolder(const char* dir);
void TakeIdleMinutes(const char* minutes);

// With --door given, checks the options and reads the drop file, then
// makes DIR (and its log) and this call's folder, which becomes the
// current directory. Anything that cannot be used ends the process with
// exit code 1 before anything reaches the caller: one line on standard
// error for the caller, and the reason with its paths in DIR/door.log
// where DIR exists, else the system log. Without --door, does nothing.
void PrepareDoor();

// The call being served, or nullptr when kxapp is no door.
const DoorCall* Door();

// The front end on the caller's line.
std::unique_ptr<Frontend> OpenDoorFrontend(const DoorCall& call);

}  // namespace kx
