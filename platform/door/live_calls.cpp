#include "platform/door/live_calls.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/door/filing.h"

namespace kx {
namespace {

// The call's own folder, held while it runs.
host::File& HeldCall() {
    static host::File held = host::kNoFile;
    return held;
}

std::string Join(const std::string& dir, const std::string& name) {
    std::string path = dir;
    path += '/';
    path += name;
    return path;
}

// Out of live/ with it: removed when empty, else to unfinished/.
std::string PutAway(const std::string& applications, const std::string& folder, const std::string& name, int& err) {
    std::error_code ec;
    if (std::filesystem::is_empty(host::FsPath(folder), ec) && std::filesystem::remove(host::FsPath(folder), ec))
        return "";
    return MoveFolderNew(folder, Join(applications, kUnfinishedFolder), name, err);
}

// Moves every folder in `live` that no door holds to unfinished/.
void AdoptDeadCalls(const std::string& applications, const std::string& live, std::vector<std::string>& adopted) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(host::FsPath(live), ec)) {
        std::error_code isDir;
        if (e.is_directory(isDir)) names.push_back(host::FsName(e.path().filename()));
    }
    for (const std::string& name : names) {
        const std::string folder = Join(live, name);
        // A hold to be had means its door has gone; one that is held, or a
        // folder that cannot be held at all, is left as it is.
        const host::File held = HoldFolder(folder, false);
        if (held == host::kNoFile) continue;
        ReleaseFolder(held);
        int err = 0;
        const std::string now = PutAway(applications, folder, name, err);
        if (!now.empty()) adopted.push_back(now);
    }
}

}  // namespace

LiveFolder OpenLiveFolder(const std::string& applications, const std::string& stem) {
    LiveFolder made;
    const std::string live = Join(applications, kLiveFolder);
    for (const std::string& sub : {live, Join(applications, kUnfinishedFolder)}) {
        std::error_code ec;
        std::filesystem::create_directory(host::FsPath(sub), ec);
        if (ec) {
            made.err = ec.value();
            return made;
        }
    }
    // live/ itself held while its dead are looked for and this call's
    // folder is made and held: a door that starts meanwhile never takes a
    // folder that is not held yet for a dead one.
    const host::File all = HoldFolder(live, true);
    AdoptDeadCalls(applications, live, made.adopted);
    made.path = MakeNewFolder(live, stem, made.err);
    // Where the file system cannot hold a folder the call runs all the
    // same; its folder then looks alive to every door, and stays.
    if (!made.path.empty()) HeldCall() = HoldFolder(made.path, false);
    if (all != host::kNoFile) ReleaseFolder(all);
    return made;
}

std::string CloseLiveFolder(const std::string& applications, const std::string& folder, int& err) {
    const std::string name = host::FsName(host::FsPath(folder).filename());
    err = 0;
    // Under live/'s hold, so that no door starting meanwhile takes the
    // folder for a dead one between its release and its move.
    const host::File all = HoldFolder(Join(applications, kLiveFolder), true);
    if (HeldCall() != host::kNoFile) {
        ReleaseFolder(HeldCall());
        HeldCall() = host::kNoFile;
    }
    // Out of it first: a current directory cannot be moved on every host.
    std::error_code left;
    std::filesystem::current_path(host::FsPath(applications), left);
    std::string now = PutAway(applications, folder, name, err);
    if (err != 0) now = folder;
    if (all != host::kNoFile) ReleaseFolder(all);
    return now;
}

}  // namespace kx
