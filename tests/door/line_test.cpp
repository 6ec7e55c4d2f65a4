// kxapp as a door on a line of its own: a telnet socket handed over by a
// DOOR32.SYS, or pipes as standard input and output. What the caller is
// sent, what the keys do, what is filed, and how the call ends.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// The bytes the form writes for twenty answers.
std::string Application(const std::vector<std::string>& a) {
    const auto join = [&](std::size_t i) { return a[i] + "," + a[i + 1] + "," + a[i + 2]; };
    return "HANDLE:" + a[0] + "\r\nREAL NAME:" + a[1] + "\r\nBOARD NAME:" + a[2] + "\r\nBBS MAILER NODE:" + a[3] +
           "\r\nBBS PROG:" + a[4] + "\r\nCITY/STATE:" + a[5] + "\r\nVOICE NUMBER:" + a[6] +
           "\r\n\r\nTHREE CO'S:\r\n" + join(7) + "\r\n\r\nTHREE NETS:\r\n" + join(10) +
           "\r\n\r\nMODEM SPEED/TYPE:" + a[13] + "\r\nPOLL:" + a[14] + "\r\nAFFILIATIONS:" + a[15] +
           "\r\nMAILER:" + a[16] + "\r\n\r\nESSAY:\r\n\r\n" + a[17] + "\r\n" + a[18] + "\r\n" + a[19] + "\r\n";
}

std::vector<std::string> Answers(const std::string& stem) {
    std::vector<std::string> a;
    for (int i = 1; i <= 20; ++i) a.push_back(stem + std::to_string(i));
    return a;
}

// How the door is given its line.
enum class Via {
    Socket,       // a telnet socket as descriptor 3, named by the drop file
    Pipes,        // standard input and output, as a board's stdio door
    StdioSocket,  // a telnet socket as standard input and output (inetd's way)
};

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
        for (int* fd : {&line_, &out_, &doorOut_}) {
            if (*fd >= 0 && (fd == &line_ || *fd != line_)) ::close(*fd);
        }
        line_ = out_ = doorOut_ = -1;
        if (appsFd_ >= 0) ::close(appsFd_);
        appsFd_ = -1;
        fs::remove_all(dir_);
    }
    // A fresh folder for the next case of a table.
    void Again() {
        TearDown();
        SetUp();
        got_.clear();
    }

    // Starts kxapp in the test's folder, on the line `via`, with `drop` as
    // its drop file and `args` after the usual ones. `inChild` runs in the
    // child right before kxapp starts.
    void Start(Via via, const std::string& drop, const std::vector<std::string>& args = {},
               const std::function<void()>& inChild = {}) {
        std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << drop;
        int sv[2] = {-1, -1}, in[2] = {-1, -1}, out[2] = {-1, -1};
        if (via == Via::Pipes) {
            ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        } else {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        }
        std::vector<std::string> argv = {KXAPP, "--door", "DOOR.SYS", "--applications", (dir_ / "apps").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDWR);
            const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            switch (via) {
                case Via::Socket:
                    ::dup2(null, 0);
                    ::dup2(::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                    ::dup2(sv[1], 3);
                    break;
                case Via::Pipes:
                    ::dup2(in[0], 0);
                    ::dup2(out[1], 1);
                    break;
                case Via::StdioSocket:
                    ::dup2(sv[1], 0);
                    ::dup2(sv[1], 1);
                    break;
            }
            ::dup2(err, 2);
            if (inChild) inChild();
            // Only the line is handed over: whatever else the test runner
            // has open stays behind.
            ::close_range(via == Via::Socket ? 4 : 3, ~0U, 0);
            kxtest::Exec(argv);
        }
        // The door's own end is kept only to see its flags once it is gone:
        // held here, the line never closes.
        if (via == Via::Pipes) {
            ::close(in[0]);
            line_ = in[1];
            out_ = out[0];
            doorOut_ = out[1];
        } else {
            line_ = out_ = sv[0];
            doorOut_ = sv[1];
        }
        if (!keepDoorEnd_) {
            ::close(doorOut_);
            doorOut_ = -1;
        }
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
        started_ = std::chrono::steady_clock::now();
    }

    // Start, with the door in a mount namespace of its own (and a user
    // namespace where the tests do not run as root), where `mounts` makes
    // what it needs. False when no such namespace may be had here.
    bool StartInOwnNamespace(Via via, const std::string& drop, const std::vector<std::string>& args,
                             const std::function<bool()>& mounts) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return false;
        Start(via, drop, args, [&] {
            bool ok = true;
            if (::geteuid() != 0) {
                const std::string uid = "0 " + std::to_string(::geteuid()) + " 1";
                const std::string gid = "0 " + std::to_string(::getegid()) + " 1";
                ok = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
                if (ok) {
                    std::ofstream("/proc/self/setgroups") << "deny";
                    std::ofstream("/proc/self/uid_map") << uid;
                    std::ofstream("/proc/self/gid_map") << gid;
                }
            } else {
                ok = ::unshare(CLONE_NEWNS) == 0;
            }
            ok = ok && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mounts();
            const char answer = ok ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1 || !ok) ::_exit(77);
        });
        ::close(ready[1]);
        char answer = 'n';
        const bool ok = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        if (!ok) return false;
        // Held open, the door's applications folder stays readable here
        // once the door and its namespace are gone.
        const fs::path apps = fs::path("/proc/" + std::to_string(pid_) + "/root") / dir_.relative_path() / "apps";
        appsFd_ = ::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return true;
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
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
    // The size query answered: an 80 x 25 terminal, the menu at once.
    void AnswerProbe(const std::string& attributes = "") {
        ASSERT_TRUE(Received(std::string(kProbe)));
        Send(attributes + "\x1b[25;80R");
    }

    // What a caller's terminal shows: the bytes after the size query, a
    // doubled 255 as one on a telnet line.
    kxtest::BbsScreen Screen(bool telnet) const { return kxtest::CallerScreen(got_, kProbe, telnet); }
    bool ScreenHas(bool telnet, const std::string& text) const { return kxtest::ScreenHas(Screen(telnet), text); }
    bool MenuShown(bool telnet) const { return kxtest::MenuShown(Screen(telnet)); }
    // Rows that hold block characters.
    int BlockRows(bool telnet) const {
        const auto s = Screen(telnet);
        int rows = 0;
        for (int r = 0; r < s.rows; ++r) rows += s.Row(r).find_first_of("\xdb\xdc\xdf\xdd\xde") != std::string::npos;
        return rows;
    }

    // Waits for the menu, chooses apply and waits for the form.
    bool ToTheForm(bool telnet) {
        if (!Until([&] { return MenuShown(telnet); })) return false;
        Send("s");
        return Until([&] { return ScreenHas(telnet, "HANDLE:"); });
    }

    // The folders and files of --applications, seen from the door's mount
    // namespace when it has one of its own.
    fs::path Apps() const {
        return appsFd_ >= 0 ? fs::path("/proc/self/fd/" + std::to_string(appsFd_)) : dir_ / "apps";
    }
    std::vector<fs::path> In(const fs::path& dir, const std::string& ext = "") const {
        std::vector<fs::path> v;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (ext.empty() || e.path().extension() == ext) v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<fs::path> Filed() const { return kxtest::FiledApplications(Apps()); }
    std::vector<fs::path> Live() const { return In(Apps() / "live"); }
    std::vector<fs::path> Unfinished() const { return In(Apps() / "unfinished"); }
    // The sysop's log, a line each.
    std::vector<std::string> Log(const fs::path& apps = {}) const {
        return kxtest::Lines(Slurp((apps.empty() ? Apps() : apps) / "door.log"));
    }
    // The call's folder is locked, as a tidy-up script asks it.
    static bool Busy(const fs::path& folder) {
        return kxtest::RunCommand({"flock", "-n", folder.string(), "true"}).status != 0;
    }

    fs::path dir_;
    int appsFd_ = -1;  // --applications of a door in a namespace of its own
    pid_t pid_ = -1;
    int line_ = -1, out_ = -1;
    bool keepDoorEnd_ = false;
    int doorOut_ = -1;  // the door's end of its line, when kept
    std::string got_;
    std::chrono::steady_clock::time_point started_;
};

TEST_F(DoorLine, OnATelnetSocketTheWholeRoadWorks) {
    Start(Via::Socket, Door32(2, 3));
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
    EXPECT_TRUE(Live().empty());
    EXPECT_TRUE(Unfinished().empty());
    EXPECT_EQ(Slurp(dir_ / "out"), "");
    EXPECT_EQ(Slurp(dir_ / "err"), "");
    // The sysop's log: the call's start and its end, a line each.
    const auto log = Log();
    ASSERT_EQ(log.size(), 2U) << Slurp(Apps() / "door.log");
    EXPECT_TRUE(std::regex_search(log[0], std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [-+]\d{4} kxapp\[\d+\] node 3: )"
                                                     R"(start: alias "Zero Cool", DOOR32.SYS, telnet socket 3, )")))
        << log[0];
    EXPECT_NE(log[0].find(", 80x25 answered, block art, folder \"" + Apps().string() + "/live/"), std::string::npos)
        << log[0];
    EXPECT_TRUE(log[1].ends_with(" node 3: end: quit, exit 0, filed " + Filed()[0].filename().string())) << log[1];
}

// A netcat-style caller on a board's standard input and output: no answer
// to the queries, line feeds alone for Enter, the whole form pasted at
// once; then a paste of stray keys at the menu, which the PC's queue of
// fifteen takes, and no more.
TEST_F(DoorLine, APastedFormIsFiledWholeAndAPastedMenuIsSoonOver) {
    Start(Via::Pipes, Door32(0, 0));
    ASSERT_TRUE(ToTheForm(false));
    const auto answers = Answers("pasted ");
    std::string paste;
    for (const auto& a : answers) paste += a + "\n";
    Send(paste);
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; }));
    EXPECT_EQ(Slurp(Filed()[0]), Application(answers));

    ASSERT_TRUE(Until([&] { return MenuShown(false); }));
    Send(std::string(1000, 'x'));
    // Each refusal beeps for 50 ms: fifteen of them, and the menu takes
    // keys again.
    const auto pasted = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until([&] {
        Send("s");
        return Screen(false).Row(0).find("KoRAX APP") != std::string::npos && ScreenHas(false, "HANDLE:");
    }, std::chrono::seconds(20)));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pasted).count(), 5);
    Send("\x1c");  // the break
    EXPECT_EQ(ExitCode(), 255);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_NE(log[0].find("start: alias \"Zero Cool\", DOOR32.SYS, standard I/O, "), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(", 80x25 assumed, block art, "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("end: break, exit 255, filed " + Filed()[0].filename().string() +
                          "; a form was broken off; what the call left is in \"" + Apps().string() + "/unfinished/"),
              std::string::npos)
        << log[1];
}

TEST_F(DoorLine, AHangUpKeepsTheWriteOutsAndFilesNothing) {
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGHUP" : "the socket closed");
        Again();
        Start(Via::Socket, Door32(2, 3));
        AnswerProbe();
        ASSERT_TRUE(ToTheForm(true));
        const std::string h(100, 'h');
        std::string keys;
        for (int i = 0; i < 3; ++i) keys.append(h).append("\r");
        Send(keys + "half");
        ASSERT_TRUE(Until([&] { return ScreenHas(true, "BBS MAILER NODE:half"); }));
        // The call works in a folder of its own, which its door holds.
        ASSERT_EQ(Live().size(), 1U);
        const fs::path folder = Live()[0];
        EXPECT_TRUE(Busy(folder));
        EXPECT_TRUE(Unfinished().empty());
        const fs::path app = folder / "KXNET.APP";
        ASSERT_TRUE(Until([&] { return fs::exists(app) && fs::file_size(app) == 256; }));
        if (signal) {
            ::kill(pid_, SIGHUP);
        } else {
            ::close(line_);
            line_ = out_ = -1;
        }
        EXPECT_EQ(kxtest::WaitExit(pid_), 255);
        // Broken off: out of live/, into unfinished/, as it was.
        EXPECT_TRUE(Live().empty());
        ASSERT_EQ(Unfinished().size(), 1U);
        EXPECT_EQ(Unfinished()[0].filename(), folder.filename());
        EXPECT_FALSE(Busy(Unfinished()[0]));
        std::string lines;
        for (const char* label : {"HANDLE:", "REAL NAME:", "BOARD NAME:"}) lines.append(label).append(h).append("\r\n");
        EXPECT_EQ(Slurp(Unfinished()[0] / "KXNET.APP"), lines.substr(0, 256));
        EXPECT_TRUE(Filed().empty());
        EXPECT_EQ(Slurp(dir_ / "out"), "");
        const auto log = Log();
        ASSERT_EQ(log.size(), 2U);
        EXPECT_TRUE(log[1].ends_with("end: hang-up, exit 255, nothing filed; a form was broken off; what the call "
                                     "left is in \"" +
                                     Unfinished()[0].string() + "\""))
            << log[1];
    }
}

// A tidy-up of unfinished/ while a call runs, even one that takes the
// call's own file away, loses nothing: the application is filed from the
// file the form wrote, and a second one in the same call is its own.
TEST_F(DoorLine, ATidyUpDuringACallLosesNothing) {
    Start(Via::Pipes, Door32(0, 0));
    AnswerProbe();
    ASSERT_TRUE(ToTheForm(false));
    const auto first = Answers("first ");
    for (int i = 0; i < 3; ++i) Send(first[static_cast<std::size_t>(i)] + "\r");
    ASSERT_TRUE(Until([&] { return ScreenHas(false, "BBS MAILER NODE:"); }));
    ASSERT_EQ(Live().size(), 1U);
    const fs::path folder = Live()[0];
    // The tidy-up script the README gives: a locked folder is a live call.
    EXPECT_TRUE(Busy(folder));
    kxtest::Sh("rm -rf " + kxtest::Quote(Apps().string()) + "/unfinished/* " + kxtest::Quote((folder / "KXNET.APP").string()));
    for (std::size_t i = 3; i < first.size(); ++i) Send(first[i] + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; }));
    EXPECT_EQ(Slurp(Filed()[0]), Application(first));

    ASSERT_TRUE(ToTheForm(false));
    const auto second = Answers("second ");
    for (const auto& a : second) Send(a + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 2; }));
    // The first stays as it was filed.
    std::map<std::string, std::string> names;
    for (const auto& f : Filed()) names[Slurp(f)] = f.filename().string();
    ASSERT_EQ(names.size(), 2U);
    ASSERT_TRUE(names.count(Application(first)) && names.count(Application(second)));
    ASSERT_TRUE(Until([&] { return MenuShown(false); }));
    Send("22s");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(Live().empty());
    EXPECT_TRUE(Unfinished().empty());
    const auto log = Log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_TRUE(log[1].ends_with("end: quit, exit 0, filed " + names[Application(first)] + ", " +
                                 names[Application(second)]))
        << log[1];
}

// Filing that fails (here the applications folder is moved away under the
// call) is logged, and the application stays where the form wrote it.
TEST_F(DoorLine, AFailedFilingKeepsTheApplication) {
    Start(Via::Pipes, Door32(0, 0));
    AnswerProbe();
    ASSERT_TRUE(ToTheForm(false));
    ASSERT_EQ(Live().size(), 1U);
    const std::string name = Live()[0].filename().string();
    fs::rename(dir_ / "apps", dir_ / "moved");
    const auto answers = Answers("kept ");
    for (const auto& a : answers) Send(a + "\r");
    ASSERT_TRUE(Until([&] { return MenuShown(false); }));
    Send("22s");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Slurp(dir_ / "moved" / "live" / name / "KXNET.APP"), Application(answers));
    EXPECT_TRUE(In(dir_ / "moved", ".APP").empty());
    const auto log = Log(dir_ / "moved");
    ASSERT_EQ(log.size(), 2U);
    EXPECT_NE(log[1].find("end: quit, exit 0, nothing filed; filing failed: No such file or directory; the call's "
                          "folder \"" + (dir_ / "apps" / "live" / name).string() + "\" stays: "),
              std::string::npos)
        << log[1];
}

// On a tiny file system with two pages free: one for the log, one for the
// application; filing it takes none.
TEST_F(DoorLine, ANearlyFullDiskStillFiles) {
    fs::create_directory(dir_ / "apps");
    const fs::path apps = dir_ / "apps";
    const bool started = StartInOwnNamespace(Via::Pipes, Door32(0, 0), {}, [&] {
        struct statvfs st {};
        if (::mount("kxtest", apps.c_str(), "tmpfs", 0, "size=64k") != 0 || ::statvfs(apps.c_str(), &st) != 0 ||
            st.f_bavail < 3)
            return false;
        std::ofstream(apps / "filler", std::ios::binary) << std::string((st.f_bavail - 2) * st.f_bsize, 'f');
        return true;
    });
    if (!started) GTEST_SKIP() << "no mount namespace allowed here";
    ASSERT_GE(appsFd_, 0);

    AnswerProbe();
    ASSERT_TRUE(ToTheForm(false));
    const auto answers = Answers("a nearly full disk ");
    for (const auto& a : answers) Send(a + "\r");
    ASSERT_TRUE(Until([&] { return Filed().size() == 1; }));
    EXPECT_EQ(Slurp(Filed()[0]), Application(answers));
    ASSERT_TRUE(Until([&] { return MenuShown(false); }));
    Send("22s");
    EXPECT_EQ(ExitCode(), 0);
    ASSERT_EQ(Log().size(), 2U);
    EXPECT_TRUE(Log()[1].ends_with("end: quit, exit 0, filed " + Filed()[0].filename().string())) << Log()[1];
}

TEST_F(DoorLine, TheCallerIsToldWhenTimeIsUpOrNoKeyCame) {
    const struct {
        const char* what;
        std::string drop;
        std::vector<std::string> args;
        const char* line;
        const char* logged;
        double atLeast;  // seconds
    } cases[] = {
        {"DOOR.SYS gives 2 seconds", kxtest::DoorSysFile(2), {}, "Your time on the board is up: the door closes.\r\n",
         "end: time up, exit 255, nothing filed: no form was completed", 2},
        // A board that names standard output as the telnet socket: the
        // usual line all the same.
        {"no key for 3 seconds", Door32(2, 1), {"--idle", "0.05"}, "No key for 3 seconds: the door closes.\r\n",
         "end: idle for 3 seconds, exit 255, nothing filed: no form was completed", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Again();
        Start(Via::Pipes, c.drop, c.args);
        // A terminal that answers no query: taken for 80 x 25.
        ASSERT_TRUE(Until([&] { return MenuShown(false); }));
        ASSERT_TRUE(Received(c.line)) << got_.substr(got_.size() > 200 ? got_.size() - 200 : 0);
        EXPECT_EQ(ExitCode(), 255);
        EXPECT_GE(Seconds(), c.atLeast);
        EXPECT_LT(Seconds(), c.atLeast + 10);
        ASSERT_EQ(Log().size(), 2U);
        EXPECT_NE(Log()[1].find(c.logged), std::string::npos) << Log()[1];
    }
}

// Every key starts the idle time again, one the menu refuses too: a caller
// who keeps typing is never cut off.
TEST_F(DoorLine, AKeyStartsTheIdleTimeAgain) {
    Start(Via::Pipes, Door32(0, 0), {"--idle=0.05"});  // 3 seconds
    AnswerProbe();
    ASSERT_TRUE(Until([&] { return MenuShown(false); }));
    const auto shown = std::chrono::steady_clock::now();
    auto lastKey = shown;
    while (std::chrono::steady_clock::now() - shown < std::chrono::seconds(7)) {
        ASSERT_TRUE(Running()) << "cut off while keys came";
        Send("x");
        lastKey = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(Received("No key for 3 seconds: the door closes.\r\n"));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - lastKey).count(), 2.9);
    EXPECT_EQ(ExitCode(), 255);
}

// A caller whose terminal stops reading holds the door's output back; a
// break that comes meanwhile is acted on once the line moves again, and the
// wait for it costs nothing.
TEST_F(DoorLine, ABreakOnAStalledLineWaitsWithoutSpinning) {
    Start(Via::Pipes, Door32(0, 0));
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

// The line comes back with the flags it came with, whichever way the door
// ends: the board's next read on it must not find it non-blocking.
TEST_F(DoorLine, TheLineIsGivenBackAsItCame) {
    enum class End { Quit, Hangup, Crash };
    for (const Via via : {Via::Pipes, Via::Socket}) {
        for (const End end : {End::Quit, End::Hangup, End::Crash}) {
            SCOPED_TRACE(std::string(via == Via::Pipes ? "pipes, " : "socket, ") +
                         (end == End::Quit ? "quit" : end == End::Hangup ? "hang-up" : "crash"));
            Again();
            keepDoorEnd_ = true;
            Start(via, via == Via::Pipes ? Door32(0, 0) : Door32(2, 3));
            AnswerProbe();
            ASSERT_TRUE(Until([&] { return MenuShown(via == Via::Socket); }));
            ASSERT_NE(::fcntl(doorOut_, F_GETFL) & O_NONBLOCK, 0) << "non-blocking while the door runs";
            int status = 0;
            switch (end) {
                case End::Quit:
                    Send("22s");
                    EXPECT_EQ(ExitCode(), 0);
                    break;
                case End::Hangup:
                    ::kill(pid_, SIGHUP);
                    EXPECT_EQ(ExitCode(), 255);
                    break;
                case End::Crash:
                    ::kill(pid_, SIGABRT);
                    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
                    pid_ = -1;
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
                    break;
            }
            EXPECT_EQ(::fcntl(doorOut_, F_GETFL) & O_NONBLOCK, 0);
        }
    }
}

// A run-time error's report is the caller's to see, whichever the line,
// below the last screen: the pictures drawn before it stay.
TEST_F(DoorLine, AReportReachesTheCaller) {
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket" : "pipes");
        Again();
        // The menu's last picture: the others are drawn when it fails.
        fs::remove(dir_ / "select.krx");
        Start(socket ? Via::Socket : Via::Pipes, socket ? Door32(2, 3) : Door32(0, 0));
        AnswerProbe();
        EXPECT_EQ(ExitCode(), 2);
        Until([&] { return Pump(); });
        const std::regex report("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
        EXPECT_TRUE(std::regex_search(got_, report)) << got_;
        // What the caller is left with: the pictures, and the report on
        // the bottom rows.
        const auto screen = Screen(socket);
        EXPECT_GE(BlockRows(socket), 10);
        bool shown = false;
        for (int r = 20; r < 25; ++r) shown = shown || screen.Row(r).starts_with("Runtime error 002 at ");
        EXPECT_TRUE(shown) << "the report is not on the caller's last screen";
        // Standard output has it too, as always; on pipes that is the line.
        if (socket) {
            EXPECT_TRUE(std::regex_match(Slurp(dir_ / "out"), report)) << Slurp(dir_ / "out");
        }
        ASSERT_EQ(Log().size(), 2U);
        EXPECT_TRUE(std::regex_search(Log()[1], std::regex(R"(end: Runtime error 002 at [0-9A-F:]{9}\., exit 2, )"
                                                           R"(nothing filed: no form was completed$)")))
            << Log()[1];
    }
}

// The sixel menu stays off the bottom row, where a picture would scroll the
// caller's screen, and the text after it has its cursor back.
TEST_F(DoorLine, ASixelCallerKeepsTheBottomRowAndGetsTheCursorBack) {
    Start(Via::Socket, Door32(2, 3));
    AnswerProbe("\x1b[?62;4c");
    ASSERT_TRUE(Received("\x1bP"));
    ASSERT_TRUE(Until([&] { return got_.find("\x1b\\", got_.find("\x1bP")) != std::string::npos; }));
    const std::regex picture(R"(\x1b\[(\d+);(\d+)H\x1bP0;1;0q"1;1;(\d+);(\d+))");
    int pictures = 0;
    for (std::sregex_iterator i(got_.begin(), got_.end(), picture), e; i != e; ++i, ++pictures) {
        const int row = std::stoi((*i)[1]), height = std::stoi((*i)[4]);
        // The door takes the caller's cells for 8 x 16 pixels.
        EXPECT_LE((row - 1) * 16 + height, 24 * 16) << i->str();
    }
    EXPECT_GE(pictures, 1);
    Send("s");
    ASSERT_TRUE(Received("KoRAX APP"));
    ASSERT_TRUE(Received("HANDLE:"));
    // The cursor shown again after the picture hid it.
    const std::size_t hidden = got_.rfind("\x1b[?25l"), shown = got_.rfind("\x1b[?25h");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_TRUE(shown != std::string::npos && shown > hidden) << "the form's cursor is hidden";
    Send("\x1c");
    EXPECT_EQ(ExitCode(), 255);
}

// A DOOR32.SYS that names standard input or output as its socket: the line
// is where it really is, and the keys come from it.
TEST_F(DoorLine, ADropFileNamingStandardInputOrOutputReadsTheLine) {
    const struct {
        const char* what;
        Via via;
        int handle;
    } cases[] = {
        {"descriptor 0, a pipe", Via::Pipes, 0},
        {"descriptor 1, a pipe", Via::Pipes, 1},
        {"descriptor 0, the telnet socket itself", Via::StdioSocket, 0},
        {"descriptor 1, the telnet socket itself", Via::StdioSocket, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Again();
        const bool telnet = c.via == Via::StdioSocket;
        Start(c.via, Door32(2, c.handle));
        AnswerProbe();
        ASSERT_TRUE(ToTheForm(telnet));
        // Telnet on the socket: a doubled 255 is one character, echoed doubled.
        if (telnet) {
            const std::size_t before = got_.size();
            Send("\xff\xff");
            EXPECT_TRUE(Until([&] { return got_.find("\xff\xff", before) != std::string::npos; })) << got_.substr(before);
        }
        Send("\x1c");
        EXPECT_EQ(ExitCode(), 255);
    }
}

// A board that names the drop file's folder (Mystic's %P, ENiGMA's
// {dropFileDir}): its DOOR32.SYS, else its DOOR.SYS, in any case.
TEST_F(DoorLine, ADropFileFolderGivesItsDoor32SysOrDoorSys) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* node;
    } cases[] = {
        {"both, and more", {{"door32.sys", Door32(0, 0)}, {"DOOR.SYS", kxtest::DoorSysFile(600)}, {"CHAIN.TXT", "x"}}, "node3"},
        {"DOOR.SYS alone", {{"Door.Sys", kxtest::DoorSysFile(600)}}, "node2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Again();
        fs::create_directory(dir_ / "node");
        for (const auto& [name, bytes] : c.files) std::ofstream(dir_ / "node" / name, std::ios::binary) << bytes;
        Start(Via::Pipes, "", {"--door", "node"});
        AnswerProbe();
        ASSERT_TRUE(Until([&] { return MenuShown(false); }));
        ASSERT_EQ(Live().size(), 1U);
        EXPECT_NE(Live()[0].filename().string().find(c.node), std::string::npos) << Live()[0];
        Send("22s");
        EXPECT_EQ(ExitCode(), 0);
    }
}

TEST_F(DoorLine, AnUnusableDropFileOrOptionSaysSoOnOneLine) {
    const struct {
        std::string drop;
        std::vector<std::string> args;
        const char* says;     // to the caller
        const char* logged;   // to the sysop, besides
    } cases[] = {
        {"", {}, "the drop file is no DOOR32.SYS or DOOR.SYS a door can use: the file is empty", "/DOOR.SYS)"},
        {"garbage\r\n", {}, "line 1 is neither", "/DOOR.SYS)"},
        {Door32(2, 9), {}, "the drop file hands over socket 9, which this process was not given", "/DOOR.SYS)"},
        {Door32(0, 0), {"--idle", "0"}, "--idle needs a number of minutes above 0, not \"0\"", ""},
        {Door32(0, 0), {"--idle", "soon"}, "--idle needs", ""},
        {"", {"--door", "empty"}, "the drop file's folder holds no DOOR32.SYS or DOOR.SYS", "/empty)"},
        {"", {"--door", "/dev/zero"}, "the drop file is larger than 64 KB", "(/dev/zero)"},
        {"", {"--door", "nowhere.sys"}, "the drop file cannot be read: No such file or directory", "/nowhere.sys)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Again();
        fs::create_directory(dir_ / "empty");
        fs::create_directory(dir_ / "apps");
        Start(Via::Pipes, c.drop, c.args);
        EXPECT_EQ(ExitCode(), 1);
        EXPECT_EQ(got_, "") << "nothing reaches the caller's screen";
        // Standard error, which a board may show the caller: one line, and
        // no path on the server.
        const std::string err = Slurp(dir_ / "err");
        EXPECT_EQ(err.find("kxapp: the door cannot start: "), 0U) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(err.find(dir_.string()), std::string::npos) << err;
        // The sysop's log: the same, and where.
        const auto log = Log();
        ASSERT_EQ(log.size(), 1U);
        EXPECT_NE(log[0].find(": cannot start: "), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(c.says), std::string::npos) << log[0];
        EXPECT_TRUE(log[0].ends_with(c.logged)) << log[0];
        // A door refused makes no folder for its call.
        EXPECT_TRUE(Live().empty());
    }
    // Where the applications folder does not exist, a refusal does not make it.
    Again();
    Start(Via::Pipes, "garbage");
    EXPECT_EQ(ExitCode(), 1);
    EXPECT_FALSE(fs::exists(dir_ / "apps"));
}

// A door that cannot reach DIR to log why it cannot start tells the
// system's log, as any daemon does.
TEST_F(DoorLine, AStartUpErrorThatCannotReachTheFolderGoesToTheSystemLog) {
    // The system log's socket, in place of /dev/log for the door alone.
    fs::create_directory(dir_ / "dev");
    const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(log, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string at = (dir_ / "dev" / "log").string();
    ASSERT_LT(at.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, at.c_str());
    ASSERT_EQ(::bind(log, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    for (const char* dev : {"null", "zero", "urandom", "full"}) std::ofstream(dir_ / "dev" / dev);
    const fs::path dev = dir_ / "dev";
    const bool started = StartInOwnNamespace(Via::Pipes, Door32(0, 0), {"--applications", "/proc/kxapp/no-such"}, [&] {
        for (const char* d : {"null", "zero", "urandom", "full"}) {
            if (::mount(("/dev/" + std::string(d)).c_str(), (dev / d).c_str(), nullptr, MS_BIND, nullptr) != 0)
                return false;
        }
        return ::mount(dev.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
    });
    if (!started) {
        ::close(log);
        GTEST_SKIP() << "no mount namespace allowed here";
    }
    EXPECT_EQ(ExitCode(), 1);
    pollfd p{log, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "nothing reached the system log";
    char buf[1024];
    const ssize_t n = ::recv(log, buf, sizeof buf, 0);
    ::close(log);
    ASSERT_GT(n, 0);
    const std::string logged(buf, static_cast<std::size_t>(n));
    EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^<11>.* kxapp\[\d+\]: door cannot start: the applications )"
                                                     R"(folder cannot be made: .* \(/proc/kxapp/no-such\)$)")))
        << logged;
    EXPECT_EQ(Slurp(dir_ / "err").find("/proc/kxapp"), std::string::npos) << Slurp(dir_ / "err");
}

}  // namespace
