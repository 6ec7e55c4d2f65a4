// The Windows host layer's files, error codes, clock and folders, run under
// Wine by ctest (wine host_test.exe DIR): built with mingw-w64, without the
// test framework, which is not built for Windows here. Prints one line per
// failed check and "N passed, N failed".
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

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

    const std::string self = kx::host::ExecutableFolder();
    const std::string given = argv0;
    const std::size_t slash = given.find_last_of("\\/");
    // argv[0] as Wine gives it may differ in case or slashes: compare the
    // folder's last part.
    const std::string tail = slash == std::string::npos ? "" : given.substr(0, slash);
    const std::string last = tail.substr(tail.find_last_of("\\/") + 1);
    Check(!self.empty() && self.find(last) != std::string::npos, "the executable's folder: " + self);

    const std::tm tm = kx::host::LocalTime(86400 * 365);
    Check(tm.tm_year == 71 || tm.tm_year == 70, "the local time of a date in 1971");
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
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
