// The terminal front end end to end: the probe program and kxapp itself run
// in a tmux pane of their own server; keys go in through send-keys and the
// screen is read back with capture-pane, waiting for what is expected.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace fs = std::filesystem;
using kxtest::Quote;
using kxtest::Sh;
using kxtest::Slurp;

namespace {

class TermRun : public ::testing::Test, protected kxtest::TmuxPane {
   protected:
    void SetUp() override {
        dir_ = kxtest::MakeTempDir("/tmp/kxterm-XXXXXX");
        ASSERT_FALSE(dir_.empty());
        socket_ = "kxterm-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
    }
    void TearDown() override {
        Tmux("kill-server");
        fs::remove_all(dir_);
    }

    // Runs `command` in a 100 x 30 pane that resizing the window reaches.
    void Start(const std::string& command) {
        StartInPane(command);
        Tmux("set-option -g window-size manual");
    }

    void ExpectTerminalRestored() { EXPECT_EQ(Slurp(dir_ / "stty.before"), Slurp(dir_ / "stty.after")); }
    void CopyPictures() {
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".krx" || ext == ".KRX") fs::copy_file(e.path(), dir_ / e.path().filename());
        }
    }
    // The menu (or any picture) is up: many rows of block symbols.
    bool PictureShown() const {
        std::istringstream s(Screen());
        std::string line;
        int rows = 0;
        while (std::getline(s, line)) rows += line.find("\xe2\x96") != std::string::npos ? 1 : 0;
        return rows >= 20;
    }

    static inline int count_ = 0;
};

TEST_F(TermRun, KeysReachTheProgramAsOnThePc) {
    Start(std::string(KX_TERM_PROBE) + " keys.log");
    ASSERT_TRUE(WaitFor([&] {
        return ScreenHas("probe \xe2\x98\xba\xe2\x96\x91\xe2\x89\xa1\xc2\xb7 ready");
    })) << Screen();
    // The probe's line in light red, exactly: tmux takes direct colour.
    EXPECT_TRUE(
        std::regex_search(Screen(true), std::regex("\x1b\\[38;2;255;85;85m(\x1b\\[48;2;0;0;0m)?probe")))
        << Screen(true);

    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Up", "0,72"},      {"Down", "0,80"},     {"Left", "0,75"},  {"Right", "0,77"}, {"Home", "0,71"},
        {"End", "0,79"},     {"PPage", "0,73"},    {"NPage", "0,81"}, {"IC", "0,82"},    {"DC", "0,83"},
        {"F1", "0,59"},      {"F5", "0,63"},       {"F10", "0,68"},   {"F11", "0,133"},  {"F12", "0,134"},
        {"C-Left", "0,115"}, {"C-Right", "0,116"}, {"M-a", "0,30"},   {"BTab", "0,15"},  {"Enter", "13"},
        {"BSpace", "8"},     {"Tab", "9"},         {"C-c", "3"},      {"C-a", "1"},      {"x", "120"},
    };
    std::string want;
    for (const auto& [name, code] : keys) {
        Keys(name);
        want += code + "\n";
        // One at a time, so that no key stands within an Esc's 25 ms.
        ASSERT_TRUE(WaitFor([&] { return Slurp(dir_ / "keys.log") == want; }))
            << name << ": " << Slurp(dir_ / "keys.log");
    }
    Type("\xc3\xa9");  // é
    Keys("Escape");
    want += "130\n27\n";
    ASSERT_TRUE(WaitFor([&] { return Slurp(dir_ / "keys.log") == want; })) << Slurp(dir_ / "keys.log");
    Keys("q");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Slurp(dir_ / "keys.log"), want + "end\n");
    EXPECT_EQ(Slurp(dir_ / "out"), "") << "standard output carries only the report";
    ExpectTerminalRestored();
}

TEST_F(TermRun, BreakKeyAndSignalsEndWith255) {
    for (const std::string how : {"ctrl-backslash", "SIGTERM", "SIGHUP"}) {
        SCOPED_TRACE(how);
        // A server of its own for each way: a new session must not reach
        // the previous server while it is still going away.
        Tmux("kill-server");
        socket_ += "-" + how;
        fs::remove(dir_ / "rc");
        Start(std::string(KX_TERM_PROBE) + " keys.log");
        ASSERT_TRUE(WaitFor([&] { return ScreenHas("ready"); })) << Screen();
        if (how == "ctrl-backslash") {
            Keys("'C-\\'");
        } else {
            const pid_t child = Program();  // the probe
            ASSERT_GT(child, 0);
            ::kill(child, how == "SIGTERM" ? SIGTERM : SIGHUP);
        }
        EXPECT_EQ(ExitCode(), 255);
        EXPECT_TRUE(ScreenHas("^C")) << Screen();
        ExpectTerminalRestored();
    }
}

TEST_F(TermRun, ResizeRepaintsAndSmallTerminalGetsANotice) {
    Start(std::string(KX_TERM_PROBE) + " keys.log");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("ready"); })) << Screen();
    Tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("kxapp needs a terminal of at least 80 x 24"); })) << Screen();
    EXPECT_FALSE(ScreenHas("ready"));
    Tmux("resize-window -x 90 -y 26");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("probe") && !ScreenHas("kxapp needs"); })) << Screen();
    Keys("q");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TermRun, GraphicsShowAsSymbolsInTmux) {
    Start(std::string(KX_TERM_PROBE) + " keys.log g");
    // A red square at the top left: block symbols there, in red.
    ASSERT_TRUE(WaitFor([&] { return Screen(true).find("\xe2\x96") != std::string::npos; })) << Screen(true);
    const std::string first = Screen(true).substr(0, Screen(true).find('\n'));
    EXPECT_TRUE(first.find("255;85;85") != std::string::npos || first.find("203") != std::string::npos ||
                first.find("91m") != std::string::npos || first.find("38;5;") != std::string::npos)
        << first;
    Keys("x");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("ready"); })) << Screen();
    Keys("q");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(TermRun, ApplyRoadWritesTheFileAndQuitEndsWithZero) {
    CopyPictures();
    Start(KXAPP);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("s");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("HANDLE:"); })) << Screen();
    // The title in cyan, the first prompt in light blue, in the PC's own
    // colours.
    const std::string coloured = Screen(true);
    EXPECT_NE(
        coloured.find("\xc2\xb7\xc2\xb7\xc2\xb7\xe2\x89\xa1 KoRAX APP \xe2\x89\xa1\xc2\xb7\xc2\xb7\xc2\xb7"),
        std::string::npos)
        << coloured;
    EXPECT_TRUE(std::regex_search(coloured, std::regex("38;2;0;170;170m[^\n]*KoRAX APP"))) << coloured;
    EXPECT_TRUE(std::regex_search(coloured, std::regex("38;2;85;85;255m(\x1b\\[48;2;0;0;0m)?HANDLE:")))
        << coloured;

    // Each answer is typed once its prompt shows; the next prompt follows.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Bob", "REAL NAME:"},
        {"Bob Smith", "BOARD NAME:"},
        {"Dark Star", "BBS MAILER NODE:"},
        {"1:2/3", "BBS PROG:"},
        {"Maximus", "CITY/STATE:"},
        {"Oslo", "VOICE NUMBER:"},
        {"555-1234", "THREE CO'S:"},
        {"Ann", "2:"},
        {"Ben", "3:"},
        {"Cy", "THREE NETS:"},
        {"Fido", "2:"},
        {"", "3:"},
        {"Kx,1", "MODEM/TYPE:"},
        {"14400", "POLL:"},
        {"7", "AFFILIATIONS:"},
        {"none", "MAILER TYPE:"},
        {"Binkley", "ADDITIONAL COMMENTS:"},
        {"Hello", "2:"},
        {"there", "3:"},
    };
    for (const auto& [answer, prompt] : steps) {
        const std::string next = prompt;  // a lambda cannot capture a binding
        const std::string before = Screen();
        if (!answer.empty()) Type(answer);
        Keys("Enter");
        ASSERT_TRUE(WaitFor([&] {
            const std::string s = Screen();
            return s != before && s.rfind(next) != std::string::npos;
        })) << answer
            << " -> " << next << "\n"
            << Screen();
    }
    // Typed answers echo in white.
    EXPECT_TRUE(std::regex_search(Screen(true), std::regex("38;2;255;255;255m(\x1b\\[48;2;0;0;0m)?Hello")))
        << Screen(true);
    Type("\xc3\xa9t\xc3\xa9");  // "été" in code page 437
    Keys("Enter");

    const std::string want =
        "HANDLE:Bob\r\nREAL NAME:Bob Smith\r\nBOARD NAME:Dark Star\r\nBBS MAILER NODE:1:2/3\r\n"
        "BBS PROG:Maximus\r\nCITY/STATE:Oslo\r\nVOICE NUMBER:555-1234\r\n\r\nTHREE "
        "CO'S:\r\nAnn,Ben,Cy\r\n\r\n"
        "THREE NETS:\r\nFido,,Kx,1\r\n\r\nMODEM SPEED/TYPE:14400\r\nPOLL:7\r\nAFFILIATIONS:none\r\n"
        "MAILER:Binkley\r\n\r\nESSAY:\r\n\r\nHello\r\nthere\r\n\x82t\x82\r\n";
    ASSERT_TRUE(WaitFor([&] { return Slurp(dir_ / "KXNET.APP") == want; })) << Slurp(dir_ / "KXNET.APP");

    // Back at the menu: down twice to quit, choose it.
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("2");
    Keys("2");
    Keys("s");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Slurp(dir_ / "out"), "");
    ExpectTerminalRestored();
}

TEST_F(TermRun, InformationRoadReturnsToTheMenu) {
    CopyPictures();
    Start(KXAPP);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("2");
    Keys("s");
    // A text screen: no picture symbols, words instead.
    ASSERT_TRUE(WaitFor([&] { return !PictureShown() && ScreenHas("KoRAX"); })) << Screen();
    const std::string info = Screen();
    Keys("8");
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    EXPECT_NE(Screen(), info);
    Keys("'C-\\'");
    EXPECT_EQ(ExitCode(), 255);
    ExpectTerminalRestored();
}

TEST_F(TermRun, APastedAnswerIsKeptWhole) {
    CopyPictures();
    Start(KXAPP);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("s");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("HANDLE:"); })) << Screen();
    // Far more than the 15-key queue, arriving in one read.
    std::string pasted;
    for (int i = 0; i < 12; ++i) pasted += "pasted" + std::to_string(i) + ",";
    Type(pasted);
    Keys("Enter");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("REAL NAME:"); })) << Screen();
    Keys("'C-\\'");
    EXPECT_EQ(ExitCode(), 255);
    // The whole answer was echoed, wrapped after column 80.
    const std::string screen = Screen();
    EXPECT_NE(screen.find("HANDLE:" + pasted.substr(0, 73) + "\n" + pasted.substr(73) + "\n"),
              std::string::npos)
        << screen;
}

TEST_F(TermRun, MissingPictureReportsOnStandardOutput) {
    Start(KXAPP);  // no pictures in its directory
    EXPECT_EQ(ExitCode(), 2);
    EXPECT_TRUE(std::regex_match(Slurp(dir_ / "out"),
                                 std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << Slurp(dir_ / "out");
    ExpectTerminalRestored();
}

// In a terminal of 24 rows, xterm's own default, the text screens show the
// 24 of their 25 rows that hold the cursor's: the question and the answer
// being typed are always in view, to the form's last; the farewell ends as
// it does in 25 rows.
TEST_F(TermRun, In24RowsTheFormKeepsTheAnswerInView) {
    CopyPictures();
    StartInPane(KXAPP, "", 80, 24);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("s");
    const auto cursorRow = [&] {
        std::istringstream where(Tmux("display -p '#{cursor_y}'"));
        int y = -1;
        where >> y;
        std::istringstream lines(Screen());
        std::string line;
        for (int r = 0; r <= y && std::getline(lines, line); ++r) {
        }
        return line;
    };
    const std::vector<std::string> prompts = {
        "HANDLE:",
        "REAL NAME:",
        "BOARD NAME:",
        "BBS MAILER NODE:",
        "BBS PROG:",
        "CITY/STATE:",
        "VOICE NUMBER:",
        "1:",
        "2:",
        "3:",
        "1:",
        "2:",
        "3:",
        "MODEM/TYPE:",
        "POLL:",
        "AFFILIATIONS:",
        "MAILER TYPE:",
        "1:",
        "2:",
        "3:",
    };
    int answer = 0;
    for (const std::string& prompt : prompts) {
        SCOPED_TRACE(prompt);
        ASSERT_TRUE(WaitFor([&] { return cursorRow().find(prompt) != std::string::npos; })) << Screen();
        const std::string typed = "answer" + std::to_string(++answer);
        Type(typed);
        ASSERT_TRUE(WaitFor([&] { return cursorRow().find(prompt + typed) != std::string::npos; }))
            << Screen();
        Keys("Enter");
    }
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("2");
    Keys("2");
    Keys("s");
    EXPECT_EQ(ExitCode(), 0);
    std::istringstream where(Tmux("display -p '#{cursor_x} #{cursor_y}'"));
    int x = -1, y = -1;
    where >> x >> y;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    const std::string screen = Screen();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "                          APP by TorvandQ") << screen;
    ExpectTerminalRestored();
}

// In a terminal of exactly 80 x 25 the program's screen fills it: an end
// leaves that screen as it was, and the shell's prompt follows below what
// it shows, pushing off only the row the prompt itself needs.
TEST_F(TermRun, EndsLeaveTheLastScreenInAnExact80x25Terminal) {
    struct Case {
        const char* how;
        std::vector<std::string> keys;  // once the menu shows
        int code;
        const char* topRow;  // what the screen's top row shows then
        int history, cursorY;
    };
    const Case cases[] = {
        // The credit line on the top row, the prompt on the second.
        {"quit", {"2", "2", "s"}, 0, "                          APP by TorvandQ", 0, 1},
        // The form's title stays; "^C" after its first prompt, then the prompt below.
        {"break in the form", {"s", "'C-\\'"}, 255, "", 0, 4},
        // The picture fills the screen: the prompt's row is the only one
        // that goes into the history.
        {"break at the menu", {"'C-\\'"}, 255, nullptr, 1, 24},
    };
    CopyPictures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Tmux("kill-server");
        socket_ += "-";
        fs::remove(dir_ / "rc");
        StartInPane(KXAPP, "", 80, 25);
        ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
        for (const std::string& k : c.keys) {
            if (k == "'C-\\'" && std::string(c.how) == "break in the form") {
                ASSERT_TRUE(WaitFor([&] { return ScreenHas("HANDLE:"); })) << Screen();
            }
            Keys(k);
        }
        EXPECT_EQ(ExitCode(), c.code);
        std::istringstream where(Tmux("display -p '#{history_size} #{cursor_x} #{cursor_y}'"));
        int history = -1, x = -1, y = -1;
        where >> history >> x >> y;
        EXPECT_EQ(history, c.history);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, c.cursorY);
        const std::string screen = Screen();
        const std::string top = screen.substr(0, screen.find('\n'));
        if (c.topRow == nullptr) {
            EXPECT_NE(top.find("\xe2\x96"), std::string::npos) << "the picture's symbols: " << screen;
        } else if (*c.topRow != '\0') {
            EXPECT_EQ(top, c.topRow) << screen;
        } else {
            EXPECT_NE(top.find("KoRAX APP"), std::string::npos) << screen;
            EXPECT_NE(screen.find("HANDLE:^C\n"), std::string::npos) << screen;
        }
        ExpectTerminalRestored();
    }
}

// A run-time report is read on the row below what the program showed, in
// graphics and in text mode, whether standard output is the terminal (it
// lands there) or a file (it is the file's only bytes, and the terminal
// shows it as well).
TEST_F(TermRun, TheReportIsReadBelowWhatWasShown) {
    for (const bool graphics : {true, false}) {
        for (const bool toTerminal : {true, false}) {
            SCOPED_TRACE(std::string(graphics ? "graphics" : "text") + (toTerminal ? ", to the terminal" : ", to a file"));
            Tmux("kill-server");
            socket_ += "-";
            for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
            CopyPictures();
            if (graphics) {
                // The first picture draws, the second is missing.
                for (const auto& e : fs::directory_iterator(dir_))
                    if (e.path().filename() != "QUIT.krx") fs::remove(e.path());
            } else {
                fs::create_directory(dir_ / "KXNET.APP");  // the form cannot create it
            }
            const std::string command =
                toTerminal ? "sh -c 'exec \"$0\" > /dev/tty' " + Quote(KXAPP) : std::string(KXAPP);
            StartInPane(command, "", 80, 25);
            if (!graphics) {
                ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
                Keys("s");
            }
            const int code = ExitCode();
            EXPECT_EQ(code, graphics ? 2 : 5);
            const std::regex report("Runtime error 00[25] at [0-9A-F]{4}:[0-9A-F]{4}\\.");
            EXPECT_EQ(Slurp(dir_ / "out").empty(), toTerminal);
            if (!toTerminal) {
                EXPECT_TRUE(std::regex_match(Slurp(dir_ / "out"), std::regex(
                    "Runtime error 00[25] at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << Slurp(dir_ / "out");
            }
            std::vector<std::string> rows;
            std::istringstream lines(Screen());
            for (std::string line; std::getline(lines, line);) rows.push_back(line);
            ASSERT_EQ(rows.size(), 25U);
            int at = -1;
            for (int r = 0; r < 25; ++r)
                if (std::regex_match(rows[static_cast<std::size_t>(r)], report)) at = r;
            ASSERT_GE(at, 0) << "no report on the screen:\n" << Screen();
            const std::string history = Tmux("display -p '#{history_size}'");
            if (graphics) {
                // The picture's screen fills all 25 rows: the report and
                // its line end push two of them off, no more.
                EXPECT_EQ(at, 23);
                EXPECT_EQ(history, "2\n");
                EXPECT_NE(Screen().find("\xe2\x96"), std::string::npos) << "the picture stays";
            } else {
                // On the cursor's row below the form's title, which stays.
                EXPECT_EQ(history, "0\n");
                EXPECT_NE(rows[0].find("KoRAX APP"), std::string::npos) << Screen();
                EXPECT_GT(at, 0);
                for (int r = at + 1; r < 25; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)], "") << Screen();
            }
            ExpectTerminalRestored();
        }
    }
}

// From a text screen back to the menu nothing erases the screen first: the
// picture is painted straight over the text, every cell of the screen.
TEST_F(TermRun, TheMenuComesBackWithoutABlankScreen) {
    CopyPictures();
    Start(KXAPP);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("2");
    Keys("s");
    ASSERT_TRUE(WaitFor([&] { return !PictureShown() && ScreenHas("fast-growing net"); })) << Screen();
    // What the terminal is sent from here on.
    Tmux("pipe-pane -o " + Quote("cat > " + Quote((dir_ / "stream").string())));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "stream"); }));
    Keys("8");
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    // The end clears below what the program showed: not part of this.
    Tmux("pipe-pane");
    Keys("'C-\\'");
    EXPECT_EQ(ExitCode(), 255);
    const std::string stream = Slurp(dir_ / "stream");
    EXPECT_NE(stream.find("\xe2\x96"), std::string::npos) << "the picture was sent";
    for (const char* erase : {"\x1b[2J", "\x1b[J", "\x1b[0J", "\x1b[1J"})
        EXPECT_EQ(stream.find(erase), std::string::npos) << "an erase was sent";
    // None of the text is left on the screen.
    EXPECT_FALSE(ScreenHas("fast-growing net")) << Screen();
}

// KXAPP_GRAPHICS=blocks: the menu in the blocks every font has, where
// otherwise the finer quadrants and eighths come too.
TEST_F(TermRun, PlainBlocksAreAskedFor) {
    CopyPictures();
    // The symbols under U+2580 that are neither a full block nor a half.
    const auto finer = [](const std::string& screen) {
        int n = 0;
        for (std::size_t i = screen.find("\xe2\x96"); i != std::string::npos; i = screen.find("\xe2\x96", i + 1)) {
            const auto c = static_cast<unsigned char>(i + 2 < screen.size() ? screen[i + 2] : 0);
            const bool plain = c == 0x80 || c == 0x84 || c == 0x88 || c == 0x8c || c == 0x90 || c == 0xa0;
            n += c >= 0x80 && c <= 0x9f && !plain ? 1 : 0;
        }
        return n;
    };
    for (const bool plain : {false, true}) {
        Start(std::string(plain ? "env KXAPP_GRAPHICS=blocks " : "") + KXAPP);
        ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
        if (plain)
            EXPECT_EQ(finer(Screen()), 0) << Screen();
        else
            EXPECT_GT(finer(Screen()), 0) << Screen();
        Keys("'C-\\'");
        EXPECT_EQ(ExitCode(), 255);
        Tmux("kill-server");
    }
}

// A standard output with no reader left: the report cannot be written,
// and still the program ends with its code and gives the terminal back.
TEST_F(TermRun, AClosedOutputChangesNothingElse) {
    // The reader closes the pipe before the program starts.
    const std::string pipeline = "sh -c 'mkfifo go; { read x < go; \"$0\"; echo $? > code; } | { exec 0<&-; echo > go; }' " +
                                 Quote(KXAPP);
    Start(pipeline);  // no pictures: run-time error 2 at the first
    EXPECT_EQ(ExitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return !Slurp(dir_ / "code").empty(); }));
    EXPECT_EQ(Slurp(dir_ / "code"), "2\n");
    EXPECT_TRUE(ScreenHas("Runtime error 002 at ")) << Screen();
    ExpectTerminalRestored();
}

// Ctrl-J is byte 10, which the line editor ignores as the PC's did; a
// paste ends its lines with 13 (tmux, like xterm, mlterm and kitty, sends
// a pasted line end so), so pasted lines still make answers of their own.
TEST_F(TermRun, CtrlJIsIgnoredAndPastedLinesAreAnswers) {
    CopyPictures();
    Start(KXAPP);
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("s");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("HANDLE:"); })) << Screen();
    Type("Bo");
    Keys("C-j");
    Type("b");
    Keys("Enter");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("REAL NAME:"); })) << Screen();
    Tmux("set-buffer " + Quote("Bob Smith\nDark Star\n"));
    Tmux("paste-buffer");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("BBS MAILER NODE:"); })) << Screen();
    const std::string screen = Screen();
    EXPECT_NE(screen.find("HANDLE:Bob\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("REAL NAME:Bob Smith\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("BOARD NAME:Dark Star\n"), std::string::npos) << screen;
    Keys("'C-\\'");
    EXPECT_EQ(ExitCode(), 255);
}

// A desktop named that cannot be reached, with no runtime folder either:
// the terminal serves, and what the libraries under SDL say of it while a
// window is tried does not reach the user.
TEST_F(TermRun, AStaleDisplayGivesTheTerminalQuietly) {
    CopyPictures();
    // SDL's try at the display leaves libdbus's buffers, which only the
    // leak checker of a sanitized build would mention.
    Start("env -u XDG_RUNTIME_DIR DISPLAY=:4097 LSAN_OPTIONS=print_suppressions=0:suppressions=" KX_LSAN_SUPP
          " " +
          std::string(KXAPP));
    ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << Screen();
    Keys("'C-\\'");
    EXPECT_EQ(ExitCode(), 255);
    EXPECT_EQ(Slurp(dir_ / "err"), "");
}

// A new session has no controlling terminal; with no desktop either (none
// named, or one named that cannot be reached, where SDL would fall back to a
// window nobody sees), the console goes to standard error, after a line that
// says how to get a terminal.
TEST(NoTerminal, GraphicsErrorLineOnStandardError) {
    for (const std::string display : {"env -u DISPLAY -u WAYLAND_DISPLAY",
                                      "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:4097 "
                                      "LSAN_OPTIONS=suppressions=" KX_LSAN_SUPP}) {
        SCOPED_TRACE(display);
        const fs::path dir = kxtest::MakeTempDir("/tmp/kxterm-XXXXXX");
        ASSERT_FALSE(dir.empty());
        for (const auto& e : fs::directory_iterator(KX_RUN_DIR))
            fs::copy_file(e.path(), dir / e.path().filename());
        const std::string rc = Sh("cd " + Quote(dir.string()) + " && " + display + " timeout 20 setsid -w " +
                                  Quote(KXAPP) + " > out 2> err < /dev/null; echo $?");
        EXPECT_EQ(std::stoi(rc), 1);
        const std::string err = Slurp(dir / "err");
        EXPECT_NE(err.find("Graphics Error: Graphics not initialized (use InitGraph)\n"), std::string::npos)
            << err;
        EXPECT_NE(err.find("ssh -t"), std::string::npos) << err;
        EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
        EXPECT_EQ(Slurp(dir / "out"), "");
        fs::remove_all(dir);
    }
}

}  // namespace
