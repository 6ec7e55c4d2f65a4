// Runs code on the platform's machine with scripted keys and a virtual
// clock, no screen: the test front end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/machine.h"

namespace kxtest {

// One step of a script, taken when the program waits for a key and none is
// queued: a keystroke, a break, or an action run at that moment (remove a
// file, push several keys at once, ...).
struct Step {
    enum class Kind { Key, Break, Action } kind = Kind::Key;
    kx::Keystroke key{};
    std::function<void()> action;
};

Step Key(std::uint8_t ch, std::uint8_t scan = 0);
Step ScanKey(std::uint8_t scan);  // a key without a character: 0, then scan
Step Enter();
Step Break();
Step Do(std::function<void()> action);
// One Key step for each byte of `text`.
std::vector<Step> Type(const std::string& text);
// `text` then Enter.
std::vector<Step> Line(const std::string& text);
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b);
std::vector<Step> operator+(std::vector<Step> a, const Step& b);

struct Options {
    bool hasGraphics = true;  // whether InitGraph can succeed
    // Run at every timed wait (PauseMs), before the clock jumps ahead.
    std::function<void()> onPause;
};

struct RunResult {
    int code = -1;                           // exit code
    kx::EndKind kind = kx::EndKind::Normal;  // how it ended
    std::string report;                      // run-time report or graphics error line
    bool scriptExhausted = false;            // the program waited for a key after the last step
    std::uint64_t elapsedNs = 0;             // virtual time spent in waits
    int bells = 0;                           // console bells (byte 7)
    int overflowBeeps = 0;                   // keys dropped by a full queue
    int presents = 0;                        // times the front end was asked to show the machine
    std::vector<std::string> closedFiles;    // text files closed whole, as the front end was told
};

// Resets the machine, turns the log on, installs the test front end with
// `script`, and runs `body` until the program ends (ExitProgram, a run-time
// error, a break) or waits for a key after the script's last step, which
// counts as an end with scriptExhausted set. The machine's state is left as
// the program left it, for the test to inspect.
RunResult RunScripted(const std::function<void()>& body, std::vector<Step> script, Options options = {});

// The text screen and cursor as the front end was last asked to show them.
struct ShownText {
    std::array<kx::Cell, kx::kCellCount> cells{};
    int cursorX = -1, cursorY = -1;
};
const ShownText& Shown();

// Whether InitGraph can succeed from now on, in the middle of a run (from
// the body or a Do step); Options.hasGraphics sets it at the start.
void SetHasGraphics(bool on);

// The screen as 25 lines of 80 bytes (code page 437), joined with '\n'.
std::string ScreenText();
// One row, trailing blanks removed.
std::string RowText(int row);
std::uint8_t AttrAt(int col, int row);
// One row's attributes, a character a cell: the hex digit of an attribute
// below 16 (black background, no blink), '#' for any other.
std::string RowAttrs(int row);
// Log lines that start with `prefix`.
std::vector<std::string> LogLines(const std::string& prefix = "");

}  // namespace kxtest
