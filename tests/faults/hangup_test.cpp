// kxapp in a terminal that hangs up half-way through the form: a SIGHUP
// while the terminal lives on, and the terminal itself going away. Both end
// with 255, no report, and the whole buffers written kept on the disk; a
// terminal that lives on gets its mode back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

class Hangup : public ::testing::Test {
   protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kxfault-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        socket_ = "kxfault-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR))
            if (e.path().extension() == ".krx" || e.path().extension() == ".KRX")
                fs::copy_file(e.path(), dir_ / e.path().filename());
    }
    void TearDown() override {
        Tmux("kill-server");
        fs::remove_all(dir_);
    }

    std::string Tmux(const std::string& args) const {
        return Sh("tmux -L " + socket_ + " " + args + " 2>/dev/null");
    }
    bool ScreenHas(const std::string& text) const {
        return Tmux("capture-pane -p").find(text) != std::string::npos;
    }

    // kxapp in a pane of its own tmux server, past the menu and three long
    // answers into the form: two 128-byte buffers have reached the disk.
    // The shell around it ignores hang-ups, to note the exit code and the
    // terminal's mode after.
    void StartAndAnswerThree() {
        const std::string script =
            "trap '' HUP; cd " + Quote(dir_.string()) +
            " && stty -a > stty.before; env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(KXAPP) +
            " > out 2> err; code=$?; stty -a > stty.after 2>/dev/null; echo $code > rc.new;"
            " mv rc.new rc; exec sleep 600";
        Tmux("-f /dev/null new-session -d -x 100 -y 30 " + Quote("sh -c " + Quote(script)));
        ASSERT_TRUE(WaitFor([&] { return Tmux("capture-pane -p").find("\xe2\x96") != std::string::npos; }));
        Tmux("send-keys s");
        for (const char* prompt : {"HANDLE:", "REAL NAME:", "BOARD NAME:", "BBS MAILER NODE:"}) {
            ASSERT_TRUE(WaitFor([&] { return ScreenHas(prompt); })) << prompt << "\n"
                                                                    << Tmux("capture-pane -p");
            if (std::string(prompt) == "BBS MAILER NODE:") break;
            Tmux("send-keys -l " + std::string(100, 'h'));
            Tmux("send-keys Enter");
        }
        ASSERT_TRUE(WaitFor(
            [&] { return fs::exists(dir_ / "KXNET.APP") && fs::file_size(dir_ / "KXNET.APP") == 256; }));
        Tmux("send-keys -l half");
        ASSERT_TRUE(WaitFor([&] { return ScreenHas("BBS MAILER NODE:half"); }));
    }

    int ExitCode() const {
        if (!WaitFor([&] { return fs::exists(dir_ / "rc"); })) return -1;
        return std::stoi(Slurp(dir_ / "rc"));
    }

    void ExpectWholeBuffersKept() const {
        const std::string h(100, 'h');
        const std::string lines = "HANDLE:" + h + "\r\nREAL NAME:" + h + "\r\nBOARD NAME:" + h + "\r\n";
        EXPECT_EQ(Slurp(dir_ / "KXNET.APP"), lines.substr(0, 256));
        EXPECT_EQ(Slurp(dir_ / "out"), "");
    }

    fs::path dir_;
    std::string socket_;
};

TEST_F(Hangup, ASighupEndsWith255AndRestoresTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(StartAndAnswerThree());
    const int shell = std::stoi(Tmux("display -p '#{pane_pid}'"));
    const std::string child =
        Slurp("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    ASSERT_FALSE(child.empty());
    ::kill(std::stoi(child), SIGHUP);
    EXPECT_EQ(ExitCode(), 255);
    ExpectWholeBuffersKept();
    EXPECT_TRUE(WaitFor([&] { return ScreenHas("half^C"); })) << Tmux("capture-pane -p");
    EXPECT_EQ(Slurp(dir_ / "stty.before"), Slurp(dir_ / "stty.after"));
}

TEST_F(Hangup, TheTerminalGoingAwayEndsWith255) {
    ASSERT_NO_FATAL_FAILURE(StartAndAnswerThree());
    // The server closes the pane's terminal: kxapp gets the hang-up and a
    // terminal that reads and writes no more.
    Tmux("kill-server");
    EXPECT_EQ(ExitCode(), 255);
    ExpectWholeBuffersKept();
}

}  // namespace
