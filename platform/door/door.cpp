#include "platform/door/door.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/door/door_line.h"
#include "platform/door/door_log.h"
#include "platform/door/filing.h"
#include "platform/door/live_calls.h"
#include "platform/file_places.h"
#include "platform/host.h"

namespace kx {
namespace {

std::optional<DoorCall>& Call() {
    static std::optional<DoorCall> call;
    return call;
}

// Ends the process before anything reaches the caller. The caller's
// screen gets `why` alone (on a board's standard-I/O line standard error
// is the caller's), the sysop's log `why` and `where`: the paths on the
// server.
[[noreturn]] void Refuse(const std::string& why, const std::string& where = "") {
    LogStartError(where.empty() ? why : why + " (" + where + ")");
    const std::string line = "kxapp: the door cannot start: " + why + "\n";
    host::WriteStandard(2, line.data(), line.size());
    std::_Exit(1);
}

double IdleMinutes(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // No idle time at all would leave a door that missed its hang-up
    // running for ever.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6)
        Refuse("--idle needs a number of minutes above 0, not " + Quoted(text));
    return v;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(host::FsPath(path), ec);
    return ec ? path : host::FsName(p.lexically_normal());
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The drop file in a folder the board names (Mystic's %P, ENiGMA's
// {dropFileDir}): its DOOR32.SYS, else its DOOR.SYS, in any case; the first
// in byte order where two differ only in case. "" when it has neither.
std::string DropFileIn(const std::string& folder) {
    std::error_code ec;
    for (const char* want : {"DOOR32.SYS", "DOOR.SYS"}) {
        std::string found;
        for (const auto& e : std::filesystem::directory_iterator(host::FsPath(folder), ec)) {
            const std::string name = host::FsName(e.path().filename());
            if (Upper(name) == want && (found.empty() || name < found)) found = name;
        }
        if (!found.empty()) {
            std::string path = folder;
            path += '/';
            path += found;
            return path;
        }
    }
    return "";
}

// A drop file is some lines of text; a device or a stray file named by
// mistake is not read for ever.
constexpr std::size_t kMaxDropFile = std::size_t{64} * 1024;

// The drop file's bytes; `path` becomes the file read, when it named a folder.
std::string ReadDropFile(std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(host::FsPath(path), ec)) {
        const std::string file = DropFileIn(path);
        if (file.empty()) Refuse("the drop file's folder holds no DOOR32.SYS or DOOR.SYS", path);
        path = file;
    }
    errno = 0;
    std::ifstream in(host::FsPath(path), std::ios::binary);
    if (!in) Refuse(std::string("the drop file cannot be read: ") + std::strerror(errno != 0 ? errno : EIO), path);
    // One byte past the cap tells a file that is too large.
    std::string bytes(kMaxDropFile + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) Refuse(std::string("the drop file cannot be read: ") + std::strerror(errno != 0 ? errno : EIO), path);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxDropFile)
        Refuse("the drop file is larger than " + std::to_string(kMaxDropFile / 1024) + " KB", path);
    return bytes;
}

void Prepare(DoorCall& call, std::string dropPath, const std::string& applications,
             const std::optional<std::string>& idle) {
    // What goes wrong is logged in the applications folder, for the sysop,
    // where there is one already: a door refused is no reason to make it.
    if (applications.empty()) Refuse("--applications needs a folder");
    call.applications = Absolute(applications);
    OpenDoorLog(call.applications);

    if (idle) call.idleSeconds = IdleMinutes(*idle) * 60;

    dropPath = Absolute(dropPath);
    const std::string bytes = ReadDropFile(dropPath);
    std::string error;
    const auto info = ParseDropFile(bytes, error);
    if (!info) Refuse("the drop file is no DOOR32.SYS or DOOR.SYS a door can use: " + error, dropPath);
    call.caller = *info;
    SetLogNode(info->node);

    if (info->socket >= 0) {
        const door::HandleKind kind = door::KindOfHandle(info->socket);
        if (kind == door::HandleKind::None)
            Refuse("the drop file hands over socket " + std::to_string(info->socket) +
                       ", which this process was not given",
                   dropPath);
        // Some boards name standard input or output here, a terminal they
        // keep: that is the usual line. A socket is the caller's own.
        if (kind == door::HandleKind::Socket) {
            call.inFd = call.outFd = info->socket;
            call.telnet = true;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(host::FsPath(call.applications), ec);
    if (ec) Refuse("the applications folder cannot be made: " + ec.message(), call.applications);
    OpenDoorLog(call.applications);
    ClearDeadFiling(call.applications);

    // Each call works in a folder of its own, so that callers on two nodes
    // never share a file, and out of reach of a tidy-up of unfinished/.
    const LiveFolder live =
        OpenLiveFolder(call.applications, CallName(std::time(nullptr), info->node, info->alias));
    for (const std::string& folder : live.adopted)
        LogLine("a door that died left its call's folder: moved to " + Quoted(folder));
    if (live.path.empty())
        Refuse(std::string("no folder for the call can be made: ") + std::strerror(live.err),
               call.applications + "/" + kLiveFolder);
    call.workDir = live.path;
    std::error_code cwdError;
    const std::string home = host::FsName(std::filesystem::current_path(cwdError));
    std::error_code entered;
    std::filesystem::current_path(host::FsPath(call.workDir), entered);
    if (entered) Refuse("the call's folder cannot be entered: " + entered.message(), call.workDir);
    // The pictures stay where the door was started.
    if (!cwdError) AddReadFolder(home);
}

struct Options {
    std::optional<std::string> drop;
    std::string applications = "applications";
    std::optional<std::string> idleMinutes;  // as given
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
    // Checked with the rest, once the log's folder is known.
    Asked().idleMinutes = minutes;
}

void PrepareDoor() {
    const Options& asked = Asked();
    if (!asked.drop) return;
    DoorCall call;
    call.startNs = host::MonoNs();  // on the front end's clock, which counts the time left
    Prepare(call, *asked.drop, asked.applications, asked.idleMinutes);
    Call() = std::move(call);
}

const DoorCall* Door() {
    return Call() ? &*Call() : nullptr;
}

}  // namespace kx
