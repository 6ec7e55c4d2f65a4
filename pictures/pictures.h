// The picture loader: every menu picture is read from its file, drawn and
// released again; nothing is cached.
#pragma once

#include <cstdint>
#include <string>

// The whole bytes of one picture file, exactly as large as the file.
struct PictureBlock {
    std::uint8_t* data = nullptr;
    std::uint16_t size = 0;
};

// The picture being drawn; at most one is held at any time.
extern PictureBlock CurrentPicture;

// Reads the whole file into a fresh block. Returns only on success: every
// failure ends the program with its run-time error.
PictureBlock LoadPicture(const std::string& name);

// Loads the picture, draws it with its top-left pixel at (x, y), releases it.
void ShowPicture(const std::string& name, std::int16_t x, std::int16_t y);
