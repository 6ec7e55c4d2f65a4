/*
 * Runs the main menu as a three-state machine driven by single key bytes. MainMenu draws the fixed
 * pictures once, then on each pass has DrawCursor repaint the arrow, reads a byte into the shared
 * LastKey, and returns the item, moves the cursor or beeps.
 */
#include "menu/menu.h"
#include "pictures/pictures.h"
#include "platform/console.h"

std::uint8_t LastKey = 0;

namespace {

// Each state entry draws its erasers before its arrow; "black.krx" is blank
// and covers the neighbouring arrows.
void DrawCursor(MenuCursor cursor) {
    switch (cursor) {
        case MenuCursor::Apply:
            ShowPicture("black.krx", 300, 140);
            ShowPicture("Arrow.krx", 300, 80);
            break;
        case MenuCursor::Info:
            // Info can be entered from either neighbour, so both other arrow places are blanked;
            // Apply and Quit border only Info and blank just its place.
            ShowPicture("black.krx", 300, 80);
            ShowPicture("black.krx", 300, 210);
            ShowPicture("Arrow.krx", 300, 150);
            break;
        case MenuCursor::Quit:
            ShowPicture("black.krx", 300, 140);
            ShowPicture("Arrow.krx", 300, 210);
            break;
    }
}

}  // namespace

void RefusalBeep() {
    StartTone(262);
    // The pause sets the tone's length, and the menu takes no key meanwhile.
    PauseMs(50);
    StopTone();
}

MenuCursor MainMenu() {
    ShowPicture("QUIT.krx", 400, 230);
    ShowPicture("INFO.KRX", 400, 160);
    ShowPicture("APPLY.KRX", 400, 90);
    ShowPicture("Korax.krx", 417, 0);
    ShowPicture("select.krx", 0, 0);

    // Every call starts at the top item, whichever was chosen before.
    MenuCursor cursor = MenuCursor::Apply;
    for (;;) {
        DrawCursor(cursor);
        LastKey = TakeKey();
        CheckIo();

        // Only the lower-case letter chooses; "S" falls through to the switch and beeps.
        if (LastKey == 's') return cursor;
        // The key table; no wrap-around, so "8" at the top and "2" at the
        // bottom are refused like any other byte.
        switch (cursor) {
            case MenuCursor::Apply:
                if (LastKey == '2') {
                    cursor = MenuCursor::Info;
                } else {
                    RefusalBeep();
                }
                break;
            case MenuCursor::Info:
                if (LastKey == '8') {
                    cursor = MenuCursor::Apply;
                } else if (LastKey == '2') {
                    cursor = MenuCursor::Quit;
                } else {
                    RefusalBeep();
                }
                break;
            case MenuCursor::Quit:
                if (LastKey == '8') {
                    cursor = MenuCursor::Info;
                } else {
                    RefusalBeep();
                }
                break;
        }
    }
}
