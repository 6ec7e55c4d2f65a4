// Disk files on real files in a temporary directory: the error codes Linux
// can produce, the text file's buffer, and names found without regard to case.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/file_places.h"
#include "tests/support/child.h"
#include "tests/support/harness.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;
using kx::M;
using kxtest::RunScripted;
using kxtest::Slurp;

namespace {

class Files : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = kxtest::MakeTempDir("/tmp/kxfiles.XXXXXX");
        ASSERT_FALSE(dir_.empty());
        // Open to all, so that a child dropped to an unprivileged user gets in.
        fs::permissions(dir_, fs::perms::all);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    // The code of `op`, run as the scripted program.
    static int CodeOf(const std::function<void()>& op) {
        int code = -1;
        RunScripted(
            [&] {
                op();
                code = IoResult();
            },
            {});
        return code;
    }

    // The code of `op` in a child process, as an unprivileged user when the
    // tests run as root (root reads and writes whatever the mode bits say).
    static int CodeInChild(const std::function<void()>& op, const std::function<void()>& prepare = {}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (prepare) prepare();
            if (!kxtest::DropRoot()) ::_exit(250);
            ::_exit(CodeOf(op));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The code of `op` in a child with a tmpfs mounted on "mnt" in a mount
    // namespace of its own (inside a user namespace when not root), so that
    // nothing outside the child sees it. `fill` runs on the mounted file
    // system before it is made read-only (when `readOnly`). -2 when the
    // system allows no such namespace.
    static int CodeOnTmpfs(const char* options, bool readOnly, const std::function<void()>& op,
                           const std::function<void()>& fill = {}) {
        fs::create_directory("mnt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0) {
                if (::unshare(CLONE_NEWNS) != 0) ::_exit(254);
            } else {
                const std::string uid = "0 " + std::to_string(::geteuid()) + " 1";
                const std::string gid = "0 " + std::to_string(::getegid()) + " 1";
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(254);
                std::ofstream("/proc/self/setgroups") << "deny";
                std::ofstream("/proc/self/uid_map") << uid;
                std::ofstream("/proc/self/gid_map") << gid;
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(254);
            if (::mount("kxtest", "mnt", "tmpfs", 0, options) != 0) ::_exit(254);
            if (fill) fill();
            if (readOnly && ::mount(nullptr, "mnt", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                ::_exit(254);
            ::_exit(CodeOf(op));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status)) return -1;
        return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
    }

    fs::path dir_, old_;
};

// The first five bytes of a file, through the byte file operations.
std::string FirstFive(const std::string& name) {
    ByteFile f;
    OpenByteFile(f, name);
    CheckIo();
    std::uint8_t buf[5] = {};
    ReadBytes(f, buf, 5);
    CheckIo();
    CloseByteFile(f);
    return {buf, buf + 5};
}

void Create(const std::string& name) {
    TextFile t;
    CreateTextFile(t, name);
}

void OpenRead(const std::string& name) {
    ByteFile f;
    OpenByteFile(f, name);
}

TEST_F(Files, ErrorCodes) {
    Put("plain", "x");
    fs::create_directory("adir");
    const struct {
        const char* name;
        std::function<void()> op;
        int want;
    } cases[] = {
        {"missing file", [] { OpenRead("QUIT.krx"); }, 2},
        {"file used as a directory", [] { OpenRead("plain/QUIT.krx"); }, 3},
        {"creating in a file used as a directory",
         [] {
             TextFile t;
             CreateTextFile(t, "plain/KXNET.APP");
         },
         3},
        {"opening a directory", [] { OpenRead("adir"); }, 5},
        {"creating over a directory",
         [] {
             TextFile t;
             CreateTextFile(t, "adir");
         },
         5},
        {"a symbolic link to itself", [] { OpenRead("loop"); }, 3},
        {"file present", [] { OpenRead("plain"); }, 0},
    };
    fs::create_symlink("loop", "loop");
    for (const auto& c : cases) EXPECT_EQ(CodeOf(c.op), c.want) << c.name;
}

TEST_F(Files, TheSystemsErrorsAsThePcsCodes) {
    using kx::FileStep;
    const struct {
        int err;
        int atCreate, atWrite;  // the other steps give what a write gives
    } rows[] = {
        {ENOENT, 2, 2},  {ENOTDIR, 3, 3},    {ENAMETOOLONG, 3, 3}, {ELOOP, 3, 3},      {EMFILE, 4, 4},
        {ENFILE, 4, 4},  {EACCES, 5, 5},     {EPERM, 5, 5},        {EISDIR, 5, 5},     {ETXTBSY, 5, 5},
        {EEXIST, 5, 5},  {ENOSPC, 5, 101},   {EDQUOT, 5, 101},     {EFBIG, 101, 101},  {EROFS, 150, 150},
        {EIO, 162, 162}, {EINVAL, 162, 162}, {ENXIO, 162, 162},    {EAGAIN, 162, 162},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.err);
        EXPECT_EQ(kx::CodeForError(r.err, FileStep::Create), r.atCreate);
        for (const FileStep step : {FileStep::Write, FileStep::Open, FileStep::Read})
            EXPECT_EQ(kx::CodeForError(r.err, step), r.atWrite);
    }
}

TEST_F(Files, WriteProtectedFullAndOutOfEntriesFileSystems) {
    const std::string page(8192, 'p');
    const struct {
        const char* name;
        const char* options;
        bool readOnly;
        std::function<void()> op;
        int want;
    } cases[] = {
        {"a new file on a read-only file system", "size=64k", true, [] { Create("mnt/KXNET.APP"); }, 150},
        {"an existing file on a read-only file system", "size=64k", true, [] { Create("mnt/OLD.APP"); }, 150},
        {"a picture on a read-only file system", "size=64k", true, [] { OpenRead("mnt/OLD.APP"); }, 0},
        {"no entry left for a new file", "nr_inodes=1", false, [] { Create("mnt/KXNET.APP"); }, 5},
        {"a write-out that finds the disk full", "size=4k", false,
         [&] {
             TextFile t;
             CreateTextFile(t, "mnt/KXNET.APP");
             CheckIo();
             WriteText(t, page);
         },
         101},
    };
    for (const auto& c : cases) {
        const int code =
            CodeOnTmpfs(c.options, c.readOnly, c.op, [] { std::ofstream("mnt/OLD.APP") << "old"; });
        if (code == -2) GTEST_SKIP() << "no mount namespace allowed here";
        EXPECT_EQ(code, c.want) << c.name;
    }
}

TEST_F(Files, AFileWithoutAWriteBitIsKeptForEveryUser) {
    Put("KXNET.APP", "an older application\r\n");
    fs::permissions("KXNET.APP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root first, where the tests run as root: mode bits alone do not stop it.
    EXPECT_EQ(CodeOf([] { Create("KXNET.APP"); }), 5);
    EXPECT_EQ(Slurp("KXNET.APP"), "an older application\r\n");
    EXPECT_EQ(CodeInChild([] { Create("KXNET.APP"); }), 5);
    EXPECT_EQ(Slurp("KXNET.APP"), "an older application\r\n");

    // One write bit is enough for its owner; and a new file is the
    // program's own even where the umask takes away every write bit.
    Put("W.APP", "old");
    fs::permissions("W.APP", fs::perms::owner_write);
    EXPECT_EQ(CodeOf([] { Create("W.APP"); }), 0);
    EXPECT_EQ(fs::file_size("W.APP"), 0U);
    EXPECT_EQ(CodeInChild(
                  [] {
                      TextFile t;
                      CreateTextFile(t, "NEW.APP");
                      CheckIo();
                      WriteText(t, "new");
                      CloseTextFile(t);
                  },
                  [] { ::umask(0277); }),
              0);
    EXPECT_EQ(Slurp("NEW.APP"), "new");
}

TEST_F(Files, AccessDeniedAsAUserAndReadOnlyPicturesOpen) {
    Put("locked", "secret");
    Put("ro.krx", "picture");
    fs::permissions("locked", fs::perms::none);
    fs::permissions("ro.krx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(CodeInChild([] { OpenRead("locked"); }), 5);
    EXPECT_EQ(CodeInChild([] {
                  TextFile t;
                  CreateTextFile(t, "ro.krx");
              }),
              5);
    // The program only reads its pictures: read-only ones open, for anyone.
    EXPECT_EQ(CodeInChild([] { OpenRead("ro.krx"); }), 0);
    EXPECT_EQ(CodeOf([] { OpenRead("ro.krx"); }), 0);
}

TEST_F(Files, OutOfHandles) {
    Put("pic", "p");
    const int code = CodeInChild(
        [] {
            for (int i = 0; i < 64; ++i) {
                ByteFile f;
                OpenByteFile(f, "pic");
                if (M().ioResult != 0) return;
            }
        },
        [] {
            const rlimit lim{16, 16};
            ::setrlimit(RLIMIT_NOFILE, &lim);
        });
    EXPECT_EQ(code, 4);
}

TEST_F(Files, FullDiskThroughDevFull) {
    fs::create_symlink("/dev/full", "KXNET.APP");
    // Under 128 bytes nothing is written until the close.
    int writeCode = -1, closeCode = -1;
    RunScripted(
        [&] {
            TextFile t;
            CreateTextFile(t, "KXNET.APP");
            CheckIo();
            WriteLine(t, "HANDLE: x");
            writeCode = IoResult();
            CloseTextFile(t);
            closeCode = IoResult();
        },
        {});
    EXPECT_EQ(writeCode, 0);
    EXPECT_EQ(closeCode, 101);
    // The 128th byte writes the buffer out.
    EXPECT_EQ(CodeOf([] {
                  TextFile t;
                  CreateTextFile(t, "KXNET.APP");
                  WriteText(t, std::string(128, 'a'));
              }),
              101);
}

TEST_F(Files, ShortReadAndZeroBytes) {
    Put("ten", "0123456789");
    Put("empty", "");
    std::string got;
    int shortCode = -1;
    std::int32_t emptySize = -1;
    int emptyCode = -1;
    RunScripted(
        [&] {
            ByteFile f;
            OpenByteFile(f, "ten");
            std::uint8_t buf[16] = {};
            ReadBytes(f, buf, 2);
            CheckIo();
            EXPECT_EQ(ByteFileSize(f), 10);  // and the position stays
            ReadBytes(f, buf + 2, 3);
            CheckIo();
            got.assign(buf, buf + 5);
            ReadBytes(f, buf, 6);
            shortCode = IoResult();
            CloseByteFile(f);
            CheckIo();

            OpenByteFile(f, "empty");
            emptySize = ByteFileSize(f);
            std::uint8_t* block = AllocateBlock(static_cast<std::uint16_t>(emptySize));
            EXPECT_EQ(block, nullptr);
            ReadBytes(f, block, 0);
            ReleaseBlock(block, 0);
            emptyCode = IoResult();
            CloseByteFile(f);
        },
        {});
    EXPECT_EQ(got, "01234");
    EXPECT_EQ(shortCode, 100);
    EXPECT_EQ(emptySize, 0);
    EXPECT_EQ(emptyCode, 0);
}

TEST_F(Files, TextFileBufferOf128Bytes) {
    const std::string a(100, 'a'), b(27, 'b');
    std::string afterLine, after128, after300, afterClose;
    RunScripted(
        [&] {
            TextFile t;
            CreateTextFile(t, "KXNET.APP");
            WriteLine(t, a);  // 102 bytes: a line end forces nothing
            afterLine = Slurp("KXNET.APP");
            WriteText(t, b);
            WriteText(t, "c");  // byte 129 stays in the buffer
            after128 = Slurp("KXNET.APP");
            WriteText(t, std::string(171, 'd'));  // 300 bytes in all
            after300 = Slurp("KXNET.APP");
            CloseTextFile(t);
            CheckIo();
            afterClose = Slurp("KXNET.APP");
        },
        {});
    const std::string all = a + "\r\n" + b + "c" + std::string(171, 'd');
    EXPECT_EQ(afterLine, "");
    EXPECT_EQ(after128, all.substr(0, 128));
    EXPECT_EQ(after300, all.substr(0, 256));
    EXPECT_EQ(afterClose, all);  // and no byte 26 at the end
}

TEST_F(Files, CreatingEmptiesAndZeroByteFiles) {
    Put("KXNET.APP", "an older application\r\n");
    RunScripted(
        [] {
            TextFile t;
            CreateTextFile(t, "KXNET.APP");
            CloseTextFile(t);
            CheckIo();
            CreateTextFile(t, "NEW.APP");
            WriteText(t, "");
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_TRUE(fs::exists("KXNET.APP"));
    EXPECT_EQ(fs::file_size("KXNET.APP"), 0U);
    EXPECT_EQ(fs::file_size("NEW.APP"), 0U);
    EXPECT_EQ(kxtest::LogLines("create"), (std::vector<std::string>{"create KXNET.APP", "create NEW.APP"}));
}

TEST_F(Files, NamesMatchWithoutRegardToCase) {
    Put("Korax.krx", "korax");
    Put("QUIT.krx", "exact");
    Put("quit.krx", "other");
    Put("KXNET.APP", "old");
    std::string korax, quit;
    RunScripted(
        [&] {
            korax = FirstFive("KORAX.KRX");
            quit = FirstFive("QUIT.krx");
            TextFile t;
            CreateTextFile(t, "kxnet.app");  // the existing file, whatever its case
            WriteText(t, "new");
            CloseTextFile(t);
            CreateTextFile(t, "Fresh.App");  // a new one keeps the name as written
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_EQ(korax, "korax");
    EXPECT_EQ(quit, "exact");  // an exact match wins
    EXPECT_EQ(Slurp("KXNET.APP"), "new");
    for (const auto& e : fs::directory_iterator(".")) EXPECT_NE(e.path().filename(), "kxnet.app");
    EXPECT_TRUE(fs::exists("Fresh.App"));
    EXPECT_EQ(kxtest::LogLines("open"), (std::vector<std::string>{"open KORAX.KRX", "open QUIT.krx"}));
}

TEST_F(Files, AmongSeveralCaseVariantsTheFirstInByteOrderIsTaken) {
    // Made with the first in byte order neither first nor last, so that
    // neither the directory's order nor its reverse gives it by chance.
    Put("Korax.KRX", "mixed");
    Put("KORAX.KRX", "upper");
    Put("korax.krx", "lower");
    Put("KxNet.App", "mixed");
    Put("KXNET.APP", "upper");
    Put("kxnet.APP", "lower");
    std::string got;
    RunScripted(
        [&] {
            got = FirstFive("kORAX.krx");
            TextFile t;
            CreateTextFile(t, "KXnet.app");
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_EQ(got, "upper");
    EXPECT_EQ(Slurp("KXNET.APP"), "");
    EXPECT_EQ(Slurp("KxNet.App"), "mixed");
    EXPECT_EQ(Slurp("kxnet.APP"), "lower");
}

TEST_F(Files, NamesAreCutAt79Characters) {
    const std::string name(79, 'n');
    RunScripted(
        [&] {
            TextFile t;
            CreateTextFile(t, name + "TAIL");
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_TRUE(fs::exists(name));
}

TEST_F(Files, ReadFoldersSupplyWhatTheCurrentDirectoryLacks) {
    fs::create_directories("first");
    fs::create_directories("second");
    Put("Arrow.krx", "here!");
    Put("first/ARROW.KRX", "first");
    Put("first/QUIT.krx", "quit1");
    Put("second/quit.krx", "quit2");
    Put("second/Korax.krx", "korax");
    kx::AddReadFolder("first");
    kx::AddReadFolder("second");
    std::vector<std::string> got;
    int missing = -1, written = -1;
    RunScripted(
        [&] {
            for (const char* name : {"Arrow.krx", "QUIT.krx", "korax.KRX"}) got.push_back(FirstFive(name));
            ByteFile f;
            OpenByteFile(f, "black.krx");
            missing = IoResult();
            TextFile t;
            CreateTextFile(t, "QUIT.krx");  // written here, never in a read folder
            WriteText(t, "new");
            CloseTextFile(t);
            written = IoResult();
        },
        {});
    kx::ClearReadFolders();
    // The current directory first, then the folders in order, each without
    // regard to case.
    EXPECT_EQ(got, (std::vector<std::string>{"here!", "quit1", "korax"}));
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(Slurp("QUIT.krx"), "new");
    EXPECT_EQ(Slurp("first/QUIT.krx"), "quit1");
}

TEST_F(Files, TheFrontEndHearsOfTextFilesClosedWhole) {
    const kxtest::RunResult closed = RunScripted(
        [] {
            TextFile t;
            CreateTextFile(t, "KXNET.APP");
            WriteLine(t, "HANDLE:x");
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_EQ(closed.closedFiles, (std::vector<std::string>{"KXNET.APP"}));

    // A close whose last bytes the disk refused is no finished file.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "FULL.APP");
    const kxtest::RunResult refused = RunScripted(
        [] {
            TextFile t;
            CreateTextFile(t, "FULL.APP");
            WriteLine(t, "HANDLE:x");
            CloseTextFile(t);
            CheckIo();
        },
        {});
    EXPECT_EQ(refused.code, 101);
    EXPECT_TRUE(refused.closedFiles.empty());
}

}  // namespace
