#include "platform/door/live_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/door/filing.h"

namespace kx {
namespace {

// The folder's lock, held through a descriptor that stays open (and the
// lock with it) until the process ends; -1 when it could not be had.
int HoldFolder(const std::string& folder, int how) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, how) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The call's own folder, locked while it runs.
int& HeldCall() {
    static int fd = -1;
    return fd;
}

// Out of live/ with it: removed when empty, else to unfinished/.
std::string PutAway(const std::string& applications, const std::string& folder, const std::string& name, int& err) {
    if (::rmdir(folder.c_str()) == 0) return "";
    return MoveFolderNew(folder, applications + "/" + kUnfinishedFolder, name, err);
}

// Moves every folder in `live` that no door holds to unfinished/.
void AdoptDeadCalls(const std::string& applications, const std::string& live, std::vector<std::string>& adopted) {
    DIR* dir = ::opendir(live.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string folder = live;
        folder += '/';
        folder += name;
        // A lock to be had means its door has gone; one that is held, or a
        // folder that cannot be locked at all, is left as it is.
        const int fd = HoldFolder(folder, LOCK_EX | LOCK_NB);
        if (fd < 0) continue;
        int err = 0;
        const std::string now = PutAway(applications, folder, name, err);
        ::close(fd);
        if (!now.empty()) adopted.push_back(now);
    }
}

}  // namespace

LiveFolder OpenLiveFolder(const std::string& applications, const std::string& stem) {
    LiveFolder made;
    const std::string live = applications + "/" + kLiveFolder;
    for (const std::string& sub : {live, applications + "/" + kUnfinishedFolder}) {
        if (::mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST) {
            made.err = errno;
            return made;
        }
    }
    // live/ itself locked while its dead are looked for and this call's
    // folder is made and locked: a door that starts meanwhile never takes
    // a folder that is not locked yet for a dead one.
    const int all = HoldFolder(live, LOCK_EX);
    AdoptDeadCalls(applications, live, made.adopted);
    made.path = MakeNewFolder(live, stem, made.err);
    // Where the file system has no locks the call runs all the same; its
    // folder then looks alive to every door, and stays.
    if (!made.path.empty()) HeldCall() = HoldFolder(made.path, LOCK_EX | LOCK_NB);
    if (all >= 0) ::close(all);
    return made;
}

std::string CloseLiveFolder(const std::string& applications, const std::string& folder, int& err) {
    const std::string name = folder.substr(folder.rfind('/') + 1);
    err = 0;
    std::string now = PutAway(applications, folder, name, err);
    if (err != 0) now = folder;
    if (HeldCall() >= 0) {
        ::close(HeldCall());
        HeldCall() = -1;
    }
    return now;
}

}  // namespace kx
