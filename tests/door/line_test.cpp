// kxapp as a door on a line of its own: a telnet socket handed over by a
// DOOR32.SYS, or pipes as standard input and output. What the caller is
// sent, what the keys do, what is filed, and how the call ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/door/bbs_screen.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;
using kxtest::Slurp;
using namespace std::string_literals;

namespace {

constexpr std::string_view kProbe = "\x1b[c\x1b[999;999H\x1b[6n";

std::string Door32(int comm, int handle, int minutes = 546) {
    return "2\r\n"s.replace(0, 1, std::to_string(comm)) + std::to_string(handle) +
           "\r\n115200\r\nTest BBS\r\n2\r\nCaller One\r\nZero Cool\r\n30\r\n" + std::to_string(minutes) +
           "\r\n1\r\n3\r\n";
}

class DoorLine : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = kxtest::MakeTempDir("/tmp/kxdoor-XXXXXX");
        ASSERT_FALSE(dir_.empty());
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR))
            if (e.path().extension() == ".krx" || e.path().extension() == ".KRX")
                fs::copy_file(e.path(), dir_ / e.path().filename());
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            kxtest::WaitExit(pid_);
        }
        if (line_ >= 0) ::close(line_);
        if (out_ >= 0 && out_ != line_) ::close(out_);
        fs::remove_all(dir_);
    }

    // Starts kxapp in the test's folder. On a socket (the drop file names
    // fd 3) or on pipes (standard input and output), with `drop` as its
    // drop file and `args` after it.
    void Start(bool socket, const std::string& drop, const std::vector<std::string>& args = {}) {
        std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << drop;
        int sv[2] = {-1, -1}, in[2] = {-1, -1}, out[2] = {-1, -1};
        if (socket) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        } else {
            ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        }
        std::vector<std::string> argv = {KXAPP, "--door", "DOOR.SYS", "--applications", (dir_ / "apps").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDWR);
            const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (socket) {
                ::dup2(null, 0);
                ::dup2(::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                ::dup2(sv[1], 3);
            } else {
                ::dup2(in[0], 0);
                ::dup2(out[1], 1);
            }
            ::dup2(err, 2);
            // Only the line is handed over: whatever else the test runner
            // has open stays behind.
            ::close_range(socket ? 4 : 3, ~0U, 0);
            kxtest::Exec(argv);
        }
        if (socket) {
            ::close(sv[1]);
            line_ = out_ = sv[0];
        } else {
            ::close(in[0]);
            ::close(out[1]);
            line_ = in[1];
            out_ = out[0];
        }
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
        started_ = std::chrono::steady_clock::now();
    }

    // Reads what has come; true when the door has closed its end.
    bool Pump() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n > 0) {
                got_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            return n == 0;
        }
    }
    bool Until(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return kxtest::WaitFor([&] {
            Pump();
            return ok();
        }, limit);
    }
    bool Received(const std::string& s) {
        return Until([&] { return got_.find(s) != std::string::npos; });
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(::write(line_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int ExitCode() {
        const int code = kxtest::WaitExit(pid_);
        Pump();
        return code;
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    // What a telnet caller's terminal shows: the bytes after the size
    // query, a doubled 255 as one.
    kxtest::BbsScreen Screen(bool telnet) const { return kxtest::CallerScreen(got_, kProbe, telnet); }
    bool ScreenHas(bool telnet, const std::string& text) const { return kxtest::ScreenHas(Screen(telnet), text); }
    bool MenuShown(bool telnet) const { return kxtest::MenuShown(Screen(telnet)); }

    std::vector<fs::path> Filed() const { return kxtest::FiledApplications(dir_ / "apps"); }
    std::vector<fs::path> Unfinished() const {
        std::vector<fs::path> v;
        for (const auto& e : fs::directory_iterator(dir_ / "apps" / "unfinished")) v.push_back(e.path());
        return v;
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int line_ = -1, out_ = -1;
    std::string got_;
    std::chrono::steady_clock::time_point started_;
};

TEST_F(DoorLine, OnATelnetSocketTheWholeRoadWorks) {
    Start(true, Door32(2, 3));
    ASSERT_TRUE(Received(std::string(kProbe))) << got_;
    EXPECT_EQ(got_.find(kProbe), 0U) << "the queries come first";
    // The answer amid telnet commands, as a real client might send it.
    Send("\xff\xfb\x1f\x1b[25;80R\xff\xf1"s);
    ASSERT_TRUE(Until([&] { return MenuShown(true); })) << got_.size();

    Send("s");
    ASSERT_TRUE(Until([&] { return ScreenHas(true, "HANDLE:"); }));
    // Line ends of every kind, a 255 typed as telnet sends it, an Enter
    // that is one key whichever way it comes.
    Send("Bob\r\0"s);
    Send("x\xff\xffy\r\n"s);
    Send("Dark Star\r");
    for (int i = 4; i <= 20; ++i) Send("a" + std::to_string(i) + "\r");
    const std::string want = "HANDLE:Bob\r\nREAL NAME:x\xffy\r\nBOARD NAME:Dark Star\r\nBBS MAILER NODE:a4\r\n"
                             "BBS PROG:a5\r\nCITY/STATE:a6\r\nVOICE NUMBER:a7\r\n\r\nTHREE CO'S:\r\na8,a9,a10\r\n\r\n"
                             "THREE NETS:\r\na11,a12,a13\r\n\r\nMODEM SPEED/TYPE:a14\r\nPOLL:a15\r\nAFFILIATIONS:a16\r\n"
                             "MAILER:a17\r\n\r\nESSAY:\r\n\r\na18\r\na19\r\na20\r\n";
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; }));
    EXPECT_EQ(Slurp(Filed()[0]), want);
    EXPECT_TRUE(std::regex_match(Filed()[0].filename().string(), std::regex(R"(\d{8}-\d{6}-node3-Zero_Cool\.APP)")))
        << Filed()[0];
    // The 255 went out doubled in the echo.
    EXPECT_NE(got_.find("x\xff\xffy"), std::string::npos);

    ASSERT_TRUE(Until([&] { return MenuShown(true); }));
    Send("2");
    Send("2");
    Send("s");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(ScreenHas(true, "APP by TorvandQ"));
    const auto screen = Screen(true);
    EXPECT_TRUE(screen.faults.empty()) << screen.faults.front();
    EXPECT_FALSE(screen.lastCellWritten);
    // Nothing is left unfiled: the call's folder is gone.
    EXPECT_TRUE(Unfinished().empty());
    EXPECT_EQ(Slurp(dir_ / "out"), "");
    EXPECT_EQ(Slurp(dir_ / "err"), "");
}

TEST_F(DoorLine, AHangUpKeepsTheWriteOutsAndFilesNothing) {
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGHUP" : "the socket closed");
        TearDown();
        SetUp();
        got_.clear();
        Start(true, Door32(2, 3));
        ASSERT_TRUE(Received(std::string(kProbe)));
        Send("\x1b[25;80R");
        ASSERT_TRUE(Until([&] { return MenuShown(true); }));
        Send("s");
        ASSERT_TRUE(Until([&] { return ScreenHas(true, "HANDLE:"); }));
        const std::string h(100, 'h');
        std::string keys;
        for (int i = 0; i < 3; ++i) keys.append(h).append("\r");
        Send(keys + "half");
        ASSERT_TRUE(Until([&] { return ScreenHas(true, "BBS MAILER NODE:half"); }));
        ASSERT_EQ(Unfinished().size(), 1U);
        const fs::path app = Unfinished()[0] / "KXNET.APP";
        ASSERT_TRUE(Until([&] { return fs::exists(app) && fs::file_size(app) == 256; }));
        if (signal) {
            ::kill(pid_, SIGHUP);
        } else {
            ::close(line_);
            line_ = out_ = -1;
        }
        EXPECT_EQ(kxtest::WaitExit(pid_), 255);
        std::string lines;
        for (const char* label : {"HANDLE:", "REAL NAME:", "BOARD NAME:"}) lines.append(label).append(h).append("\r\n");
        EXPECT_EQ(Slurp(app), lines.substr(0, 256));
        EXPECT_TRUE(Filed().empty());
        EXPECT_EQ(Slurp(dir_ / "out"), "");
    }
}

TEST_F(DoorLine, TheCallerIsToldWhenTimeIsUpOrNoKeyCame) {
    const struct {
        const char* what;
        std::string drop;
        std::vector<std::string> args;
        const char* line;
        double atLeast;  // seconds
    } cases[] = {
        {"DOOR.SYS gives 2 seconds", kxtest::DoorSysFile(2), {}, "Your time on the board is up: the door closes.\r\n", 2},
        // A board that names standard output as the telnet socket: the
        // usual line all the same.
        {"no key for 3 seconds", Door32(2, 1), {"--idle", "0.05"}, "No key for 3 seconds: the door closes.\r\n", 3},
        {"a key keeps the door open", Door32(0, 0), {"--idle=0.05"}, "No key for 3 seconds: the door closes.\r\n", 4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        got_.clear();
        Start(false, c.drop, c.args);
        // A terminal that answers no query: taken for 80 x 25.
        ASSERT_TRUE(Until([&] { return MenuShown(false); }));
        if (c.atLeast > 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            Send("x");  // refused with a beep, and the idle time starts again
        }
        ASSERT_TRUE(Received(c.line)) << got_.substr(got_.size() > 200 ? got_.size() - 200 : 0);
        EXPECT_EQ(ExitCode(), 255);
        EXPECT_GE(Seconds(), c.atLeast);
        EXPECT_LT(Seconds(), c.atLeast + 10);
    }
}

// A caller whose terminal stops reading holds the door's output back; a
// break that comes meanwhile is acted on once the line moves again, and the
// wait for it costs nothing.
TEST_F(DoorLine, ABreakOnAStalledLineWaitsWithoutSpinning) {
    Start(false, Door32(0, 0));
    // A pipe of one page, which the menu's first frame and a few moves of
    // the arrow fill.
    ASSERT_GT(::fcntl(out_, F_SETPIPE_SZ, 4096), 0);
    ASSERT_TRUE(Received(std::string(kProbe)));
    // Moves of the arrow, each once the last is on the line, until one
    // finds no room: the pipe holds all but the door's next write.
    int held = 0;
    bool stalled = false;
    for (int move = 0; move < 20 && !stalled; ++move) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return ::ioctl(out_, FIONREAD, &held) == 0 && held > 0; }));
        const int before = held;
        Send(move % 2 == 0 ? "2" : "8");
        const bool grew = kxtest::WaitFor(
            [&] { return ::ioctl(out_, FIONREAD, &held) == 0 && held > before; }, std::chrono::seconds(2));
        stalled = !grew && held > 4096 - 512;
    }
    ASSERT_TRUE(stalled) << held << " bytes held";
    ::kill(pid_, SIGINT);
    const auto cpuTicks = [&] {
        // utime and stime, the 14th and 15th fields.
        const std::string stat = Slurp("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string f;
        long ticks = 0;
        for (int i = 3; i <= 15 && rest >> f; ++i)
            if (i >= 14) ticks += std::stol(f);
        return ticks;
    };
    const long before = cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(cpuTicks() - before, 10) << "in 100ths of a second";
    EXPECT_EQ(::waitpid(pid_, nullptr, WNOHANG), 0) << "the door is still sending";
    Until([&] { return Pump(); });
    EXPECT_EQ(ExitCode(), 255);
}

// A run-time error's report is the caller's to see, whichever the line.
TEST_F(DoorLine, AReportReachesTheCaller) {
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket" : "pipes");
        TearDown();
        SetUp();
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() == "QUIT.krx") fs::remove(e.path());
        got_.clear();
        Start(socket, socket ? Door32(2, 3) : Door32(0, 0));
        if (socket) {
            ASSERT_TRUE(Received(std::string(kProbe)));
            Send("\x1b[25;80R");
        }
        EXPECT_EQ(ExitCode(), 2);
        Until([&] { return Pump(); });
        const std::regex report("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
        EXPECT_TRUE(std::regex_search(got_, report)) << got_;
        // Standard output has it too, as always; on pipes that is the line.
        if (socket) {
            EXPECT_TRUE(std::regex_match(Slurp(dir_ / "out"), report)) << Slurp(dir_ / "out");
        }
    }
}

TEST_F(DoorLine, AnUnusableDropFileOrOptionSaysSoOnOneLine) {
    const struct {
        std::string drop;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"", {}, "is no DOOR32.SYS or DOOR.SYS a door can use: the file is empty"},
        {"garbage\r\n", {}, "line 1 is neither"},
        {Door32(2, 9), {}, "socket 9, which this process was not given"},
        {Door32(0, 0), {"--idle", "0"}, "--idle needs a number of minutes above 0"},
        {Door32(0, 0), {"--idle", "soon"}, "--idle needs"},
        {Door32(0, 0), {"--applications", "/proc/no/such"}, "cannot make the applications folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        got_.clear();
        Start(false, c.drop, c.args);
        EXPECT_EQ(ExitCode(), 1);
        EXPECT_EQ(got_, "") << "nothing reaches the caller";
        const std::string err = Slurp(dir_ / "err");
        EXPECT_EQ(err.find("kxapp: "), 0U) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        ::close(line_);
        ::close(out_);
        line_ = out_ = -1;
    }
    // A drop file that is not there at all.
    const auto run = kxtest::RunCommand({KXAPP, "--door", (dir_ / "nowhere.sys").string()});
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "");
}

}  // namespace
