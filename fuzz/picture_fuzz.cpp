// A picture file's bytes and a position, through the loader and the
// drawing: the first four bytes are x and y (16-bit little-endian), the
// rest is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "pictures/pictures.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/machine.h"

namespace {

// Each fuzzing process draws from a directory of its own.
void EnterScratchDir() {
    static bool done = false;
    if (done) return;
    std::string dir = (std::filesystem::temp_directory_path() / "kxfuzz-picture-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) kxfuzz::Fail("no scratch directory");
    done = true;
}

void WriteWhole(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) kxfuzz::Fail("cannot write the picture");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) kxfuzz::Fail("cannot write the picture");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::int16_t Word(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    EnterScratchDir();
    const std::int16_t x = Word(data);
    const std::int16_t y = Word(data + 2);
    WriteWhole("Arrow.krx", data + 4, size - 4);

    kxfuzz::Record record;
    kxfuzz::PowerOn({}, record);
    std::int16_t family = 3;
    std::int16_t mode = 1;
    InitGraph(family, mode, "");
    int code = 0;
    try {
        // Twice: the second drawing reads the file again over the first.
        ShowPicture("Arrow.krx", x, y);
        ShowPicture("Arrow.krx", x, y);
    } catch (const kx::ProgramEnd& end) {
        code = end.code;
    }
    const kx::Machine& m = kx::M();
    const std::size_t fileSize = size - 4;
    // The loader's only ends: a file too large for a block, or no room.
    if (code != 0 && !(code == 201 && fileSize > 65535) && code != 203)
        kxfuzz::Fail("unexpected end " + std::to_string(code));
    // The graphics service's work buffer alone stays on the heap.
    if (code == 0 && (m.heapUsed != kx::kGraphWorkBuffer || CurrentPicture.data != nullptr))
        kxfuzz::Fail("the block outlived its drawing");
    for (const std::uint8_t px : m.frame)
        if (px > 15) kxfuzz::Fail("a pixel outside the 16 colours");
    return 0;
}
