// The 640 x 350, 16-colour graphics screen. It draws by its own means, so
// no driver file is needed and the driver path is ignored.
#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "platform/planar.h"

using kx::M;

void StartGraphics() {
    M().graphicsOn = false;
}

void InitGraph(std::int16_t& family, std::int16_t& mode, const std::string& driverPath) {
    (void)mode;
    (void)driverPath;
    kx::NoteOp();
    kx::Machine& m = M();
    if (!kx::FE().HasGraphics()) {
        m.Log("initgraph failed");
        m.graphicsOn = false;
        family = -2;  // the code for "no graphics hardware found"
        return;
    }
    // The work buffer is taken at the first successful entry and kept for
    // good; without room for it graphics mode is not entered.
    if (!m.workBufferHeld) {
        if (m.heapUsed + kx::kGraphWorkBuffer > m.heapLimit) {
            m.Log("initgraph failed");
            m.graphicsOn = false;
            family = -5;  // the code for "not enough memory"
            return;
        }
        m.heapUsed += kx::kGraphWorkBuffer;
        m.workBufferHeld = true;
    }
    m.Log("initgraph ok");
    m.graphicsOn = true;
    m.display = kx::DisplayMode::Graphics;
    m.frame.fill(0);
    m.dirty.Add(kx::Rect{0, 0, kx::kGraphWidth, kx::kGraphHeight});
    m.modeChanged = true;
    kx::FE().Present();
}

void DrawImage(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::uint16_t size,
               std::int16_t mode) {
    kx::NoteOp();
    kx::Machine& m = M();
    if (!m.graphicsOn) {
        const std::string line = "Graphics Error: Graphics not initialized (use InitGraph)";
        WriteLine(line);
        kx::EndProgram(kx::EndKind::Error, 1, line, false);
    }
    m.Log("draw " + std::to_string(x) + "," + std::to_string(y));
    const auto header = kx::ReadImageHeader(image, size);
    // A block too short for its own header is not drawn.
    if (!header || size < header->BytesNeeded()) return;
    const int right = x + header->width - 1;
    if (x < 0 || y < 0 || right > kx::kGraphWidth - 1 || y > kx::kGraphHeight - 1) return;
    const int rows = std::min(header->height, kx::kGraphHeight - y);
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* dst = m.frame.data() + static_cast<std::size_t>(y + row) * kx::kGraphWidth + x;
        for (int col = 0; col < header->width; ++col) {
            const std::uint8_t src = kx::PlanarPixel(image, *header, col, row);
            std::uint8_t& px = dst[col];
            switch (mode) {
                case 1:  // XOR
                    px ^= src;
                    break;
                case 2:  // OR
                    px |= src;
                    break;
                case 3:  // AND
                    px &= src;
                    break;
                case 4:  // NOT: the inverted image replaces the screen
                    px = static_cast<std::uint8_t>(~src & 0x0F);
                    break;
                default:  // 0 and anything unknown: copy
                    px = src;
            }
        }
    }
    m.dirty.Add(kx::Rect{x, y, right + 1, y + rows});
    kx::FE().Present();
}
