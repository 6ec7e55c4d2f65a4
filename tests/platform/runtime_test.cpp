// The end of the program: the report's exact bytes and the exit codes from a
// real process, and the memory blocks' accounting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/harness.h"
#include "tests/support/shell.h"

using kx::M;
using kxtest::RunScripted;

namespace {

// How a probe process ended. The code starts at -1; RunProbe replaces it with the exit code, or
// with 1000 plus the signal number if a signal killed the process.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Reads until end of file, which a pipe gives once no process holds its write end; RunProbe
// therefore closes its own copies first. A read error also ends the loop, keeping the text so far.
// The descriptor is closed here, not by the caller.
std::string Drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Starts the probe with its two output streams sent into pipes and returns after the child has
// been reaped. A failed execv shows up as code 127.
Outcome RunProbe(const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        // execv wants the program's own name first and a null pointer last. The pointers borrow
        // from args, which outlives the call.
        std::vector<char*> argv{const_cast<char*>(KX_PROBE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KX_PROBE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    o.out = Drain(out[0]);  // the probe writes little: neither pipe fills
    o.err = Drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by signal 6 gives 1006, beyond the range of exit codes, so a crash cannot pass for an
    // expected end.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return o;
}

// The line the probe announced before its failing call, as 4 hex digits.
std::string AnnouncedLine(const std::string& err) {
    const auto at = err.rfind("line ");
    // Not hex digits, so the comparison with the report fails instead of stoi throwing.
    if (at == std::string::npos) return "????";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", std::stoi(err.substr(at + 5)));
    return hex;
}

// The report is checked twice: as raw bytes on standard output, and as the copy given to the front
// end's Finish, which the probe repeats on standard error.
TEST(Report, ExactBytesAndExitCodesFromARealProcess) {
    // 7AC2 is the CRC-16/CCITT of "probe.cpp", worked out by hand.
    const struct {
        std::vector<std::string> args;
        int code;
        // The code as the report prints it, padded to three digits: 2 becomes 002.
        const char* digits;
    } cases[] = {
        {{"runerror", "2"}, 2, "002"}, {{"runerror", "101"}, 101, "101"}, {{"runerror", "162"}, 162, "162"},
        {{"checkio"}, 2, "002"},       {{"memory"}, 203, "203"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunProbe(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(o.code, c.code);
        const std::string want =
            std::string("Runtime error ") + c.digits + " at 7AC2:" + AnnouncedLine(o.err) + ".\r\n";
        EXPECT_EQ(o.out, want);
        EXPECT_NE(o.err.find("finish 2 " + std::to_string(c.code) + "\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("report " + want), std::string::npos) << o.err;
    }
}

// Ten blocks stay below the heap's limit of 655360 bytes, so this 203 comes from the system's
// refusal. Exit code 94 would mean that the ceiling could not be set, 93 that all ten blocks were
// granted.
TEST(Report, ABlockTheSystemWillNotGiveIsError203) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps its heap up front: a ceiling on the address space "
                    "never reaches an allocation";
#else
    const Outcome o = RunProbe({"system-memory"});
    EXPECT_EQ(o.code, 203) << o.err;
    EXPECT_EQ(o.out, "Runtime error 203 at 7AC2:" + AnnouncedLine(o.err) + ".\r\n");
#endif
}

TEST(Report, MemoryTheSystemRefusesElsewhereIsError203Too) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps its heap up front: a ceiling on the address space "
                    "never reaches an allocation";
#else
    // A front end's or a library's memory, not a block: still the report
    // and 203, told to the front end as an error, never an abort.
    const Outcome o = RunProbe({"system-memory-elsewhere"});
    EXPECT_EQ(o.code, 203) << o.err;
    // The probe announces no line in this mode, so only the shape of the address is checked.
    EXPECT_TRUE(std::regex_match(o.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << o.out;
    EXPECT_NE(o.err.find("finish 2 203\n"), std::string::npos) << o.err;
#endif
}

// Kind 0 is a plain exit, 1 a break and 2 an error. The graphics case ends as an error too, but
// its message stands on the console's first row. The newline in each row0 text makes the match
// reach the end of the row.
TEST(Report, OtherEndsWriteNothingToStandardOutput) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* finish;
        const char* row0;
    } cases[] = {
        {{"exit", "0"}, 0, "finish 0 0\n", "row0 \n"},
        {{"exit", "7"}, 7, "finish 0 7\n", "row0 \n"},
        {{"break"}, 255, "finish 1 255\n", "row0 typed^C\n"},
        {{"graphics"}, 1, "finish 2 1\n", "row0 Graphics Error: Graphics not initialized (use InitGraph)\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunProbe(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.finish), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.row0), std::string::npos) << o.err;
    }
}

TEST(Report, ARealEndLosesTheTextFilesBufferedBytes) {
    const std::filesystem::path dir = kxtest::MakeTempDir("/tmp/kxlost.XXXXXX");
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "KXNET.APP").string();
    const struct {
        const char* how;
        int code;
        bool report;
    } cases[] = {{"report", 101, true}, {"break", 255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Of 200 bytes, 128 reach the file and 72 are lost with the buffer. Both runs use one
        // path, so the second also shows that the file is started anew.
        const Outcome o = RunProbe({"lost-buffer", path, c.how});
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_EQ(o.out.empty(), !c.report) << o.out;
        EXPECT_EQ(kxtest::Slurp(path), std::string(128, 'x'));
    }
    std::filesystem::remove_all(dir);
}

TEST(Report, TheAddressNamesThePlaceOfTheCheck) {
    // With 1 the first check ends the run; with 2 it is skipped and the second one does.
    const auto at = [](int line) {
        return RunScripted(
            [line] {
                M().ioResult = 5;
                if (line == 1) CheckIo();  // the two checks sit on different lines
                CheckIo();
            },
            {});
    };
    const auto first = at(1), second = at(2), again = at(1);
    EXPECT_EQ(first.code, 5);
    EXPECT_EQ(first.kind, kx::EndKind::Error);
    EXPECT_EQ(first.report.substr(0, 21), "Runtime error 005 at ");
    // 21 characters up to the address, 4 digits, a colon, 4 digits, a full stop, CR and LF.
    EXPECT_EQ(first.report.size(), 33U);
    EXPECT_NE(first.report, second.report);
    EXPECT_EQ(first.report, again.report);
    EXPECT_EQ(first.report.substr(21, 4), second.report.substr(21, 4));  // the same file
}

TEST(Memory, HeapOf655360Bytes) {
    std::vector<std::uint8_t*> blocks;
    bool reachedEnd = false;
    const auto r = RunScripted(
        [&] {
            // Neither an empty block nor the release of a null pointer may change the count; the
            // sum after the loop would show it.
            EXPECT_EQ(AllocateBlock(0), nullptr);
            ReleaseBlock(nullptr, 100);
            for (int i = 0; i < 10; ++i) blocks.push_back(AllocateBlock(65535));
            EXPECT_EQ(M().heapUsed, 655350U);
            std::uint8_t* small = AllocateBlock(10);  // exactly full
            EXPECT_EQ(M().heapUsed, 655360U);
            ReleaseBlock(small, 10);
            // 655350 - 65535 leaves 589815, and the next block brings the count back to 655350.
            ReleaseBlock(blocks.back(), 65535);
            blocks.pop_back();
            blocks.push_back(AllocateBlock(65535));  // room again after a release
            EXPECT_EQ(IoResult(), 0);
            // Set just before the call that must fail, so that a 203 from an earlier call is told
            // apart.
            reachedEnd = true;
            // 655350 + 11 is one byte over the limit.
            AllocateBlock(11);
            ADD_FAILURE() << "went on without room";
        },
        {});
    EXPECT_TRUE(reachedEnd);
    EXPECT_EQ(r.code, 203);
    EXPECT_EQ(r.report.substr(0, 18), "Runtime error 203 ");
    // The refused block was not added to the count.
    EXPECT_EQ(M().heapUsed, 655350U);
}

TEST(Memory, LoweredLimitForTests) {
    const auto r = RunScripted(
        [] {
            M().heapLimit = 1000;
            // A block as large as the limit still fits, and its last byte can be written. After
            // the release the heap is empty, so 1001 is refused for its size alone.
            std::uint8_t* b = AllocateBlock(1000);
            b[999] = 1;
            ReleaseBlock(b, 1000);
            AllocateBlock(1001);
        },
        {});
    EXPECT_EQ(r.code, 203);
}

}  // namespace
