// The unpacked package run as a user runs it: from an empty directory, in a
// real window under a private Xvfb, with its pictures from the installed
// set beside it. The screen is read back through the screenshot key, and
// every wait is for something seen, with a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/package/deb.h"
#include "tests/support/png_file.h"
#include "tests/support/shell.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What the screenshot key leaves: the frame and, of a text screen, its rows.
struct Shot {
    kxtest::RgbImage image;
    std::vector<std::string> rows;
};

class Unpacked : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kxtest::DebPath())) << kxtest::DebPath() << " was not built";
        root_ = kxtest::Unpack("kxunpackedXXXXXX");
        ASSERT_FALSE(root_.empty());
        work_ = root_ / "work";  // beside usr/, not in it
        fs::create_directories(work_ / "empty");
        fs::create_directories(work_ / "logs");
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
    void Start(const std::string& title = "^kxapp$") {
        ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
        const std::string program = Installed("bin/kxapp").string();
        const std::string out = (work_ / "logs/stdout").string(), err = (work_ / "logs/stderr").string();
        app_ = fork();
        if (app_ == 0) {
            if (chdir(Empty().c_str()) != 0) _exit(127);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LSAN_OPTIONS", "suppressions=" KX_LSAN_SUPP, 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        window_ = kxtest::WaitForWindow(title);
        ASSERT_FALSE(window_.empty()) << "no window named " << title;
        ASSERT_TRUE(kxtest::Focus(window_));
    }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv{"xdotool", "key", "--delay", "10"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Command(argv));
    }

    std::optional<Shot> TakeShot() {
        Keys({"ctrl+F5"});
        std::string n = std::to_string(++shots_);
        const fs::path base =
            Empty() / ("kxapp-" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n);
        Shot s;
        if (!kxtest::WaitFor([&] {
                auto image = kxtest::ReadPng(base.string() + ".png");
                if (image) s.image = std::move(*image);
                return image.has_value();
            }))
            return std::nullopt;
        if (s.image.height == 400 && !kxtest::WaitFor([&] {
                return (s.rows = kxtest::Lines(Slurp(base.string() + ".txt"))).size() == 25;
            }))
            return std::nullopt;
        return s;
    }

    // Takes screenshots until one shows what `ok` wants.
    bool WaitForScreen(const std::function<bool(const Shot&)>& ok) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const auto s = TakeShot();
            if (!s) return false;
            if (ok(*s)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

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
        EXPECT_TRUE(WaitForScreen([&](const Shot& s) {
            return s.image.width == menu.width && s.image.height == menu.height && s.image.rgb == menu.rgb;
        })) << "no menu "
            << when;
    }

    // Waits for a text row to read `row` alone, its answer's prompt.
    void WaitForRow(const std::string& row) {
        EXPECT_TRUE(WaitForScreen([&](const Shot& s) {
            for (const auto& r : s.rows)
                if (RightTrimmed(r) == row) return true;
            return false;
        })) << "no row \""
            << row << "\"";
    }

    int WaitExit() { return kxtest::WaitExit(app_); }

    kxtest::Xvfb xvfb_;
    fs::path root_, work_;
    pid_t app_ = -1;
    std::string window_;
    int shots_ = 0;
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
    window_ = kxtest::WaitForWindow("^kxapp$");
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
