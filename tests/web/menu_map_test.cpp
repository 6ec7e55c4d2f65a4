#include "platform/web/menu_map.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kx::web::Band;
using kx::web::MenuMap;
using kx::web::ReadMenuMap;

using Frame = std::array<std::uint8_t, kx::kFramePixels>;

void Fill(Frame& f, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) f[static_cast<std::size_t>(y) * kx::kGraphWidth + static_cast<std::size_t>(x)] = colour;
}

// A menu as the pictures lay it out: the picture on the left, a logo of two
// bands above the plates, three plates, and the arrow in its columns.
Frame Menu(int arrowTop, int arrowBottom) {
    Frame f{};
    Fill(f, 0, 1, 300, 349, 5);
    Fill(f, 420, 8, 630, 61, 14);
    Fill(f, 430, 72, 600, 88, 14);
    Fill(f, 400, 100, 640, 144, 1);
    Fill(f, 400, 170, 640, 214, 2);
    Fill(f, 400, 230, 640, 274, 4);
    if (arrowTop < arrowBottom) Fill(f, 310, arrowTop, 390, arrowBottom, 15);
    return f;
}

TEST(MenuMap, FindsThePlatesAndTheItemUnderTheArrow) {
    const std::array<Band, 3> plates{Band{100, 144}, Band{170, 214}, Band{230, 274}};
    const struct {
        const char* name;
        int top, bottom;
        int item;
    } cases[] = {
        {"at apply", 105, 140, 0},
        {"at information", 175, 210, 1},
        {"at quit", 235, 270, 2},
        {"between two, the nearer", 146, 160, 0},
        {"no arrow drawn", 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuMap m = ReadMenuMap(Menu(c.top, c.bottom));
        EXPECT_TRUE(m.found);
        EXPECT_EQ(m.plates, plates);
        EXPECT_EQ(m.item, c.item);
    }
}

TEST(MenuMap, NothingWithoutThreePlates) {
    Frame f{};
    EXPECT_FALSE(ReadMenuMap(f).found);
    // Two bands right of the arrow, as while the menu is being drawn.
    Fill(f, 400, 230, 640, 274, 4);
    Fill(f, 400, 170, 640, 214, 2);
    Fill(f, 310, 235, 390, 270, 15);
    const MenuMap m = ReadMenuMap(f);
    EXPECT_FALSE(m.found);
    EXPECT_EQ(m.item, -1);
}

}  // namespace
