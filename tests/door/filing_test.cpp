// Filing what callers leave: safe names, and files and folders that never
// replace one already there, even when many are made at once.
#include "platform/door/filing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

TEST_F(FilingDir, AFiledApplicationNeverReplacesAnother) {
    {
        std::ofstream(dir_ / "stem.APP") << "there before";
    }
    int err = 0;
    const std::string a = kx::FileNew(dir_, "stem", ".APP", "first", err);
    const std::string b = kx::FileNew(dir_, "stem", ".APP", std::string("sec\0nd\xff", 7), err);
    EXPECT_EQ(fs::path(a).filename(), "stem-2.APP");
    EXPECT_EQ(fs::path(b).filename(), "stem-3.APP");
    EXPECT_EQ(kxtest::Slurp(dir_ / "stem.APP"), "there before");
    EXPECT_EQ(kxtest::Slurp(a), "first");
    EXPECT_EQ(kxtest::Slurp(b), std::string("sec\0nd\xff", 7));
    // Nothing half-made is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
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
