// The names a door files under, on any host.
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/door/filing.h"
#include "platform/host.h"

namespace kx {

// `dir`/`stem``ext` for the first try, `dir`/`stem`-N`ext` for the Nth.
std::string NumberedName(const std::string& dir, const std::string& stem, int n, const std::string& ext) {
    std::string path = dir;
    path += '/';
    path += stem;
    if (n > 1) {
        path += '-';
        path += std::to_string(n);
    }
    path += ext;
    return path;
}

// Nothing checks beforehand whether a name is free: take must claim it in one step, so that two
// doors trying the same name cannot both get it. On success err keeps whatever it held before.
std::string TakeFreeName(const std::string& dir, const std::string& stem, const std::string& ext,
                         const std::function<int(const std::string& path)>& take, int& err) {
    for (int n = 1; n <= kMaxNumbered; ++n) {
        std::string path = NumberedName(dir, stem, n, ext);
        const int got = take(path);
        if (got == 0) return path;
        // Only a taken name is worth another number; any other error ends the search at once, and
        // FileOpenFile then turns to copying.
        if (got != EEXIST) {
            err = got;
            return "";
        }
    }
    err = EEXIST;
    return "";
}

std::string SafeName(std::string_view name) {
    std::string s;
    for (const char ch : name) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == '-' || ch == '_';
        // A kept '_' also absorbs what follows it: "a_!b" gives "a_b", but "a!_b" gives "a__b".
        if (keep) {
            s += ch;
        } else if (s.empty() || s.back() != '_') {
            s += '_';
        }
        if (s.size() == 32) break;
    }
    // A name with nothing to keep, such as "***", has shrunk to a single "_" by here.
    if (s.empty() || s == "_") return "caller";
    return s;
}

std::string CallName(std::time_t when, int node, std::string_view alias) {
    const std::tm tm = host::LocalTime(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // Two calls in one second with the same node and alias get equal names; TakeFreeName's numbers
    // part them.
    return std::string(stamp) + "-node" + std::to_string(node) + "-" + SafeName(alias);
}

}  // namespace kx
