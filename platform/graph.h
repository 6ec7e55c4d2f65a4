// The 640 x 350, 16-colour graphics screen.
#pragma once

#include <cstdint>
#include <string>

// Puts the service in its state "not in graphics mode"; touches nothing.
void StartGraphics();

// Enters graphics mode: the screen is cleared to colour 0. On failure
// `family` receives a negative code and the service is not in graphics mode.
void InitGraph(std::int16_t& family, std::int16_t& mode, const std::string& driverPath);

// Draws an image block (two little-endian words W-1 and H-1, then planar
// rows) with its top-left pixel at (x, y). Mode 0 copies. `size` is the
// block's length in bytes; nothing outside it is ever read. Not in graphics
// mode: writes the graphics error line and ends the program with code 1.
void DrawImage(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::uint16_t size,
               std::int16_t mode);
