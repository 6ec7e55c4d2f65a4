// The Windows host layer's files, error codes, clock and folders, and the
// door's filing on Windows, run under
// Wine by ctest (wine host_test.exe DIR): built with mingw-w64, without the
// test framework, which is not built for Windows here. Prints one line per
// failed check and "N passed, N failed".
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/door/filing.h"
#include "platform/host.h"

namespace kx {
// What a stop request notes; no stop request is made here.
void NoteBreak() {}
}  // namespace kx

namespace {

using kx::host::File;
using kx::host::FileStep;

int passed = 0, failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

void CheckCode(int got, int want, const std::string& what) {
    Check(got == want, what + ": code " + std::to_string(got) + ", want " + std::to_string(want));
}

void Put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Get(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void ErrorCodes() {
    const struct {
        DWORD err;
        int atCreate, otherwise;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, 2, 2},         {ERROR_PATH_NOT_FOUND, 3, 3},      {ERROR_INVALID_NAME, 3, 3},
        {ERROR_INVALID_DRIVE, 3, 3},          {ERROR_TOO_MANY_OPEN_FILES, 4, 4}, {ERROR_ACCESS_DENIED, 5, 5},
        {ERROR_SHARING_VIOLATION, 5, 5},      {ERROR_LOCK_VIOLATION, 5, 5},      {ERROR_DISK_FULL, 5, 101},
        {ERROR_HANDLE_DISK_FULL, 5, 101},     {ERROR_WRITE_PROTECT, 150, 150},   {ERROR_NOT_READY, 152, 152},
        {ERROR_GEN_FAILURE, 162, 162},        {ERROR_CRC, 162, 162},
    };
    for (const auto& r : rows) {
        const std::string what = "error " + std::to_string(r.err);
        CheckCode(kx::host::CodeForError(static_cast<int>(r.err), FileStep::Create), r.atCreate, what + " at a create");
        CheckCode(kx::host::CodeForError(static_cast<int>(r.err), FileStep::Write), r.otherwise, what + " at a write");
        CheckCode(kx::host::CodeForError(static_cast<int>(r.err), FileStep::Open), r.otherwise, what + " at an open");
    }
}

// Real faults, each from the file system under Wine.
void Faults(const std::string& dir) {
    File f = kx::host::kNoFile;
    CheckCode(kx::host::OpenForReading(dir + "\\MISSING.KRX", f), 2, "a missing file");
    CheckCode(kx::host::OpenForReading(dir + "\\nofolder\\QUIT.krx", f), 3, "a missing folder");
    CheckCode(kx::host::CreateOrEmpty(dir + "\\nofolder\\KXNET.APP", f), 3, "a new file in a missing folder");
    ::CreateDirectoryW(L"SUB", nullptr);
    CheckCode(kx::host::OpenForReading("SUB", f), 5, "a folder opened as a file");
    CheckCode(kx::host::CreateOrEmpty("SUB", f), 5, "a folder made as a file");

    // Another program holding the file with no sharing: a sharing violation.
    Put("HELD.APP", "held");
    const HANDLE held =
        ::CreateFileW(L"HELD.APP", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(held != INVALID_HANDLE_VALUE, "holding HELD.APP");
    CheckCode(kx::host::CreateOrEmpty("HELD.APP", f), 5, "a file another program holds, to write");
    CheckCode(kx::host::OpenForReading("HELD.APP", f), 5, "a file another program holds, to read");
    ::CloseHandle(held);
    Check(Get("HELD.APP") == "held", "a held file keeps its bytes");
}

void ReadAndWrite() {
    File f = kx::host::kNoFile;
    Put("OLD.APP", "old bytes that go");
    CheckCode(kx::host::CreateOrEmpty("OLD.APP", f), 0, "an existing file emptied");
    std::int64_t size = -1;
    CheckCode(kx::host::FileSize(f, size), 0, "its size");
    Check(size == 0, "emptied to 0 bytes, not " + std::to_string(size));
    CheckCode(kx::host::WriteAll(f, "AB\r\n", 4), 0, "writing");
    CheckCode(kx::host::CloseFile(f), 0, "closing");
    Check(Get("OLD.APP") == "AB\r\n", "the bytes written");

    CheckCode(kx::host::OpenForReading("OLD.APP", f), 0, "opened to read");
    char buf[8] = {};
    std::size_t got = 99;
    CheckCode(kx::host::ReadSome(f, buf, sizeof buf, got), 0, "reading");
    Check(got == 4 && std::string(buf, 4) == "AB\r\n", "read back");
    CheckCode(kx::host::ReadSome(f, buf, sizeof buf, got), 0, "reading at the end");
    Check(got == 0, "nothing at the end");
    kx::host::CloseFile(f);

    // Names are found whatever their case, as Windows finds them.
    Check(kx::host::Find("", "old.app").has_value(), "a name in another case");
    Check(!kx::host::Find("", "NONE.APP").has_value(), "a missing name");
    Check(kx::host::HasFolder("a\\b") && kx::host::HasFolder("a/b") && kx::host::HasFolder("C:x") &&
              !kx::host::HasFolder("QUIT.krx"),
          "names with a folder");
}

void ClockAndFolders(const char* argv0) {
    const std::uint64_t a = kx::host::MonoNs();
    ::Sleep(20);
    const std::uint64_t b = kx::host::MonoNs();
    Check(b > a && b - a >= 19'000'000ULL, "the clock counts nanoseconds");

    // The folder must hold this very executable: argv[0]'s last part, with
    // or without a folder and ".exe" as Wine gives it.
    const std::string self = kx::host::ExecutableFolder();
    std::string name = argv0;
    name = name.substr(name.find_last_of("\\/") + 1);
    if (name.size() < 4 || _stricmp(name.c_str() + name.size() - 4, ".exe") != 0) name += ".exe";
    const std::wstring mine = kx::host::Wide(self + "\\" + name);
    Check(!self.empty() && ::GetFileAttributesW(mine.c_str()) != INVALID_FILE_ATTRIBUTES,
          "the executable's folder: " + self + " holds " + name);

    const std::tm tm = kx::host::LocalTime(86400 * 365);
    Check(tm.tm_year == 71 || tm.tm_year == 70, "the local time of a date in 1971");
}

DWORD Links(const std::string& path) {
    const HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info) != 0;
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return ok ? info.nNumberOfLinks : 0;
}

bool Hidden(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// How many names `dir` holds that match `pattern`, "." and ".." aside.
int Names(const std::string& dir, const std::string& pattern) {
    WIN32_FIND_DATAA found;
    int names = 0;
    const HANDLE search = ::FindFirstFileA((dir + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do names += std::string(found.cFileName) != "." && std::string(found.cFileName) != "..";
    while (::FindNextFileA(search, &found) != 0);
    ::FindClose(search);
    return names;
}

// The door's filing: the call's file by a second name, its bytes where it
// has no name left, nothing of a file being filed left behind.
void Filing(const std::string& dir) {
    ::CreateDirectoryA("CALL", nullptr);
    ::CreateDirectoryA("FILED", nullptr);
    const std::string filed = dir + "\\FILED";
    // The program's file, written and still open, as the door files it.
    File app = kx::host::kNoFile;
    CheckCode(kx::host::CreateOrEmpty("CALL\\KXNET.APP", app), 0, "the call's file");
    kx::host::WriteAll(app, "HANDLE:x\r\n", 10);
    const File door = kx::OpenToRead("CALL\\KXNET.APP", app);
    Check(door != kx::host::kNoFile, "the door's own handle");
    int err = 0;
    const std::string linked = kx::FileOpenFile(filed, "ONE", ".APP", door, err);
    Check(Get(linked) == "HANDLE:x\r\n", "filed by a link: " + linked + ", errno " + std::to_string(err));
    Check(Links(linked) == 2, "a second name, not a copy: " + std::to_string(Links(linked)) + " links");
    // The program's file closed and its name removed: filed whole all the
    // same (Windows refuses a link to a name being deleted, and the bytes
    // are copied; Wine keeps such a name until the last handle goes, and
    // links it).
    kx::host::CloseFile(app);
    Check(kx::RemoveName("CALL\\KXNET.APP"), "the call's name removed");
    const std::string again = kx::FileOpenFile(filed, "ONE", ".APP", door, err);
    kx::host::CloseFile(door);
    Check(again.ends_with("ONE-2.APP") && Get(again) == "HANDLE:x\r\n" && !Hidden(again),
          "filed when the name is going: " + again + ", errno " + std::to_string(err));
    Check(::GetFileAttributesA("CALL\\KXNET.APP") == INVALID_FILE_ATTRIBUTES, "the call's name gone");

    // Bytes filed anew: under a hidden name until whole, then visible under
    // the next free name.
    const std::string fresh = kx::FileNew(filed, "ONE", ".APP", "fresh", err);
    Check(fresh.ends_with("ONE-3.APP") && Get(fresh) == "fresh" && !Hidden(fresh),
          "bytes filed anew: " + fresh + ", errno " + std::to_string(err));
    Check(Names(filed, std::string(kx::kFilingPrefix) + "*") == 0, "no hidden name left by filing anew");

    // What killed doors left is cleared, what a live door is filing stays.
    const std::string live = filed + "\\" + kx::kFilingPrefix + "1-1";
    const std::string dead = filed + "\\" + kx::kFilingPrefix + "2-2";
    Put(live, "live");
    Put(dead, "dead");
    ::SetFileAttributesA(dead.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const HANDLE filing = ::CreateFileA(live.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(filing != INVALID_HANDLE_VALUE, "a live door's file being filed");
    kx::ClearDeadFiling(filed);
    Check(::GetFileAttributesA(dead.c_str()) == INVALID_FILE_ATTRIBUTES, "a killed door's filing cleared");
    Check(::GetFileAttributesA(live.c_str()) != INVALID_FILE_ATTRIBUTES, "a live door's filing kept");
    Check(Get(linked) == "HANDLE:x\r\n" && Get(again) == "HANDLE:x\r\n", "what was filed kept");
    ::CloseHandle(filing);
    kx::ClearDeadFiling(filed);
    Check(::GetFileAttributesA(live.c_str()) == INVALID_FILE_ATTRIBUTES, "cleared once its door is gone");
    const int names = Names(filed, "*");
    Check(names == 3, "nothing but what was filed: " + std::to_string(names) + " names");

    // One door filing while another starts and clears: what is filed is
    // never left hidden by the clearing.
    const std::string busy = dir + "\\BUSY";
    ::CreateDirectoryA(busy.c_str(), nullptr);
    std::atomic<bool> another{true};
    std::thread clearing([&] {
        while (another) kx::ClearDeadFiling(busy);
    });
    int hidden = 0, refused = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string one = kx::FileNew(busy, "BUSY", ".APP", "busy", err);
        if (one.empty()) {
            ++refused;
            continue;
        }
        hidden += Hidden(one);
        ::DeleteFileA(one.c_str());
    }
    another = false;
    clearing.join();
    Check(hidden == 0 && refused == 0, "filed beside a clearing door: " + std::to_string(hidden) + " of 300 hidden, " +
                                           std::to_string(refused) + " refused");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || ::SetCurrentDirectoryA(argv[1]) == 0) {
        std::printf("usage: host_test.exe DIR (an empty folder to work in)\n");
        return 2;
    }
    const std::string dir = argv[1];
    ErrorCodes();
    Faults(dir);
    ReadAndWrite();
    ClockAndFolders(argv[0]);
    Filing(dir);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
