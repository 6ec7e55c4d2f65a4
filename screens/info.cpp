#include "screens/screens.h"

namespace {

// The net's home board, where applications are uploaded. The number is
// written in three groups split by code page 437 middle dots (0xFA).
const std::string kHomeBoard = "The Null Zone";
const std::string kHomeNumber = "713\xFA" "555\xFA" "0147";

void Say(const std::string& line) {
    WriteLine(line);
    CheckIo();
}

}  // namespace

void InfoScreen() {
    EnterTextMode();
    CheckIo();

    SetTextColour(9);
    CheckIo();
    Say(std::string(29, ' ') + "KoRAX" + std::string(21, ' '));
    Say("");

    SetTextColour(3);
    CheckIo();
    Say("   KoRAX is a fast-growing net that is dedicated to H/P and ART");
    Say("The only boards that will get accepted to obtain KoRAX are H/P boards");
    Say("KoRAX guarantees NO BULLSHIT and that the net will be straight foreward.");
    Say("One of the main rules of KoRAX applies ALL the time. NO WAREZ PUPPIES!!");
    Say("KoRAX is looking for support from couriering,hacking,virii, and art groups.");
    Say("U/l this app to " + kHomeBoard + ": " + kHomeNumber);

    SetTextColour(12);
    CheckIo();
    Say("");
    WriteText("Press Enter...");
    CheckIo();

    // The key stays queued: the menu reads it as its first key.
    while (!KeyWaiting()) {
    }
}
