// The unpacked package run as a user runs it: from an empty directory, in a
// real window under a private Xvfb, with its pictures from the installed
// set beside it. The screen is read back through the screenshot key, and
// every wait is for something seen, with a deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/package/deb.h"
#include "tests/support/png_file.h"
#include "tests/support/shell.h"
#include "tests/support/window_app.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;
using kxtest::Command;
using kxtest::Slurp;

namespace {

const char* const kPictures[] = {"QUIT.krx",   "INFO.KRX",  "APPLY.KRX", "Korax.krx",
                                 "select.krx", "black.krx", "Arrow.krx"};

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class Unpacked : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kxtest::DebPath())) << kxtest::DebPath() << " was not built";
        root_ = kxtest::Unpack("kxunpackedXXXXXX");
        ASSERT_FALSE(root_.empty());
        work_ = root_ / "work";  // beside usr/, not in it
        fs::create_directories(work_ / "empty");
        fs::create_directories(work_ / "logs");
        shots_ = kxtest::Screenshots(Empty());
    }

    void TearDown() override {
        if (app_ > 0) {
            kill(app_, SIGKILL);
            waitpid(app_, nullptr, 0);
        }
        xvfb_.Stop();
        if (!root_.empty()) fs::remove_all(root_);
    }

    fs::path Installed(const std::string& path) const { return root_ / "usr" / path; }
    fs::path Empty() const { return work_ / "empty"; }

    // Starts the unpacked kxapp in the empty directory and waits for its
    // window, named by `title`, to show and take the focus.
    void Start(const std::string& title = kxtest::kAppWindow) {
        ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
        app_ = kxtest::LaunchInWindow(
            {Installed("bin/kxapp"), Empty(), work_ / "logs/stdout", work_ / "logs/stderr", KX_LSAN_SUPP, {}, {}});
        window_ = kxtest::WaitForWindow(title);
        ASSERT_FALSE(window_.empty()) << "no window named " << title;
        ASSERT_TRUE(kxtest::Focus(window_));
    }

    void Keys(const std::vector<std::string>& keys) { ASSERT_TRUE(kxtest::PressKeys(keys)); }

    // The menu with its arrow at apply, as kxpic draws it from the installed set.
    kxtest::RgbImage MenuFromTheInstalledSet() {
        const fs::path png = work_ / "logs/menu.png";
        EXPECT_TRUE(Command({Installed("bin/kxpic").string(), "menu", Installed("share/kxapp").string(),
                             "apply", png.string()}));
        return kxtest::ReadPng(png).value_or(kxtest::RgbImage{});
    }

    void WaitForMenu(const char* when) {
        const kxtest::RgbImage menu = MenuFromTheInstalledSet();
        ASSERT_EQ(menu.width, 640);
        EXPECT_TRUE(shots_.WaitFor([&](const kxtest::Screenshot& s) {
            return s.image.width == menu.width && s.image.height == menu.height && s.image.rgb == menu.rgb;
        })) << "no menu "
            << when;
    }

    // Waits for a text row to read `row` alone, its answer's prompt.
    void WaitForRow(const std::string& row) {
        EXPECT_TRUE(shots_.WaitFor([&](const kxtest::Screenshot& s) { return s.HasRow(row); }))
            << "no row \"" << row << "\"";
    }

    int WaitExit() { return kxtest::WaitExit(app_); }

    kxtest::Xvfb xvfb_;
    fs::path root_, work_;
    pid_t app_ = -1;
    std::string window_;
    kxtest::Screenshots shots_;
};

TEST_F(Unpacked, FindsItsPicturesFromWhereverItLies) {
    // A link to it, as in ~/bin, finds the set beside the file itself; a copy
    // of the binary on its own has none, as a build tree's binary.
    fs::create_directories(work_ / "bin");
    fs::create_symlink(Installed("bin/kxapp"), work_ / "bin/linked");
    fs::copy_file(Installed("bin/kxapp"), work_ / "bin/alone");
    const struct {
        fs::path program;
        std::string says;
    } cases[] = {
        {Installed("bin/kxapp"), "then from\n" + Installed("share/kxapp").string() + ".\n"},
        {work_ / "bin/linked", "then from\n" + Installed("share/kxapp").string() + ".\n"},
        {work_ / "bin/alone", ";\nno installed set was found beside the program.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.string());
        std::string help;
        ASSERT_TRUE(Command({c.program.string(), "--help"}, &help));
        EXPECT_NE(help.find(c.says), std::string::npos) << help;
    }
}

TEST_F(Unpacked, ApplyRoadFromAnEmptyDirectoryWritesTheFileThere) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitForMenu("at start"));
    Keys({"s"});
    // Each answer waits for its prompt, alone on its row: the keyboard holds
    // 15 keys, as the PC's did.
    const struct {
        const char* prompt;
        const char* typed;
    } answers[] = {
        {"HANDLE:", "Sysop"},
        {"REAL NAME:", "Ann Lee"},
        {"BOARD NAME:", "Home Port"},
        {"BBS MAILER NODE:", "1:2/3"},
        {"BBS PROG:", "Maximus"},
        {"CITY/STATE:", "Reno/NV"},
        {"VOICE NUMBER:", "555-0100"},
        {"1:", "Bo"},
        {"2:", "Cy"},
        {"3:", "Di"},
        {"1:", "N1"},
        {"2:", "N2"},
        {"3:", "N3"},
        {"MODEM/TYPE:", "2400"},
        {"HOW MANY TIMES A WEEK DO YOU POLL:", "3"},
        {"AFFILIATIONS:", "none"},
        {"MAILER TYPE:", "Binkley"},
        {"1:", "Hi."},
        {"2:", ""},
        {"3:", "Bye."},
    };
    for (const auto& a : answers) {
        ASSERT_NO_FATAL_FAILURE(WaitForRow(a.prompt));
        if (*a.typed != '\0') {
            ASSERT_TRUE(Command({"xdotool", "type", "--delay", "10", a.typed}));
        }
        Keys({"Return"});
    }
    ASSERT_NO_FATAL_FAILURE(WaitForMenu("after the form"));

    EXPECT_EQ(Slurp(Empty() / "KXNET.APP"),
              "HANDLE:Sysop\r\nREAL NAME:Ann Lee\r\nBOARD NAME:Home Port\r\nBBS MAILER NODE:1:2/3\r\n"
              "BBS PROG:Maximus\r\nCITY/STATE:Reno/NV\r\nVOICE NUMBER:555-0100\r\n\r\n"
              "THREE CO'S:\r\nBo,Cy,Di\r\n\r\nTHREE NETS:\r\nN1,N2,N3\r\n\r\n"
              "MODEM SPEED/TYPE:2400\r\nPOLL:3\r\nAFFILIATIONS:none\r\nMAILER:Binkley\r\n\r\n"
              "ESSAY:\r\n\r\nHi.\r\n\r\nBye.\r\n");
    // Nothing was written beside the pictures.
    EXPECT_EQ(Names(Installed("share/kxapp")),
              std::set<std::string>(std::begin(kPictures), std::end(kPictures)));

    Keys({"2", "2", "s"});
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(Slurp(work_ / "logs/stdout"), "");
}

TEST_F(Unpacked, APictureMissingFromTheSetEndsWithTwo) {
    ASSERT_TRUE(fs::remove(Installed("share/kxapp/Korax.krx")));
    ASSERT_NO_FATAL_FAILURE(Start("^Runtime error 002 at "));
    Keys({"space"});
    EXPECT_EQ(WaitExit(), 2);
    const std::string out = Slurp(work_ / "logs/stdout");
    EXPECT_TRUE(std::regex_match(out, std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << out;
}

TEST_F(Unpacked, DesktopEntryStartsItInTheHomeFolder) {
    // Launched as a desktop launches it, from elsewhere: the application
    // file appears in the home folder once the form starts.
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    const fs::path home = work_ / "home", elsewhere = work_ / "elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere);
    const std::string env =
        "cd " + kxtest::Quote(elsewhere.string()) + " && HOME=" + kxtest::Quote(home.string()) +
        " PATH=" + kxtest::Quote(Installed("bin").string()) + ":/usr/bin:/bin" +
        " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions=" KX_LSAN_SUPP " ";
    ASSERT_TRUE(
        Command({"sh", "-c",
                 env + "gio launch " + kxtest::Quote(Installed("share/applications/kxapp.desktop").string()) +
                     " </dev/null >/dev/null 2>&1"}));
    window_ = kxtest::WaitForWindow(kxtest::kAppWindow);
    ASSERT_FALSE(window_.empty()) << "no window";
    std::string pid;
    ASSERT_TRUE(Command({"xdotool", "getwindowpid", window_}, &pid));
    const pid_t launched = std::stoi(pid);
    ASSERT_TRUE(kxtest::Focus(window_));
    Keys({"s"});
    EXPECT_TRUE(kxtest::WaitFor([&] { return fs::exists(home / "KXNET.APP"); }));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Not a child of the test's: it is ended as the break key would end it.
    kill(launched, SIGTERM);
    EXPECT_TRUE(kxtest::WaitFor([&] {
        const std::string stat = Slurp("/proc/" + std::to_string(launched) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
}

}  // namespace
