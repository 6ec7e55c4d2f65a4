// What the menu shows, read back from the graphics frame for the page's
// screen readers and taps: the three item plates and which one the arrow
// points at. Pure: the web front end uses it, and it is tested without a
// browser.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace kx::web {

// The arrow is drawn in the columns from 300 to the plates at 400.
constexpr int kArrowX0 = 300;
constexpr int kPlatesX0 = 400;

struct Band {
    int y0 = 0, y1 = 0;  // rows [y0, y1)
    bool operator==(const Band&) const = default;
};

struct MenuMap {
    bool found = false;       // three plates were there
    std::array<Band, 3> plates{};  // top to bottom: apply, information, quit
    int item = -1;            // the plate the arrow points at, or -1
    bool operator==(const MenuMap&) const = default;
};

// The plates are the three lowest bands of drawn rows right of the arrow's
// columns (the logo above them is the rest); the arrow is what is drawn in
// its columns, and points at the plate its middle row is nearest to.
MenuMap ReadMenuMap(const std::array<std::uint8_t, kFramePixels>& frame);

}  // namespace kx::web
