#include "platform/door/door.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/door/door_line.h"
#include "platform/door/filing.h"
#include "platform/file_places.h"
#include "platform/host.h"

namespace kx {
namespace {

std::optional<DoorCall>& Call() {
    static std::optional<DoorCall> call;
    return call;
}

[[noreturn]] void Refuse(const std::string& why) {
    const std::string line = "kxapp: " + why + "\n";
    host::WriteStandard(2, line.data(), line.size());
    std::_Exit(1);
}

double IdleMinutes(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // No idle time at all would leave a door that missed its hang-up
    // running for ever.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6)
        Refuse("--idle needs a number of minutes above 0, not \"" + text + "\"");
    return v;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

void Prepare(DoorCall& call, const std::string& dropPath, const std::string& applications) {
    std::ifstream in(dropPath, std::ios::binary);
    if (!in) Refuse("cannot read the drop file " + dropPath + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Refuse("cannot read the drop file " + dropPath + ": " + std::strerror(errno));
    std::string error;
    const auto info = ParseDropFile(bytes, error);
    if (!info) Refuse("the drop file " + dropPath + " is no DOOR32.SYS or DOOR.SYS a door can use: " + error);
    call.caller = *info;

    if (info->socket >= 0) {
        const door::HandleKind kind = door::KindOfHandle(info->socket);
        if (kind == door::HandleKind::None)
            Refuse("the drop file " + dropPath + " hands over socket " + std::to_string(info->socket) +
                   ", which this process was not given");
        // Some boards name standard input or output here, a terminal they
        // keep: that is the usual line. A socket is the caller's own.
        if (kind == door::HandleKind::Socket) {
            call.inFd = call.outFd = info->socket;
            call.telnet = true;
        }
    }

    // Finished applications are filed here; each call works in a folder
    // of its own below it, so that callers on two nodes never share a file.
    if (applications.empty()) Refuse("--applications needs a folder");
    call.applications = Absolute(applications);
    std::error_code ec;
    std::filesystem::create_directories(call.applications + "/unfinished", ec);
    if (ec) Refuse("cannot make the applications folder " + call.applications + ": " + ec.message());
    int err = 0;
    call.workDir = MakeNewFolder(call.applications + "/unfinished",
                                 CallName(std::time(nullptr), info->node, info->alias), err);
    if (call.workDir.empty())
        Refuse("cannot make a folder in " + call.applications + "/unfinished: " + std::strerror(err));
    std::error_code cwdError;
    const std::string home = std::filesystem::current_path(cwdError).string();
    std::error_code entered;
    std::filesystem::current_path(call.workDir, entered);
    if (entered) Refuse("cannot enter " + call.workDir + ": " + entered.message());
    // The pictures stay where the door was started.
    if (!cwdError) AddReadFolder(home);
}

struct Options {
    std::optional<std::string> drop;
    std::string applications = "applications";
    double idleMinutes = kDefaultIdleMinutes;
};
Options& Asked() {
    static Options options;
    return options;
}

}  // namespace

void TakeDoorFile(const char* path) {
    Asked().drop = path;
}
void TakeApplicationsFolder(const char* dir) {
    Asked().applications = dir;
}
void TakeIdleMinutes(const char* minutes) {
    Asked().idleMinutes = IdleMinutes(minutes);
}

void PrepareDoor() {
    const Options& asked = Asked();
    if (!asked.drop) return;
    DoorCall call;
    call.startNs = host::MonoNs();  // on the front end's clock, which counts the time left
    call.idleSeconds = asked.idleMinutes * 60;
    Prepare(call, *asked.drop, asked.applications);
    Call() = std::move(call);
}

const DoorCall* Door() {
    return Call() ? &*Call() : nullptr;
}

}  // namespace kx
