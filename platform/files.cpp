// Disk files: the text file with its 128-byte buffer and the byte file that
// pictures are read from, over the host's files (host.h).
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/file_places.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace kx {

namespace {
constexpr std::size_t kTextBuffer = 128;
constexpr std::size_t kNameMax = 79;
constexpr int kNotOpen = 103;  // an operation on a file that is not open

struct OpenFile {
    host::File fd = host::kNoFile;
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

// The current directory's file of that name, or the name as written.
std::string Resolve(const std::string& name) {
    if (name.empty()) return name;
    return host::Find("", name).value_or(name);
}

// For reading: the current directory's file, else the first read folder's,
// else the name as written.
std::string ResolveForReading(const std::string& name) {
    if (name.empty()) return name;
    if (auto here = host::Find("", name)) return *here;
    if (!host::HasFolder(name)) {
        for (const std::string& folder : ReadFolders())
            if (auto there = host::Find(folder, name)) return *there;
    }
    return name;
}

int NewSlot(host::File fd) {
    auto& slots = Slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].fd == host::kNoFile) {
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
        slots[static_cast<std::size_t>(slot)].fd == host::kNoFile)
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

// Writes the buffer out; its bytes are gone either way, as on the PC.
int Flush(OpenFile& f) {
    const int code = host::WriteAll(f.fd, f.buffer.data(), f.buffer.size());
    f.buffer.clear();
    return code;
}

void CloseSlot(OpenFile& f) {
    host::CloseFile(f.fd);
    f.fd = host::kNoFile;
    f.buffer.clear();
    f.path.clear();
}
}  // namespace

void AddReadFolder(const std::string& dir) {
    ReadFolders().push_back(dir);
}
void ClearReadFolders() {
    ReadFolders().clear();
}

void ResetFiles() {
    for (OpenFile& f : Slots())
        if (f.fd != host::kNoFile) CloseSlot(f);
    Slots().clear();
}

void CloseProgramFiles() {
    ResetFiles();
}

}  // namespace kx

using kx::M;

void CreateTextFile(TextFile& file, const std::string& name) {
    kx::NoteOp();
    kx::Machine& m = M();
    m.Log("create " + name);
    const std::string path = kx::Resolve(name.substr(0, std::min(name.size(), kx::kNameMax)));
    file.slot = -1;
    kx::host::File fd = kx::host::kNoFile;
    if (const int code = kx::host::CreateOrEmpty(path, fd); code != 0) {
        m.ioResult = code;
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
    if (const int closed = kx::host::CloseFile(f->fd); code == 0) code = closed;
    f->fd = kx::host::kNoFile;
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
    kx::host::File fd = kx::host::kNoFile;
    if (const int code = kx::host::OpenForReading(path, fd); code != 0) {
        m.ioResult = code;
        return;
    }
    file.slot = kx::NewSlot(fd);
    m.ioResult = 0;
}

std::int32_t ByteFileSize(ByteFile& file) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return 0;
    std::int64_t size = 0;
    if (const int code = kx::host::FileSize(f->fd, size); code != 0) {
        m.ioResult = code;
        return 0;
    }
    m.ioResult = 0;
    return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

void ReadBytes(ByteFile& file, std::uint8_t* block, std::uint16_t count) {
    kx::Machine& m = M();
    kx::OpenFile* f = kx::Opened(file.slot);
    if (f == nullptr) return;
    m.ioResult = 0;
    std::size_t done = 0;
    while (done < count) {
        std::size_t n = 0;
        if (const int code = kx::host::ReadSome(f->fd, block + done, count - done, n); code != 0) {
            m.ioResult = code;
            return;
        }
        if (n == 0) {
            m.ioResult = 100;
            return;
        }
        done += n;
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
