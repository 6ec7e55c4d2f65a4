// The sysop's log: one whole line per event, however many doors write to
// it at once, and nothing from a drop file that could break a line.
#include "platform/door/door_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

TEST(DoorLog, ValuesAreQuotedOntoOneLine) {
    EXPECT_EQ(kx::Quoted("Zero Cool"), "\"Zero Cool\"");
    EXPECT_EQ(kx::Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(kx::Quoted("\x82t\x82\r\n\x1b[2J"), "\"\\x82t\\x82\\x0d\\x0a\\x1b[2J\"");
}

TEST(DoorLog, ManyDoorsAtOnceEachWriteWholeLines) {
    const fs::path dir = kxtest::MakeTempDir("/tmp/kxlog-XXXXXX");
    ASSERT_FALSE(dir.empty());
    constexpr int kDoors = 16, kLines = 200;
    // A long line: a write of it that went in pieces would show.
    const std::string filler(300, 'x');
    std::vector<pid_t> doors;
    for (int d = 0; d < kDoors; ++d) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!kx::OpenDoorLog(dir)) ::_exit(1);
            kx::SetLogNode(d);
            for (int i = 0; i < kLines; ++i) kx::LogLine("line " + std::to_string(i) + " " + filler);
            ::_exit(0);
        }
        doors.push_back(pid);
    }
    for (const pid_t pid : doors) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = kxtest::Lines(kxtest::Slurp(dir / kx::kDoorLogName));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kDoors * kLines));
    const std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [-+]\d{4} kxapp\[\d+\] node (\d+): line (\d+) x{300}$)");
    std::set<std::pair<int, int>> seen;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        seen.emplace(std::stoi(m[1]), std::stoi(m[2]));
    }
    EXPECT_EQ(seen.size(), lines.size());
    fs::remove_all(dir);
}

}  // namespace
