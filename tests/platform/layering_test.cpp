// The program's own code reaches the machine only through the two platform
// headers: no SDL, no POSIX, no C stdio outside platform/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSystemOnly(const std::string& header) {
    static const std::vector<std::string> kPosix = {
        "unistd.h", "fcntl.h", "dirent.h", "signal.h", "csignal", "termios.h",   "pthread.h", "poll.h",
        "dlfcn.h",  "pwd.h",   "grp.h",    "sched.h",  "spawn.h", "syslog.h",    "netdb.h",   "glob.h",
        "cstdio",   "stdio.h", "ftw.h",    "utime.h",  "wait.h",  "semaphore.h",
    };
    // SDL is matched anywhere in the name, so "SDL.h" and "SDL2/SDL.h" are both caught.
    if (header.find("SDL") != std::string::npos) return true;
    // rfind with position 0 is a prefix test: it accepts the folder at the start of the name only.
    if (header.rfind("sys/", 0) == 0 || header.rfind("arpa/", 0) == 0 || header.rfind("netinet/", 0) == 0)
        return true;
    // Whole names are compared, so a header such as "menu/poll.h" does not match "poll.h".
    for (const std::string& p : kPosix)
        if (header == p) return true;
    return false;
}

// What is wrong with one source line of a file under `area` ("menu", ...),
// or "" when nothing.
std::string Fault(const std::string& area, const std::string& line) {
    // The anchor at the line's start allows blanks around the # but keeps commented-out includes
    // from matching. Group 1 is the name inside the quotes or angle brackets.
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::smatch m;
    if (!std::regex_search(line, m, kInclude)) return "";
    const std::string header = m[1];
    // This comes before the area is looked at, so tools are held to it as well.
    if (IsSystemOnly(header)) return "includes " + header;
    // Only these three areas are limited to console.h and graph.h; tools may use other platform
    // headers such as planar.h.
    const bool program = area == "menu" || area == "pictures" || area == "screens";
    if (program && header.rfind("platform/", 0) == 0 && header != "platform/console.h" &&
        header != "platform/graph.h")
        return "includes " + header;
    return "";
}

// The scan of the sources would pass silently if Fault missed a form of include, so the forms are
// proved here on sample lines.
TEST(Layering, TheRuleItself) {
    const struct {
        const char* area;
        const char* line;
        bool bad;
    } cases[] = {
        {"menu", "#include \"platform/console.h\"", false},
        {"screens", "#include \"platform/graph.h\"", false},
        {"menu", "#include \"menu/menu.h\"", false},
        {"menu", "#include <string>", false},
        {"menu", "#include <cstdio>", true},
        {"pictures", "  #  include <stdio.h>", true},
        {"screens", "#include <SDL2/SDL.h>", true},
        {"menu", "#include \"SDL.h\"", true},
        {"menu", "#include <unistd.h>", true},
        {"menu", "#include <sys/stat.h>", true},
        {"tools", "#include <fcntl.h>", true},
        {"screens", "#include <termios.h>", true},
        {"menu", "#include \"platform/machine.h\"", true},
        {"pictures", "#include \"platform/frontend.h\"", true},
        {"tools", "#include \"platform/planar.h\"", false},
        {"menu", "// #include <cstdio> is not used", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!Fault(c.area, c.line).empty(), c.bad) << c.area << ": " << c.line;
}

TEST(Layering, ProgramAndToolsKeepToTheTwoHeaders) {
    const fs::path root = KX_SOURCE_DIR;
    int scanned = 0;
    for (const char* area : {"menu", "pictures", "screens", "tools"}) {
        if (!fs::exists(root / area)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc"))
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            // Counting starts at 1 so that a failure message gives the place as path and line
            // number.
            for (int n = 1; std::getline(in, line); ++n) {
                const std::string fault = Fault(area, line);
                EXPECT_EQ(fault, "") << fs::relative(entry.path(), root).string() << ":" << n;
            }
        }
    }
    // Absent areas are skipped, so a wrong root would turn up no faults at all; this makes an
    // empty scan fail.
    EXPECT_GT(scanned, 0);
}

}  // namespace
