// What the process's entry asks of the platform, on a web page: a page has
// no command line, and its pictures come with the site, so there is no
// installed set to read them from.
#include <string>

#include "platform/command_line.h"
#include "platform/file_places.h"

namespace kx {

void TakeCommandLine(int /*argc*/, char** /*argv*/) {}

std::string InstalledFolder() {
    return {};
}

}  // namespace kx
