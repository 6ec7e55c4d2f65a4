// A model of a terminal that understands what the frame painter may send
// (cursor moves, SGR colours, the cursor shown or hidden, UTF-8 symbols,
// sixel images, kitty's graphics commands) and notes anything else as an
// error: the painter's tests read its cells and pixels back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kxtest {

class ModelTerm {
   public:
    struct Cell {
        char32_t ch = U'?';  // never drawn
        std::string fg = "default", bg = "default";
        bool operator==(const Cell&) const = default;
    };
    static constexpr std::uint32_t kNoPixel = 0xff000000;

    ModelTerm(int cols, int rows, int cellW = 1, int cellH = 2);

    void Feed(const std::string& bytes);

    const Cell& At(int col, int row) const { return cells_[static_cast<std::size_t>(row) * cols_ + col]; }
    bool Touched(int col, int row) const { return touched_[static_cast<std::size_t>(row) * cols_ + col]; }
    // The image pixel shown at terminal pixel (x, y), 0xRRGGBB, or kNoPixel.
    std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * cols_ * cellW_ + x]; }

    // The first thing it did not understand or that a real terminal would
    // have done otherwise; empty while all is well.
    const std::string& Error() const { return error_; }
    // Times a sixel image reached the last row, where terminals scroll.
    int Scrolls() const { return scrolls_; }
    // Colour registers defined by each sixel image, in order.
    const std::vector<std::map<int, std::uint32_t>>& SixelRegisters() const { return registers_; }

   private:
    void Fail(const std::string& why);
    void Sgr(const std::string& params);
    void Glyph(char32_t c);
    std::size_t Sixel(const std::string& s, std::size_t i);
    void Kitty(const std::string& body);
    void PutPixel(int x, int y, std::uint32_t rgb);
    void Compose();

    int cols_, rows_, cellW_, cellH_;
    std::vector<Cell> cells_;
    std::vector<bool> touched_;
    std::vector<std::uint32_t> pixels_;
    int x_ = 0, y_ = 0;
    std::string fg_ = "default", bg_ = "default";
    std::string error_;
    int scrolls_ = 0;
    std::vector<std::map<int, std::uint32_t>> registers_;

    struct KittyImage {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;
        int originX = 0, originY = 0;  // where it is placed, in pixels
        int z = 0;
    };
    std::map<int, KittyImage> images_;
    std::string chunks_;     // a kitty payload still coming
    std::string firstKeys_;  // the keys of its first chunk
};

}  // namespace kxtest
