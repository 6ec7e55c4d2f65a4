// kxapp in a terminal that hangs up half-way through the form: a SIGHUP
// while the terminal lives on, and the terminal itself going away. Both end
// with 255, no report, and the whole buffers written kept on the disk; a
// terminal that lives on gets its mode back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/shell.h"

namespace fs = std::filesystem;
using kxtest::Slurp;

namespace {

class Hangup : public ::testing::Test, protected kxtest::TmuxPane {
   protected:
    void SetUp() override {
        dir_ = kxtest::MakeTempDir("/tmp/kxfault-XXXXXX");
        ASSERT_FALSE(dir_.empty());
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

    // kxapp in a pane of its own tmux server, past the menu and three long
    // answers into the form: two 128-byte buffers have reached the disk.
    // The shell around it ignores hang-ups, to note the exit code and the
    // terminal's mode after.
    void StartAndAnswerThree() {
        StartInPane(kxtest::Quote(KXAPP), "trap '' HUP; ");
        ASSERT_TRUE(WaitFor([&] { return ScreenHas("\xe2\x96"); }));
        Keys("s");
        for (const char* prompt : {"HANDLE:", "REAL NAME:", "BOARD NAME:", "BBS MAILER NODE:"}) {
            ASSERT_TRUE(WaitFor([&] { return ScreenHas(prompt); })) << prompt << "\n" << Screen();
            if (std::string(prompt) == "BBS MAILER NODE:") break;
            Type(std::string(100, 'h'));
            Keys("Enter");
        }
        ASSERT_TRUE(WaitFor(
            [&] { return fs::exists(dir_ / "KXNET.APP") && fs::file_size(dir_ / "KXNET.APP") == 256; }));
        Type("half");
        ASSERT_TRUE(WaitFor([&] { return ScreenHas("BBS MAILER NODE:half"); }));
    }

    void ExpectWholeBuffersKept() const {
        const std::string h(100, 'h');
        const std::string lines = "HANDLE:" + h + "\r\nREAL NAME:" + h + "\r\nBOARD NAME:" + h + "\r\n";
        EXPECT_EQ(Slurp(dir_ / "KXNET.APP"), lines.substr(0, 256));
        EXPECT_EQ(Slurp(dir_ / "out"), "");
    }
};

TEST_F(Hangup, ASighupEndsWith255AndRestoresTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(StartAndAnswerThree());
    const pid_t child = Program();
    ASSERT_GT(child, 0);
    ::kill(child, SIGHUP);
    EXPECT_EQ(ExitCode(), 255);
    ExpectWholeBuffersKept();
    EXPECT_TRUE(WaitFor([&] { return ScreenHas("half^C"); })) << Screen();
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
