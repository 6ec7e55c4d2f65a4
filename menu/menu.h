// Start-up, main loop and main menu.
#pragma once

#include <cstdint>

// The menu item that the arrow points at, from the top of the screen down.
enum class MenuCursor { Apply, Info, Quit };

// Handed to InitGraph by reference on every pass of the main loop; the
// graphics service may leave a failure code in GraphFamily, which nothing reads.
extern std::int16_t GraphFamily;
extern std::int16_t GraphMode;

// The key that the menu read last.
extern std::uint8_t LastKey;

// The whole program: start-up, then the main loop. Ends only through the
// farewell screen, a run-time error or a break.
[[noreturn]] void RunProgram();

// Draws the menu and moves its arrow until "s" chooses an item.
MenuCursor MainMenu();

// 262 Hz for 50 milliseconds.
void RefusalBeep();
