// The door's command line on Windows, until the door's line is there.
#include <cstdlib>
#include <string>

#include "platform/door/door.h"
#include "platform/host.h"

namespace kx {

void TakeDoorFile(const char* /*path*/) {
    const std::string line = "kxapp: --door is not available in this Windows build\n";
    host::WriteStandard(2, line.data(), line.size());
    std::_Exit(1);
}
void TakeApplicationsFolder(const char* /*dir*/) {}
void TakeIdleMinutes(const char* /*minutes*/) {}
void PrepareDoor() {}
const DoorCall* Door() {
    return nullptr;
}
std::unique_ptr<Frontend> OpenDoorFrontend(const DoorCall& /*call*/) {
    return nullptr;
}

}  // namespace kx
