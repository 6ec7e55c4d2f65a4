// A small program on the platform layer for the terminal's end-to-end tests:
// writes a coloured line with glyphs, then logs each key's code to the file
// named by its argument, one line each ("27", "0,72"), until "q"; with "g"
// it first shows a red square in graphics mode until a key. With
// "--winsize" alone it prints the terminal's size as the program sees it,
// "COLS ROWS XPIXEL YPIXEL", and ends.
#include <sys/ioctl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/planar.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::string(argv[1]) == "--winsize") {
        winsize ws{};
        if (::ioctl(0, TIOCGWINSZ, &ws) != 0) return 1;
        std::printf("%d %d %d %d\n", ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel);
        return 0;
    }
    StartRuntime();
    StartGraphics();
    StartConsole();
    if (argc > 2 && std::string(argv[2]) == "g") {
        std::int16_t family = 3, mode = 1;
        InitGraph(family, mode, "");
        const std::vector<std::uint8_t> square(static_cast<std::size_t>(64) * 64, 12);
        const auto block = kx::EncodePlanar(square, 64, 64);
        DrawImage(0, 0, block.data(), static_cast<std::uint16_t>(block.size()), 0);
        TakeKey();  // the picture stays until a key
        EnterTextMode();
    }
    SetTextColour(12);
    WriteText("probe \x01\xb0\xf0\xfa");
    SetTextColour(15);
    WriteLine(" ready");
    std::ofstream log(argv[1]);
    for (;;) {
        const std::uint8_t ch = TakeKey();
        if (ch == 'q') break;
        if (ch == 0) {
            log << "0," << static_cast<int>(TakeKey()) << '\n';
        } else {
            log << static_cast<int>(ch) << '\n';
        }
        log.flush();
    }
    log << "end\n";
    log.close();
    WriteLine("bye");
    ExitProgram(0);
}
