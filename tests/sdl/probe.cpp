// A small program on the platform layer for the window's end-to-end test:
// echoes every TakeKey code on the screen; "q" writes the codes so far to
// keys.txt; "e" fails a file operation (run-time error 2); "t" sounds 262 Hz
// for 200 ms.
#include <string>

#include "platform/console.h"

int main() {
    StartRuntime();
    StartConsole();
    WriteLine("probe ready");
    CheckIo();
    std::string codes;
    for (;;) {
        const std::uint8_t k = TakeKey();
        codes += std::to_string(k) + " ";
        WriteText(std::to_string(k) + " ");
        CheckIo();
        if (k == 'q') {
            TextFile f;
            CreateTextFile(f, "keys.txt");
            CheckIo();
            WriteLine(f, codes);
            CheckIo();
            CloseTextFile(f);
            CheckIo();
        } else if (k == 't') {
            StartTone(262);
            PauseMs(200);
            StopTone();
        } else if (k == 'e') {
            ByteFile f;
            OpenByteFile(f, "no-such-file");
            CheckIo();
        }
    }
}
