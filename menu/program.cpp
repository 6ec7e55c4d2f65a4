#include "menu/menu.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "screens/screens.h"

std::int16_t GraphFamily = 0;
std::int16_t GraphMode = 0;

void RunProgram() {
    StartRuntime();
    StartGraphics();
    // The picture loader has nothing to set up.
    StartConsole();

    for (;;) {
        // Not examined: a failed entry shows at the menu's first drawing.
        GraphFamily = 3;
        GraphMode = 1;
        InitGraph(GraphFamily, GraphMode, "");

        switch (MainMenu()) {
            case MenuCursor::Apply:
                ApplicationForm();
                break;
            case MenuCursor::Info:
                InfoScreen();
                break;
            case MenuCursor::Quit:
                FarewellScreen();
        }
    }
}
