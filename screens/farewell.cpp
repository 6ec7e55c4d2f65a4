#include "screens/screens.h"

void FarewellScreen() {
    EnterTextMode();
    CheckIo();
    ClearScreen();
    CheckIo();

    const std::string credit = std::string(26, ' ') + "APP by TorvandQ";
    // Blue up to white, back down, and white again to finish.
    const std::uint8_t colours[9] = {1, 9, 3, 11, 15, 11, 3, 9, 15};
    for (int i = 0; i < 9; ++i) {
        SetTextColour(colours[i]);
        CheckIo();
        WriteLine(credit);
        CheckIo();
        PauseMs(100);
        if (i < 8) {
            ClearScreen();
            CheckIo();
        }
    }
    ExitProgram(0);
}
