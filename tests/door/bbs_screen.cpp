/*
 * Plays a door's output into a grid of cells as a caller's ANSI terminal would, so that tests can
 * check what is on screen. Feed splits the bytes into controls, escape sequences and characters,
 * which Csi, LineFeed and Put turn into changes of the cursor, colour and cells they share. Input
 * it does not know is noted in faults rather than ignored. The functions after the class cut the
 * caller's part out of a captured stream, recognise screens, and handle the door's files.
 */
#include "tests/door/bbs_screen.h"

#include <algorithm>

namespace kxtest {

BbsScreen::BbsScreen(int c, int r) : cols(c), rows(r), cells_(static_cast<std::size_t>(c * r)) {}

const BbsCell& BbsScreen::At(int col, int row) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col)];
}

std::string BbsScreen::Row(int row) const {
    std::string s;
    for (int c = 0; c < cols; ++c) s += static_cast<char>(At(c, row).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void BbsScreen::Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1b) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                faults.push_back("ESC not followed by [");
                // Only the ESC is dropped; the byte after it is then read as ordinary input.
                continue;
            }
            std::size_t j = i + 2;
            std::string params;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) params += bytes[j++];
            // Nothing is carried over to the next call, so a sequence must arrive whole within one
            // Feed.
            if (j >= bytes.size()) {
                faults.push_back("cut-off sequence");
                return;
            }
            Csi(params, bytes[j]);
            i = j;
        } else if (b == 7) {
            // the bell
        } else if (b == '\r') {
            cursorX = 0;
            wrapPending_ = false;
        } else if (b == '\n') {
            // The column stays as it is. Dropping the pending wrap makes a full row followed by CR
            // LF move down one row, not two.
            wrapPending_ = false;
            LineFeed();
        } else if (b < 0x20 || b == 0x7f) {
            faults.push_back("control byte " + std::to_string(b));
        } else {
            Put(b);
        }
    }
}

void BbsScreen::Csi(const std::string& params, char final) {
    std::vector<int> n;
    std::string cur;
    // The added semicolon closes the last parameter, and an empty one counts as 0: "1;31" gives 1
    // and 31, while "" gives a single 0, so a bare ESC[m resets the colour.
    for (const char c : params + ";") {
        if (c == ';') {
            n.push_back(cur.empty() ? 0 : std::stoi(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    wrapPending_ = false;
    if (final == 'H') {
        // Positions count from 1, and a missing or zero one means 1: "5;10" goes to row 4, column
        // 9 here.
        cursorY = std::clamp((n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1, 0, rows - 1);
        cursorX = std::clamp((n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1, 0, cols - 1);
    } else if (final == 'J' && n.size() == 1 && n[0] == 2) {
        for (BbsCell& c : cells_) c = BbsCell{' ', static_cast<std::uint8_t>(attr_)};
        cursorX = cursorY = 0;
    } else if (final == 'm') {
        for (const int p : n) {
            if (p == 0) {
                attr_ = 7;
            } else if (p == 1) {
                attr_ |= 0x08;
            } else if (p == 5) {
                attr_ |= 0x80;
            } else if (p >= 30 && p <= 37) {
                // ANSI numbers red 1 and blue 4, the PC attribute the reverse. From attribute 7,
                // "1;31" sets the bright bit and then red, giving 0x0C.
                static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
                attr_ = (attr_ & ~0x07) | kPc[p - 30];
            } else if (p >= 40 && p <= 47) {
                static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
                attr_ = (attr_ & ~0x70) | (kPc[p - 40] << 4);
            } else {
                faults.push_back("SGR " + std::to_string(p));
            }
        }
    } else {
        faults.push_back("CSI " + params + final);
    }
}

void BbsScreen::LineFeed() {
    if (cursorY == rows - 1) {
        ++scrolls;
        // The top row moves to the end, where it is blanked in the current colour.
        std::rotate(cells_.begin(), cells_.begin() + cols, cells_.end());
        std::fill(cells_.end() - cols, cells_.end(), BbsCell{' ', static_cast<std::uint8_t>(attr_)});
    } else {
        ++cursorY;
    }
}

void BbsScreen::Put(std::uint8_t ch) {
    // Filling the last column leaves the cursor there, and only the next character wraps. The
    // bottom right cell can thus be written without scrolling.
    if (wrapPending_) {
        wrapPending_ = false;
        cursorX = 0;
        ++wraps;
        LineFeed();
    }
    if (cursorX == cols - 1 && cursorY == rows - 1) lastCellWritten = true;
    cells_[static_cast<std::size_t>(cursorY) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(cursorX)] = BbsCell{ch, static_cast<std::uint8_t>(attr_)};
    if (cursorX == cols - 1) {
        wrapPending_ = true;
    } else {
        ++cursorX;
    }
}

BbsScreen CallerScreen(const std::string& got, std::string_view probe, bool telnet) {
    const std::size_t at = got.find(probe);
    // Output up to and including the first probe is dropped; without a probe the screen stays
    // blank.
    std::string shown = at == std::string::npos ? "" : got.substr(at + probe.size());
    if (telnet) {
        // Telnet doubles a data byte of 0xFF. Searching on from i + 1 keeps the remaining byte
        // from pairing again, so four become two.
        for (std::size_t i = shown.find("\xff\xff"); i != std::string::npos; i = shown.find("\xff\xff", i + 1))
            shown.erase(i, 1);
    }
    BbsScreen s(80, 25);
    s.Feed(shown);
    return s;
}

bool ScreenHas(const BbsScreen& s, const std::string& text) {
    for (int r = 0; r < s.rows; ++r)
        if (s.Row(r).find(text) != std::string::npos) return true;
    return false;
}

bool MenuShown(const BbsScreen& s) {
    int rows = 0;
    // Counts rows holding at least one full or half block of code page 437.
    for (int r = 0; r < s.rows; ++r) rows += s.Row(r).find_first_of("\xdb\xdc\xdf\xdd\xde") != std::string::npos;
    return rows >= 20;
}

std::vector<std::filesystem::path> FiledApplications(const std::filesystem::path& apps) {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    // A folder not yet created gives an empty list, where the iterator would throw.
    if (!std::filesystem::exists(apps, ec)) return v;
    for (const auto& e : std::filesystem::directory_iterator(apps))
        if (e.path().extension() == ".APP") v.push_back(e.path());
    return v;
}

std::string DoorSysFile(int seconds) {
    std::string s;
    for (int line = 1; line <= 52; ++line) {
        std::string v;
        if (line == 1) v = "COM0:";
        if (line == 4) v = "2";
        if (line == 10) v = "Jane Doe";
        if (line == 18) v = std::to_string(seconds);
        if (line == 19) v = std::to_string(seconds / 60);
        if (line == 36) v = "Acid Burn";
        s += v + "\r\n";
    }
    return s;
}

}  // namespace kxtest
