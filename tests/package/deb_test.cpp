// The package as dpkg, lintian and the desktop's own validators see it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/package/deb.h"
#include "tests/support/png_file.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;
using kxtest::Quote;
using kxtest::RunCommand;

namespace {

// A line of sh's exit code and what it wrote on standard output.
struct Said {
    // Stays -1 when the shell did not exit by itself, for example when a signal ended it. A real
    // exit code lies between 0 and 255, so the two cannot be confused.
    int code = -1;
    std::string text;
};

// Runs the line through `sh -c`, so callers can use pipes and redirections. Only standard output
// is returned, which is why callers add `2>&1` when a tool's complaints matter. For a pipeline the
// code is that of its last command.
Said Say(const std::string& line) {
    const auto r = RunCommand({"sh", "-c", line});
    return {WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1, r.out};
}

// Each test gets its own unpacked copy of the package in a new directory, so none can see what
// another left behind.
class Deb : public ::testing::Test {
   protected:
    void SetUp() override {
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(fs::exists(kxtest::DebPath())) << kxtest::DebPath() << " was not built";
        root_ = kxtest::Unpack("kxdebXXXXXX");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        // `root_` is empty when SetUp stopped early or the unpacking failed; there is then nothing
        // to remove.
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(Deb, DependsOnTheLibrariesItsBinariesLink) {
    const Said depends = Say("dpkg-deb -f " + Quote(kxtest::DebPath().string()) + " Depends 2>&1");
    ASSERT_EQ(depends.code, 0) << depends.text;
    // Computed from the binaries, so each comes with the version its symbols need.
    const std::string list = ", " + depends.text;
    // The ", " put before the list lets its first entry match the same pattern as the later ones.
    // Searching for the name between ", " and " (>= " rejects longer package names and also
    // demands a minimum version.
    for (const char* library : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libpng16-16"})
        EXPECT_NE(list.find(", " + std::string(library) + " (>= "), std::string::npos)
            << library << " in: " << depends.text;
}

TEST_F(Deb, LintianFindsNoErrorOrWarning) {
    const Said lintian =
        Say("lintian --fail-on error,warning " + Quote(kxtest::DebPath().string()) + " 2>&1");
    EXPECT_EQ(lintian.code, 0) << lintian.text;
    // Checks the printed tags as well as the exit code. The `\n` alternative finds a tag at the
    // start of a later line, `^` one at the start of the output.
    EXPECT_FALSE(std::regex_search(lintian.text, std::regex("(^|\n)[EW]: "))) << lintian.text;
}

TEST_F(Deb, PutsEachFileWhereTheSystemLooksForIt) {
    const struct {
        const char* path;
        bool program;
    } files[] = {
        {"usr/bin/kxapp", true},
        {"usr/bin/kxpic", true},
        {"usr/share/kxapp/QUIT.krx", false},
        {"usr/share/kxapp/INFO.KRX", false},
        {"usr/share/kxapp/APPLY.KRX", false},
        {"usr/share/kxapp/Korax.krx", false},
        {"usr/share/kxapp/select.krx", false},
        {"usr/share/kxapp/black.krx", false},
        {"usr/share/kxapp/Arrow.krx", false},
        {"usr/share/man/man1/kxapp.1.gz", false},
        {"usr/share/man/man1/kxpic.1.gz", false},
        {"usr/share/applications/kxapp.desktop", false},
        {"usr/share/metainfo/net.korax.kxapp.metainfo.xml", false},
        {"usr/share/icons/hicolor/32x32/apps/kxapp.png", false},
        {"usr/share/icons/hicolor/48x48/apps/kxapp.png", false},
        {"usr/share/icons/hicolor/128x128/apps/kxapp.png", false},
        {"usr/share/icons/hicolor/256x256/apps/kxapp.png", false},
        {"usr/share/doc/kxapp/copyright", false},
        {"usr/share/doc/kxapp/changelog.gz", false},
    };
    std::size_t count = 0;
    // Directories are walked but not counted.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
        count += entry.is_regular_file() ? 1 : 0;
    // The count catches files missing from the table, and the loop below catches entries missing
    // from the package. A new installed file therefore needs a line in the table.
    EXPECT_EQ(count, std::size(files)) << "files besides these in the package";
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        struct stat st {};
        ASSERT_EQ(::stat((root_ / f.path).c_str(), &st), 0);
        // The mask 07777 keeps the set-uid, set-gid and sticky bits, so any of them set on a file
        // fails the comparison too.
        EXPECT_EQ(st.st_mode & 07777, f.program ? 0755u : 0644u);
    }
}

TEST_F(Deb, ChangelogsLatestEntryIsThisVersion) {
    const Said top =
        Say("gzip -dc " + Quote((root_ / "usr/share/doc/kxapp/changelog.gz").string()) + " | head -n 1");
    // `rfind` with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(top.text.rfind("kxapp (" KX_VERSION ") ", 0), 0u) << top.text;
}

TEST_F(Deb, DesktopEntryAndAppStreamDataPassTheirValidators) {
    const Said desktop = Say("desktop-file-validate " +
                             Quote((root_ / "usr/share/applications/kxapp.desktop").string()) + " 2>&1");
    EXPECT_EQ(desktop.code, 0) << desktop.text;
    // The output must be empty as well, since a validator may print a remark and still exit with
    // 0.
    EXPECT_EQ(desktop.text, "");
    // The whole tree: the metadata, and the desktop entry it names as its launcher.
    const Said appstream =
        Say("appstreamcli validate-tree --no-net --pedantic " + Quote(root_.string()) + " 2>&1");
    EXPECT_EQ(appstream.code, 0) << appstream.text;
    // `--pedantic` makes the validator report its mildest remarks too; informational and pedantic
    // ones are refused here by their prefixes.
    EXPECT_EQ(appstream.text.find("I:"), std::string::npos) << appstream.text;
    EXPECT_EQ(appstream.text.find("P:"), std::string::npos) << appstream.text;
}

TEST_F(Deb, ManualPagesFormatWithoutWarningsAndNameTheirPrograms) {
    const struct {
        const char* page;
        const char* whatis;
    } pages[] = {
        {"kxapp.1.gz", "kxapp - apply for membership in the KoRAX net of bulletin boards"},
        {"kxpic.1.gz", "kxpic - make and inspect the picture files of kxapp's menu"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        const std::string path = Quote((root_ / "usr/share/man/man1" / p.page).string());
        // Its warnings only: the page itself goes nowhere.
        const Said man = Say("man --warnings -E UTF-8 -l -Tutf8 " + path + " 2>&1 >/dev/null");
        EXPECT_EQ(man.code, 0);
        // The order of the redirections matters: standard error is pointed at the pipe before
        // standard output is discarded. Reversed, both would be lost and this check would pass on
        // any page.
        EXPECT_EQ(man.text, "");
        const Said lexgrog = Say("lexgrog " + path + " 2>&1");
        EXPECT_EQ(lexgrog.code, 0) << lexgrog.text;
        // lexgrog prints the name and description it parsed from the page in quotes, so the
        // closing quote makes the match cover the whole description.
        EXPECT_NE(lexgrog.text.find(std::string(": \"") + p.whatis + "\""), std::string::npos)
            << lexgrog.text;
    }
}

TEST_F(Deb, ManualPageDescribesEveryOptionTheHelpLists) {
    // Asks the packaged program itself, so the help and the manual page compared come from the
    // same package.
    const Said help = Say(Quote((root_ / "usr/bin/kxapp").string()) + " --help 2>&1");
    ASSERT_EQ(help.code, 0) << help.text;
    const Said page = Say("MANWIDTH=200 man -E UTF-8 -l " +
                          Quote((root_ / "usr/share/man/man1/kxapp.1.gz").string()) + " 2>&1");
    ASSERT_EQ(page.code, 0) << page.text;
    // The newlines on both sides make this match the heading alone on its line, not the word
    // inside a sentence.
    const std::size_t options = page.text.find("\nOPTIONS\n");
    ASSERT_NE(options, std::string::npos) << page.text;
    // Up to the next section's heading, which starts its line.
    std::string section = page.text.substr(options + 8);
    std::smatch next;
    // Cuts just after the newline that precedes the next heading. When OPTIONS is the last
    // section, nothing is cut. `next` points into `section`, so its position is read before the
    // resize.
    if (std::regex_search(section, next, std::regex("\n[A-Z]")))
        section.resize(static_cast<std::size_t>(next.position(0)) + 1);
    // Captures the option's name without its value: from "  --door DROPFILE" it takes "--door".
    const std::regex option(R"(\n  (--[a-z-]+))");
    int listed = 0;
    // The name must start a line at the manual's seven-space indent, so a mention in running text
    // does not count. The `\b` stops a longer word, such as "--doorstep", from standing in for
    // "--door".
    for (std::sregex_iterator it(help.text.begin(), help.text.end(), option), end; it != end; ++it, ++listed)
        EXPECT_TRUE(std::regex_search(section, std::regex("\n       " + (*it)[1].str() + "\\b")))
            << (*it)[1] << " is not described under OPTIONS";
    // Without this, a change in the help's layout that left the pattern matching nothing would let
    // the test pass with no option compared.
    EXPECT_GE(listed, 2);
}

TEST_F(Deb, IconsAreSquaresInTheMenusColours) {
    constexpr std::array<std::uint32_t, 16> kPalette = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (const int size : {32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        std::string folder = std::to_string(size);
        // The right side is built before it is appended, so "32" becomes "32x32".
        folder += "x" + folder;
        const auto icon = kxtest::ReadPng(root_ / "usr/share/icons/hicolor" / folder / "apps/kxapp.png");
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        std::size_t off = 0;
        for (std::size_t i = 0; i + 2 < icon->rgb.size(); i += 3) {
            // Packs three bytes as red, green, blue to match the table: AA, 55, 00 gives 0xAA5500,
            // which is in the palette.
            const std::uint32_t c = (std::uint32_t{icon->rgb[i]} << 16) |
                                    (std::uint32_t{icon->rgb[i + 1]} << 8) | icon->rgb[i + 2];
            off += std::find(kPalette.begin(), kPalette.end(), c) == kPalette.end() ? 1 : 0;
        }
        // Stray pixels are counted and reported once per icon, rather than one failure for each
        // pixel.
        EXPECT_EQ(off, 0u) << "pixels outside the 16 colours";
    }
}

}  // namespace
