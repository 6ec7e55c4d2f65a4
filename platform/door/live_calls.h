// The folders of calls under way. Each call works in DIR/live/NAME, which
// its door holds locked (flock on POSIX) for as long as it runs; at its end the
// folder goes, or moves to DIR/unfinished/ when something in it was left
// unfiled. So a tidy-up of DIR/unfinished/ never touches a live call, and a
// folder in DIR/live/ whose lock is free belongs to a door that died: the
// next door to start moves it to DIR/unfinished/. Internal to platform/.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace kx {

inline constexpr const char* kLiveFolder = "live";
inline constexpr const char* kUnfinishedFolder = "unfinished";

struct LiveFolder {
    std::string path;                  // absolute; "" when none could be made
    int err = 0;                       // the errno, when none could be made
    std::vector<std::string> adopted;  // the dead doors' folders moved, as they are now named
};

// Makes `applications`/live/`stem` (or `stem`-2, ...) and locks it, after
// moving the dead doors' folders out of live/. `applications` exists.
LiveFolder OpenLiveFolder(const std::string& applications, const std::string& stem);

// The host's part: holds `folder` for this process, so that another's hold
// fails (flock on the folder on POSIX; on Windows a lock file beside it,
// NAME.lock, open unshared); with `wait`, until it can be had.
// host::kNoFile when it cannot be held (held already, without `wait`, or
// no such folder).
host::File HoldFolder(const std::string& folder, bool wait);
void ReleaseFolder(host::File held);

// Ends the call's hold on its folder: removed when empty, else moved to
// `applications`/unfinished/. Gives where it now is ("" when removed), or
// the path it keeps with `err` set when it could not be moved.
std::string CloseLiveFolder(const std::string& applications, const std::string& folder, int& err);

}  // namespace kx
