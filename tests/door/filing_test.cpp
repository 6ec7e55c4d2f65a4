// Filing what callers leave: safe names, and files and folders that never
// replace one already there, even when many are made at once.
#include "platform/door/filing.h"

#include <sys/file.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/door/live_calls.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

TEST(Filing, NamesAreSafeForAFileSystem) {
    const struct {
        std::string alias;
        std::string safe;
    } cases[] = {
        {"caller1", "caller1"},
        {"Zero Cool", "Zero_Cool"},
        {"../../etc/passwd", "_etc_passwd"},
        {"a/b\\c:d*e?", "a_b_c_d_e_"},
        {"\x82t\x82", "_t_"},  // "été" in code page 437
        {"", "caller"},
        {"...", "caller"},
        {std::string(60, 'x'), std::string(32, 'x')},
        {"-rf", "-rf"},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::SafeName(c.alias), c.safe) << c.alias;
    EXPECT_TRUE(std::regex_match(kx::CallName(1700000000, 3, "Zero Cool"),
                                 std::regex(R"(\d{8}-\d{6}-node3-Zero_Cool)")));
}

class FilingDir : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = kxtest::MakeTempDir("/tmp/kxfiling-XXXXXX");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Each way of filing: a second name for the call's own file, a copy of
// its bytes, and the copy made in place where a file system has neither
// nameless files nor links.
TEST_F(FilingDir, AFiledApplicationNeverReplacesAnother) {
    const std::string odd("sec\0nd\xff", 7);
    using Filer = std::function<std::string(const std::string& bytes, int& err)>;
    const struct {
        const char* what;
        Filer file;
    } ways[] = {
        {"linked", [&](const std::string& bytes, int& err) {
             std::ofstream(dir_ / "own", std::ios::binary) << bytes;
             const int fd = ::open((dir_ / "own").c_str(), O_RDONLY);
             std::string path = kx::FileOpenFile(dir_, "stem", ".APP", fd, err);
             ::close(fd);
             fs::remove(dir_ / "own");
             return path;
         }},
        {"copied", [&](const std::string& bytes, int& err) { return kx::FileNew(dir_, "stem", ".APP", bytes, err); }},
        {"in place",
         [&](const std::string& bytes, int& err) { return kx::FileNewInPlace(dir_, "stem", ".APP", bytes, err); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        std::ofstream(dir_ / "stem.APP") << "there before";
        int err = 0;
        const std::string a = way.file("first", err);
        const std::string b = way.file(odd, err);
        EXPECT_EQ(fs::path(a).filename(), "stem-2.APP");
        EXPECT_EQ(fs::path(b).filename(), "stem-3.APP");
        EXPECT_EQ(kxtest::Slurp(dir_ / "stem.APP"), "there before");
        EXPECT_EQ(kxtest::Slurp(a), "first");
        EXPECT_EQ(kxtest::Slurp(b), odd);
        // Nothing half-made or hidden is left beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
    }
}

TEST_F(FilingDir, AnOpenFileIsFiledAsItselfOrFromItsBytesOnceItHasNoName) {
    const fs::path own = dir_ / "KXNET.APP";
    std::ofstream(own, std::ios::binary) << "the form's bytes";
    const int fd = ::open(own.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int err = 0;
    const std::string linked = kx::FileOpenFile(dir_, "a", ".APP", fd, err);
    ASSERT_FALSE(linked.empty()) << std::strerror(err);
    // The same file under a second name: no room taken for a copy.
    EXPECT_TRUE(fs::equivalent(linked, own));
    EXPECT_EQ(fs::hard_link_count(own), 2U);

    // Its name gone, its bytes are still the call's.
    fs::remove(own);
    fs::remove(linked);
    const std::string copied = kx::FileOpenFile(dir_, "b", ".APP", fd, err);
    ::close(fd);
    ASSERT_FALSE(copied.empty()) << std::strerror(err);
    EXPECT_EQ(kxtest::Slurp(copied), "the form's bytes");
    EXPECT_EQ(fs::hard_link_count(copied), 1U);
}

TEST_F(FilingDir, AFolderMovesToAFreeName) {
    fs::create_directories(dir_ / "live" / "call" / "sub");
    std::ofstream(dir_ / "live" / "call" / "KXNET.APP") << "kept";
    fs::create_directories(dir_ / "unfinished" / "call");  // another door's, empty
    int err = 0;
    const std::string moved = kx::MoveFolderNew((dir_ / "live" / "call").string(), (dir_ / "unfinished").string(),
                                                "call", err);
    EXPECT_EQ(fs::path(moved).filename(), "call-2");
    EXPECT_EQ(kxtest::Slurp(fs::path(moved) / "KXNET.APP"), "kept");
    EXPECT_TRUE(fs::is_empty(dir_ / "unfinished" / "call"));
    EXPECT_FALSE(fs::exists(dir_ / "live" / "call"));
    // One that is gone says so, and leaves no empty folder behind.
    EXPECT_EQ(kx::MoveFolderNew((dir_ / "live" / "gone").string(), (dir_ / "unfinished").string(), "gone", err), "");
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(fs::exists(dir_ / "unfinished" / "gone"));
}

// A live call's folder is locked by its door; one whose lock is free
// belongs to a door that died, and the next door puts it away.
TEST_F(FilingDir, LiveCallsAreLockedAndTheDeadOnesPutAway) {
    const fs::path live = dir_ / "live";
    fs::create_directories(live / "dead-empty");
    fs::create_directories(live / "dead-full");
    fs::create_directories(live / "alive");
    std::ofstream(live / "dead-full" / "KXNET.APP") << "broken off";
    const auto busy = [](const fs::path& folder) {
        return kxtest::RunCommand({"flock", "-n", folder.string(), "true"}).status != 0;
    };
    // Another door, holding its call's folder: it says when it holds the
    // lock, and holds it until its line closes.
    int held[2], go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(go[1]);
        const int fd = ::open((live / "alive").c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        char c = 0;
        const bool ok = ::write(held[1], "x", 1) == 1 && ::read(go[0], &c, 1) == 0;
        ::_exit(ok ? 0 : 1);
    }
    ::close(go[0]);
    ::close(held[1]);
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);

    const kx::LiveFolder mine = kx::OpenLiveFolder(dir_, "mine");
    ASSERT_EQ(mine.path, (live / "mine").string()) << std::strerror(mine.err);
    EXPECT_TRUE(busy(mine.path));
    EXPECT_EQ(mine.adopted, std::vector<std::string>{(dir_ / "unfinished" / "dead-full").string()});
    EXPECT_EQ(kxtest::Slurp(dir_ / "unfinished" / "dead-full" / "KXNET.APP"), "broken off");
    EXPECT_FALSE(fs::exists(live / "dead-empty"));
    EXPECT_TRUE(fs::exists(live / "alive"));
    EXPECT_FALSE(fs::exists(dir_ / "unfinished" / "alive"));

    // Its end: left with something in it, it joins the broken-off calls.
    std::ofstream(live / "mine" / "KXNET.APP") << "half";
    int err = 0;
    EXPECT_EQ(kx::CloseLiveFolder(dir_, mine.path, err), (dir_ / "unfinished" / "mine").string());
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(busy(dir_ / "unfinished" / "mine"));
    ::close(go[1]);
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(held[0]);
}

TEST_F(FilingDir, ManyAtOnceEachGetTheirOwn) {
    constexpr int kCount = 16;
    std::vector<std::string> files(kCount), folders(kCount);
    std::vector<std::thread> threads;
    threads.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        threads.emplace_back([&, i] {
            int err = 0;
            files[static_cast<std::size_t>(i)] = kx::FileNew(dir_, "same", ".APP", "app " + std::to_string(i), err);
            folders[static_cast<std::size_t>(i)] = kx::MakeNewFolder(dir_, "call", err);
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(kxtest::Slurp(files[static_cast<std::size_t>(i)]), "app " + std::to_string(i));
        EXPECT_TRUE(fs::is_directory(folders[static_cast<std::size_t>(i)]));
        names.insert(files[static_cast<std::size_t>(i)]);
        names.insert(folders[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(names.size(), 2U * kCount);
}

TEST_F(FilingDir, AFolderThatCannotBeWrittenGivesTheError) {
    int err = 0;
    EXPECT_EQ(kx::FileNew((dir_ / "missing").string(), "x", ".APP", "a", err), "");
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(kx::MakeNewFolder((dir_ / "missing").string(), "x", err), "");
    EXPECT_EQ(err, ENOENT);
}

}  // namespace
