// Disk files on POSIX: the text file with its 128-byte buffer and the byte
// file that pictures are read from.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/fdio.h"
#include "platform/file_places.h"
#include "platform/machine.h"

namespace kx {

namespace {
constexpr std::size_t kTextBuffer = 128;
constexpr std::size_t kNameMax = 79;
constexpr int kNotOpen = 103;  // an operation on a file that is not open

struct OpenFile {
    int fd = -1;
    std::vector<std::uint8_t> buffer;  // text files only
    std::string path;                  // text files only: the name it was opened by
};

std::vector<std::string>& ReadFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::vector<OpenFile>& Slots() {
    static std::vector<OpenFile> slots;
    return slots;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The name to open in `folder` ("" for the current directory): the name
// itself when it exists; else a file of the folder whose name differs only
// in ASCII case (the first in byte order, so the choice does not depend on
// the directory's order); else nothing.
std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    struct stat st {};
    if (::lstat((prefix + name).c_str(), &st) == 0) return prefix + name;
    if (name.find('/') != std::string::npos) return std::nullopt;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (SameIgnoringCase(name, e->d_name) && (found.empty() || found > e->d_name)) found = e->d_name;
    }
    ::closedir(dir);
    if (found.empty()) return std::nullopt;
    return prefix + found;
}

// The current directory's file of that name, or the name as written.
std::string Resolve(const std::string& name) {
    if (name.empty()) return name;
    return Find("", name).value_or(name);
}

// For reading: the current directory's file, else the first read folder's,
// else the name as written.
std::string ResolveForReading(const std::string& name) {
    if (name.empty()) return name;
    if (auto here = Find("", name)) return *here;
    if (name.find('/') == std::string::npos) {
        for (const std::string& folder : ReadFolders())
            if (auto there = Find(folder, name)) return *there;
    }
    return name;
}

int NewSlot(int fd) {
    auto& slots = Slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].fd < 0) {
            slots[i] = OpenFile{fd, {}, {}};
            return static_cast<int>(i);
        }
    }
    slots.push_back(OpenFile{fd, {}, {}});
    return static_cast<int>(slots.size() - 1);
}

OpenFile* SlotOf(int slot) {
    auto& slots = Slots();
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size() ||
        slots[static_cast<std::size_t>(slot)].fd < 0)
        return nullptr;
    return &slots[static_cast<std::size_t>(slot)];
}

// The open file of a slot, for an operation on it; none (and code 103, as
// for a file never opened) when the slot holds none.
OpenFile* Opened(int slot) {
    NoteOp();
    OpenFile* f = SlotOf(slot);
    if (f == nullptr) M().ioResult = kNotOpen;
    return f;
}

// Writes all of `data`; the code of the failure, or 0.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    const int failure = WriteFully(fd, data, size);
    return failure == 0 ? 0 : CodeForError(failure, FileStep::Write);
}

// Writes the buffer out; its bytes are gone either way, as on the PC.
int Flush(OpenFile& f) {
    const int code = WriteAll(f.fd, f.buffer.data(), f.buffer.size());
    f.buffer.clear();
    return code;
}

void CloseSlot(OpenFile& f) {
    ::close(f.fd);
    f.fd = -1;
    f.buffer.clear();
    f.path.clear();
}
}  // namespace

// The system's errors as the PC's codes:
//   ENOENT                          2  file not found
//   ENOTDIR, ENAMETOOLONG, ELOOP    3  path not found
//   EMFILE, ENFILE                  4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY,
//   EEXIST                          5  access denied
//   ENOSPC, EDQUOT at a create      5  the directory is full
//   ENOSPC, EDQUOT, EFBIG otherwise 101 disk full
//   EROFS                           150 write-protected disk
//   EIO and anything else           162 general failure of the device
// A short read gives 100 and a short write 101 without an errno.
int CodeForError(int err, FileStep step) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return 5;
        case ENOSPC:
        case EDQUOT:
            return step == FileStep::Create ? 5 : 101;
        case EFBIG:
            return 101;
        case EROFS:
            return 150;
        default:
            return 162;
    }
}

void AddReadFolder(const std::string& dir) {
    ReadFolders().push_back(dir);
}
void ClearReadFolders() {
    ReadFolders().clear();
}

void ResetFiles() {
    for (OpenFile& f : Slots())
        if (f.fd >= 0) CloseSlot(f);
    Slots().clear();
}

}  // namespace kx

using kx::M;

void CreateTextFile(TextFile& file, const std::string& name) {
    kx::NoteOp();
    kx::Machine& m = M();
    m.Log("create " + name);
    const std::string path = kx::Resolve(name.substr(0, std::min(name.size(), kx::kNameMax)));
    file.slot = -1;
    const auto fail = [&](int err) { m.ioResult = kx::CodeForError(err, kx::FileStep::Create); };
    // An existing file is opened first and emptied only once it is known to
    // be writable: a file without a write bit is read-only, as the PC's
    // read-only attribute was, for root too, and is left as it was.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            fail(errno);
            ::close(fd);
            return;
        }
        if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            ::close(fd);
            m.ioResult = 5;
            return;
        }
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            fail(errno);
            ::close(fd);
            return;
        }
    } else if (errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        fail(errno);
        return;
    }
    file.slot = kx::NewSlot(fd);
    kx::SlotOf(file.slot)->buffer.reserve(kx::kTextBuffer);
    kx::SlotOf(file.slot)->path = path;
    m.ioResult = 0;
    if (kx::HasFrontend()) kx::FE().TextFileOpened(path, fd);
}

void WriteText(TextFile& file, const std::string& text) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return;
    m.ioResult = 0;
    for (const char c : text) {
        f->buffer.push_back(static_cast<std::uint8_t>(c));
        if (f->buffer.size() == kx::kTextBuffer) {
            const int code = kx::Flush(*f);
            if (code != 0) {
                m.ioResult = code;
                return;
            }
        }
    }
}

void WriteLine(TextFile& file, const std::string& text) {
    WriteText(file, text + "\r\n");
}

void CloseTextFile(TextFile& file) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return;
    int code = kx::Flush(*f);
    if (::close(f->fd) != 0 && code == 0) code = kx::CodeForError(errno, kx::FileStep::Write);
    f->fd = -1;
    file.slot = -1;
    m.ioResult = code;
    if (code == 0 && kx::HasFrontend()) kx::FE().TextFileClosed(f->path);
}

void OpenByteFile(ByteFile& file, const std::string& name) {
    kx::NoteOp();
    kx::Machine& m = M();
    m.Log("open " + name);
    file.slot = -1;
    const std::string path = kx::ResolveForReading(name.substr(0, std::min(name.size(), kx::kNameMax)));
    // Read-only: the program only reads, so a picture marked read-only loads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m.ioResult = kx::CodeForError(errno, kx::FileStep::Open);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A directory is no file to open.
        ::close(fd);
        m.ioResult = 5;
        return;
    }
    file.slot = kx::NewSlot(fd);
    m.ioResult = 0;
}

std::int32_t ByteFileSize(ByteFile& file) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return 0;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) {
        m.ioResult = kx::CodeForError(errno, kx::FileStep::Read);
        return 0;
    }
    m.ioResult = 0;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
}

void ReadBytes(ByteFile& file, std::uint8_t* block, std::uint16_t count) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return;
    m.ioResult = 0;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(f->fd, block + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m.ioResult = kx::CodeForError(errno, kx::FileStep::Read);
            return;
        }
        if (n == 0) {
            m.ioResult = 100;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void CloseByteFile(ByteFile& file) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return;
    kx::CloseSlot(*f);
    file.slot = -1;
    m.ioResult = 0;
}
