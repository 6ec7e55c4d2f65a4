// kxapp.exe as a door on Windows, under Wine: the tests' own launcher
// (door_launcher.exe) takes a telnet caller on 127.0.0.1 and hands the
// door the inherited socket through DOOR32.SYS; the caller here is a plain
// TCP client that reads the door's bytes as an ANSI-BBS terminal would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/door/bbs_screen.h"
#include "tests/support/shell.h"
#include "tests/windows/wine.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using kxtest::Slurp;

namespace {

constexpr std::string_view kProbe = "\x1b[c\x1b[999;999H\x1b[6n";

class WineDoor : public ::testing::Test {
   protected:
    void SetUp() override {
        KX_NEEDS("wine", kxtest::Command({"sh", "-c", "command -v wine >/dev/null"}));
        KX_NEEDS("the Windows build (./kx windows)", fs::exists(KXAPP));
        KX_NEEDS("the launcher (mingw-w64)", fs::exists(KX_DOOR_LAUNCHER));
        KX_NEEDS("the run's Wine prefix", fs::exists(fs::path(KX_WINE_PREFIX) / "system.reg"));
        kxtest::UseWinePrefix();
        dir_ = kxtest::MakeTempDir((fs::temp_directory_path() / "kxwinedoorXXXXXX").string());
        ASSERT_FALSE(dir_.empty());
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR))
            if (e.path().extension() == ".krx" || e.path().extension() == ".KRX")
                fs::copy_file(e.path(), dir_ / e.path().filename());
    }

    void TearDown() override {
        if (line_ >= 0) ::close(line_);
        if (read_ >= 0) ::close(read_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            kxtest::WaitExit(pid_);
        }
        kxtest::Command({"wineserver", "-k"});
        kxtest::Command({"wineserver", "-w"});
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Starts the launcher in the test's folder, with no display (a door
    // needs none), and calls it once it listens.
    // With `nonBlocking`, the board hands over a non-blocking socket.
    void Call(bool nonBlocking = false) {
        std::vector<std::string> argv = {"wine", KX_DOOR_LAUNCHER, "port.txt", KXAPP, "--applications", "apps"};
        if (nonBlocking) argv.insert(argv.begin() + 2, "--nonblocking");
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            ::unsetenv("DISPLAY");
            ::dup2(::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            kxtest::Exec(argv);
        }
        std::string port;
        ASSERT_TRUE(kxtest::WaitFor([&] {
            port = Slurp(dir_ / "port.txt");
            return port.ends_with("\n");
        }, std::chrono::seconds(60)))
            << "the launcher did not listen: " << Slurp(dir_ / "err");
        line_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(line_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        ::fcntl(line_, F_SETFL, O_NONBLOCK);
    }

    // kxapp.exe with DOOR.SYS, on pipes as its standard input and output;
    // the drop file in the folder `drop`.
    void Piped(const std::string& drop = ".") {
        fs::create_directories(dir_ / drop);
        std::ofstream(dir_ / drop / "DOOR.SYS", std::ios::binary) << kxtest::DoorSysFile(3600);
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const std::vector<std::string> argv = {"wine", KXAPP, "--door", drop + "/DOOR.SYS", "--applications", apps_};
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            ::unsetenv("DISPLAY");
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            kxtest::Exec(argv);
        }
        ::close(in[0]);
        ::close(out[1]);
        line_ = in[1];
        read_ = out[0];
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
    }

    // Reads what has come; true when the door has closed its end.
    bool Pump() {
        char buf[65536];
        for (;;) {
            const ssize_t n = read_ >= 0 ? ::read(read_, buf, sizeof buf) : ::recv(line_, buf, sizeof buf, 0);
            if (n > 0) {
                got_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            return n == 0;
        }
    }
    bool Until(const std::function<bool()>& ok) {
        return kxtest::WaitFor([&] {
            Pump();
            return ok();
        }, std::chrono::seconds(40));
    }
    void Send(const std::string& bytes) const {
        const ssize_t n = read_ >= 0 ? ::write(line_, bytes.data(), bytes.size())
                                     : ::send(line_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
    }

    kxtest::BbsScreen Screen() const { return kxtest::CallerScreen(got_, kProbe, read_ < 0); }
    bool ScreenHas(const std::string& text) const { return kxtest::ScreenHas(Screen(), text); }
    bool MenuShown() const { return kxtest::MenuShown(Screen()); }
    std::vector<fs::path> Filed() const { return kxtest::FiledApplications(dir_ / apps_); }

    // Answers the size query and waits for the menu.
    void ToTheMenu() {
        ASSERT_TRUE(Until([&] { return got_.find(kProbe) != std::string::npos; }))
            << "no queries from the door: " << Slurp(dir_ / "err");
        Send("\x1b[25;80R");
        ASSERT_TRUE(Until([&] { return MenuShown(); })) << got_.size() << " bytes";
    }

    fs::path dir_;
    std::string apps_ = "apps";  // --applications
    pid_t pid_ = -1;
    int line_ = -1;
    int read_ = -1;  // the door's standard output, on pipes
    std::string got_;
};

TEST_F(WineDoor, ACallerAppliesAndTheFormIsFiled) {
    // What a killed door left of its filing: cleared by the next door.
    fs::create_directories(dir_ / "apps");
    std::ofstream(dir_ / "apps" / ".filing-9-9") << "HANDLE:dead\r\n";
    Call();
    ToTheMenu();
    Send("s");
    ASSERT_TRUE(Until([&] { return ScreenHas("HANDLE:"); }));
    // A 255 as telnet sends it, and Enter in two of telnet's forms.
    Send("Bob\r\0"s);
    Send("x\xff\xffy\r\n"s);
    for (int i = 3; i <= 20; ++i) Send("a" + std::to_string(i) + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; })) << Slurp(dir_ / "err");
    EXPECT_EQ(Slurp(Filed()[0]),
              "HANDLE:Bob\r\nREAL NAME:x\xffy\r\nBOARD NAME:a3\r\nBBS MAILER NODE:a4\r\n"
              "BBS PROG:a5\r\nCITY/STATE:a6\r\nVOICE NUMBER:a7\r\n\r\nTHREE CO'S:\r\na8,a9,a10\r\n\r\n"
              "THREE NETS:\r\na11,a12,a13\r\n\r\nMODEM SPEED/TYPE:a14\r\nPOLL:a15\r\nAFFILIATIONS:a16\r\n"
              "MAILER:a17\r\n\r\nESSAY:\r\n\r\na18\r\na19\r\na20\r\n");
    EXPECT_TRUE(Filed()[0].filename().string().ends_with("-node3-Zero_Cool.APP")) << Filed()[0];
    EXPECT_FALSE(fs::exists(dir_ / "apps" / ".filing-9-9"));

    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    Send("22s");
    EXPECT_EQ(kxtest::WaitExit(pid_), 0);
    Pump();
    EXPECT_TRUE(ScreenHas("APP by TorvandQ"));
    EXPECT_EQ(Slurp(dir_ / "out"), "");
    // The call's folder and its lock file are gone; the log has the call.
    EXPECT_TRUE(fs::is_empty(dir_ / "apps" / "live"));
    const auto log = kxtest::Lines(Slurp(dir_ / "apps" / "door.log"));
    ASSERT_EQ(log.size(), 2U) << Slurp(dir_ / "apps" / "door.log");
    EXPECT_NE(log[0].find(" node 3: start: alias \"Zero Cool\", DOOR32.SYS, telnet socket "), std::string::npos)
        << log[0];
    EXPECT_TRUE(log[1].ends_with("end: quit, exit 0, filed " + Filed()[0].filename().string())) << log[1];
}

// A board that leaves the socket non-blocking: reads that find nothing are
// no hang-up, and the board gets its socket back as it gave it.
TEST_F(WineDoor, ANonBlockingSocketCarriesTheCall) {
    Call(true);
    ToTheMenu();
    Send("s");
    ASSERT_TRUE(Until([&] { return ScreenHas("HANDLE:"); })) << Slurp(dir_ / "err");
    for (int i = 1; i <= 20; ++i) Send("n" + std::to_string(i) + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; })) << Slurp(dir_ / "err");
    EXPECT_TRUE(Slurp(Filed()[0]).starts_with("HANDLE:n1\r\nREAL NAME:n2\r\n")) << Slurp(Filed()[0]);
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    Send("22s");
    EXPECT_EQ(kxtest::WaitExit(pid_), 0) << Slurp(dir_ / "err");
}

// DOOR.SYS: the line is standard input and output, here pipes, and the
// bytes go as they are, without telnet. The drop file and the applications
// folder have names in no ANSI code page.
TEST_F(WineDoor, OnStandardInputAndOutputWithDoorSys) {
    apps_ = "заявки ä";
    Piped("дроп");
    ToTheMenu();
    Send("s");
    ASSERT_TRUE(Until([&] { return ScreenHas("HANDLE:"); })) << Slurp(dir_ / "err");
    for (int i = 1; i <= 20; ++i) Send("p" + std::to_string(i) + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; })) << Slurp(dir_ / "err");
    EXPECT_TRUE(Slurp(Filed()[0]).starts_with("HANDLE:p1\r\nREAL NAME:p2\r\n")) << Slurp(Filed()[0]);
    EXPECT_TRUE(Filed()[0].filename().string().ends_with("-node2-Acid_Burn.APP")) << Filed()[0];
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    Send("22s");
    EXPECT_EQ(kxtest::WaitExit(pid_), 0);
    // The call's folder went from live/ in the same folder.
    EXPECT_TRUE(fs::is_empty(dir_ / apps_ / "live"));
    EXPECT_EQ(kxtest::Lines(Slurp(dir_ / apps_ / "door.log")).size(), 2U);
}

TEST_F(WineDoor, AHangUpEndsTheDoorWith255) {
    Call();
    ToTheMenu();
    Send("s");
    ASSERT_TRUE(Until([&] { return ScreenHas("HANDLE:"); }));
    Send("Half\r");
    ASSERT_TRUE(Until([&] { return ScreenHas("REAL NAME:"); }));
    ::close(line_);
    line_ = -1;
    EXPECT_EQ(kxtest::WaitExit(pid_), 255);
    EXPECT_TRUE(Filed().empty());
    // Broken off: out of live/, lock file and all, into unfinished/.
    EXPECT_TRUE(fs::is_empty(dir_ / "apps" / "live"));
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir_ / "apps" / "unfinished")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(fs::exists(kept[0] / "KXNET.APP"));
    const auto log = kxtest::Lines(Slurp(dir_ / "apps" / "door.log"));
    ASSERT_EQ(log.size(), 2U);
    EXPECT_NE(log[1].find("end: hang-up, exit 255, nothing filed; a form was broken off; what the call left is in "),
              std::string::npos)
        << log[1];
}

}  // namespace
