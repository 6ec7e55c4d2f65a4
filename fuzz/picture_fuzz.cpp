// A picture file's bytes and a position, through the loader and the
// drawing: the first four bytes are x and y (16-bit little-endian), the
// rest is the file. The screen afterwards must be exactly the screen before
// with the picture, decoded here on its own, put where it belongs.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// What the screen must hold after `file` is drawn at (x, y) over `before`,
// decoded here bit by bit from the block's layout: the two words W-1 and
// H-1, then per row four strips of ceil(W / 8) bytes, colour bits 3 to 0,
// the leftmost pixel in the top bit. Nothing is drawn for a short block or
// a position off the screen or too far right; rows past the bottom are cut.
std::vector<std::uint8_t> Expected(std::vector<std::uint8_t> before, const std::uint8_t* file, std::size_t size,
                                   int x, int y) {
    if (size < 4) return before;
    const long w = (file[0] | (file[1] << 8)) + 1;
    const long h = (file[2] | (file[3] << 8)) + 1;
    const long strip = (w + 7) / 8;
    if (static_cast<long>(size) < 4 + h * 4 * strip) return before;
    if (x < 0 || y < 0 || x + w - 1 > kx::kGraphWidth - 1 || y > kx::kGraphHeight - 1) return before;
    for (long row = 0; row < h && y + row < kx::kGraphHeight; ++row) {
        const std::uint8_t* strips = file + 4 + row * 4 * strip;
        for (long col = 0; col < w; ++col) {
            int colour = 0;
            for (int bit = 3; bit >= 0; --bit) {
                const std::uint8_t byte = strips[(3 - bit) * strip + col / 8];
                if ((byte & (0x80 >> (col % 8))) != 0) colour |= 1 << bit;
            }
            before[static_cast<std::size_t>((y + row) * kx::kGraphWidth + x + col)] =
                static_cast<std::uint8_t>(colour);
        }
    }
    return before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    EnterScratchDir();
    const std::int16_t x = Word(data);
    const std::int16_t y = Word(data + 2);
    const std::uint8_t* file = data + 4;
    const std::size_t fileSize = size - 4;
    WriteWhole("Arrow.krx", file, fileSize);

    kxfuzz::Record record;
    kxfuzz::PowerOn({}, record);
    std::int16_t family = 3;
    std::int16_t mode = 1;
    InitGraph(family, mode, "");
    // A screen of every colour, so that a pixel written outside the picture
    // shows whatever colour it was given.
    kx::Machine& m = kx::M();
    for (std::size_t i = 0; i < m.frame.size(); ++i) m.frame[i] = static_cast<std::uint8_t>((i * 7 + i / kx::kGraphWidth) % 16);
    const std::vector<std::uint8_t> before(m.frame.begin(), m.frame.end());
    int code = 0;
    try {
        // Twice: the second drawing reads the file again over the first.
        ShowPicture("Arrow.krx", x, y);
        ShowPicture("Arrow.krx", x, y);
    } catch (const kx::ProgramEnd& end) {
        code = end.code;
    }
    // The loader's only ends: a file too large for a block, or no room.
    if (code != 0 && !(code == 201 && fileSize > 65535) && code != 203)
        kxfuzz::Fail("unexpected end " + std::to_string(code));
    if (code == 0 && fileSize > 65535) kxfuzz::Fail("a file over 65,535 bytes was loaded");
    // The graphics service's work buffer alone stays on the heap.
    if (code == 0 && (m.heapUsed != kx::kGraphWorkBuffer || CurrentPicture.data != nullptr))
        kxfuzz::Fail("the block outlived its drawing");

    const std::vector<std::uint8_t> want = code == 0 ? Expected(before, file, fileSize, x, y) : before;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (m.frame[i] != want[i])
            kxfuzz::Fail("pixel (" + std::to_string(i % kx::kGraphWidth) + ", " + std::to_string(i / kx::kGraphWidth) + ") is " +
                         std::to_string(m.frame[i]) + ", not " + std::to_string(want[i]));
    return 0;
}
