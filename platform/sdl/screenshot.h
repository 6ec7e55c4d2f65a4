// Screenshots: the native frame as a PNG in palette colours and, in text
// mode, the screen as UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace kx::sdl {

// "kxapp-NNNN" in `dir` with the first number from 0001 that names neither
// a .png nor a .txt there; empty when all 9999 are taken.
std::string NextShotBase(const std::string& dir);

// Writes an indexed PNG of width x height palette indices (0-15).
bool WritePalettePng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t palette[16]);

// The 80 x 25 cells as 25 lines of UTF-8, each ended by '\n'.
std::string ScreenUtf8(const Cell* cells);

bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kx::sdl
