/*
 * Scans the frame twice for runs of drawn rows, first in the plates' columns and then in the
 * arrow's, and matches the two by height. Fewer than three plate bands return an empty map, and a
 * missing arrow leaves only the item at -1.
 */
#include "platform/web/menu_map.h"

#include <limits>
#include <vector>

namespace kx::web {
namespace {

bool RowDrawn(const std::array<std::uint8_t, kFramePixels>& frame, int y, int x0, int x1) {
    const std::size_t row = static_cast<std::size_t>(y) * kGraphWidth;
    for (int x = x0; x < x1; ++x)
        if (frame[row + static_cast<std::size_t>(x)] != 0) return true;
    return false;
}

std::vector<Band> Bands(const std::array<std::uint8_t, kFramePixels>& frame, int x0, int x1) {
    std::vector<Band> out;
    int start = -1;
    // The extra pass at kGraphHeight counts as undrawn without reading the frame, which closes a
    // band touching the bottom edge.
    for (int y = 0; y <= kGraphHeight; ++y) {
        const bool drawn = y < kGraphHeight && RowDrawn(frame, y, x0, x1);
        if (drawn && start < 0) start = y;
        if (!drawn && start >= 0) {
            out.push_back({start, y});
            start = -1;
        }
    }
    return out;
}

}  // namespace

MenuMap ReadMenuMap(const std::array<std::uint8_t, kFramePixels>& frame) {
    MenuMap map;
    const std::vector<Band> right = Bands(frame, kPlatesX0, kGraphWidth);
    if (right.size() < 3) return map;
    map.found = true;
    for (std::size_t i = 0; i < 3; ++i) map.plates[i] = right[right.size() - 3 + i];

    const std::vector<Band> arrow = Bands(frame, kArrowX0, kPlatesX0);
    if (arrow.empty()) return map;
    // Twice the middle row, to stay in whole numbers.
    const int middle = arrow.front().y0 + arrow.back().y1;
    int best = std::numeric_limits<int>::max();
    for (int i = 0; i < 3; ++i) {
        const Band& p = map.plates[static_cast<std::size_t>(i)];
        const int distance = middle < 2 * p.y0 ? 2 * p.y0 - middle : middle > 2 * p.y1 ? middle - 2 * p.y1 : 0;
        // Distances are doubled too: an arrow on rows 130 to 139 gives middle 270, 30 from a plate
        // ending at 120. On a tie the upper plate stays.
        if (distance < best) {
            best = distance;
            map.item = i;
        }
    }
    return map;
}

}  // namespace kx::web
