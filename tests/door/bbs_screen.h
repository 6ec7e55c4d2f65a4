// An ANSI-BBS terminal as the door's tests see it: a grid of code page 437
// cells with their attributes, fed the bytes a painter sends. It knows
// only what such terminals know (cursor position, clear screen, SGR 0, 1,
// 5, 30-37 and 40-47) and notes anything else as a fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kxtest {

struct BbsCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    bool operator==(const BbsCell&) const = default;
};

class BbsScreen {
   public:
    BbsScreen(int cols, int rows);
    void Feed(const std::string& bytes);

    const BbsCell& At(int col, int row) const;
    // Row `row` as code page 437 bytes, trailing blanks removed.
    std::string Row(int row) const;
    int cursorX = 0, cursorY = 0;
    int cols, rows;
    // Sequences or bytes an ANSI-BBS terminal would not know, and whether a
    // character was ever written in the bottom right cell.
    std::vector<std::string> faults;
    bool lastCellWritten = false;
    int scrolls = 0;  // line feeds on the bottom row, or wraps there
    int wraps = 0;    // characters that went on past the last column

   private:
    void Csi(const std::string& params, char final);
    void Put(std::uint8_t ch);
    void LineFeed();
    std::vector<BbsCell> cells_;
    int attr_ = 7;
    bool wrapPending_ = false;
};

// What a door's caller sees of what the door sent (`got`): the bytes after
// the door's size query `probe`, on a telnet line a doubled 255 as one.
BbsScreen CallerScreen(const std::string& got, std::string_view probe, bool telnet);
// Whether a row holds `text`.
bool ScreenHas(const BbsScreen& s, const std::string& text);
// The menu is up: most rows hold block characters.
bool MenuShown(const BbsScreen& s);
// A DOOR.SYS for a local line (COM0:) with `seconds` left, node 2, the
// caller Acid Burn (real name Jane Doe).
std::string DoorSysFile(int seconds);
// The finished applications a door filed in `apps`.
std::vector<std::filesystem::path> FiledApplications(const std::filesystem::path& apps);

}  // namespace kxtest
