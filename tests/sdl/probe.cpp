// A small program on the platform layer for the window's end-to-end test:
// echoes every TakeKey code on the screen; "q" writes the codes so far to
// keys.txt; "e" fails a file operation (run-time error 2); "t" sounds 262 Hz
// twice for 200 ms, 100 ms apart, and writes to tone.txt, a line for each,
// the steady clock's nanoseconds before and after StartTone and before and
// after StopTone.
#include <chrono>
#include <string>

#include "platform/console.h"

namespace {

std::string Clock() {
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

}  // namespace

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
            std::string times;
            for (int i = 0; i < 2; ++i) {
                times += Clock() + " ";
                StartTone(262);
                times += Clock() + " ";
                PauseMs(200);
                times += Clock() + " ";
                StopTone();
                times += Clock() + "\r\n";
                PauseMs(100);
            }
            TextFile f;
            CreateTextFile(f, "tone.txt");
            CheckIo();
            WriteText(f, times);
            CheckIo();
            CloseTextFile(f);
            CheckIo();
        } else if (k == 'e') {
            ByteFile f;
            OpenByteFile(f, "no-such-file");
            CheckIo();
        }
    }
}
