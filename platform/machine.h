// The machine's state, kept apart from how it is shown. The console and
// graphics services change it; a front end (window, terminal, test harness)
// shows it and feeds it keys. Internal to platform/ and tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kx {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kGraphWidth = 640;
constexpr int kGraphHeight = 350;
constexpr std::size_t kCellCount = std::size_t{kCols} * kRows;
constexpr std::size_t kFramePixels = std::size_t{kGraphWidth} * kGraphHeight;
// The PC's BIOS keyboard buffer held 15 keystrokes.
constexpr std::size_t kKeyQueueCapacity = 15;
constexpr std::size_t kHeapLimit = 655360;
// What the graphics service takes from the heap at its first entry.
constexpr std::size_t kGraphWorkBuffer = 4096;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

// One keystroke as the BIOS stored it: the character (0 for a key without
// one) and the scan code.
struct Keystroke {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
};

enum class DisplayMode { Text, Graphics };

// A rectangle of the native frame in pixels, [x0, x1) x [y0, y1); empty when
// x0 >= x1. Text cells are 8 x 16 pixels of a 640 x 400 frame.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool Empty() const { return x0 >= x1 || y0 >= y1; }
    void Add(const Rect& r);
};

struct Machine {
    // --- display ---
    DisplayMode display = DisplayMode::Text;
    std::array<Cell, kCellCount> cells{};
    int cursorX = 0;  // column 0-79
    int cursorY = 0;  // row 0-24
    std::array<std::uint8_t, kFramePixels> frame{};  // palette indices 0-15
    bool graphicsOn = false;  // the graphics service's own state
    // The service's work buffer is on the heap, from its first entry on.
    bool workBufferHeld = false;
    Rect dirty;               // what changed since the front end last showed it
    bool modeChanged = true;  // the display switched between text and graphics

    // --- keyboard ---
    std::deque<Keystroke> keys;
    int pendingScan = -1;  // scan code to give at the next TakeKey, or -1
    std::atomic<bool> breakNoted{false};
    std::uint64_t queueOverflows = 0;  // keys dropped because the queue was full

    // --- speaker ---
    bool toneOn = false;
    std::uint16_t toneDivisor = 0;  // PIT divisor, 1193181 / hz

    // --- run-time ---
    int ioResult = 0;
    std::size_t heapUsed = 0;
    std::size_t heapLimit = kHeapLimit;
    int idlePolls = 0;  // KeyWaiting calls in a row with nothing between them
    // The length of the answer the line editor holds while it reads one, -1
    // when it reads none: what a front end's paste can still add.
    int lineLength = -1;

    // --- test log: when enabled, each of these calls appends one line ---
    //   "open NAME"        OpenByteFile, the name as passed
    //   "create NAME"      CreateTextFile, the name as passed
    //   "draw X,Y"         every DrawImage in graphics mode, drawn or not
    //   "initgraph ok"     InitGraph entered graphics mode
    //   "initgraph failed" InitGraph found no graphics screen
    //   "textmode"         EnterTextMode
    //   "tone HZ"          StartTone, the frequency as passed
    //   "notone"           StopTone
    //   "pause MS"         PauseMs
    bool logging = false;
    std::vector<std::string> log;

    Cell& At(int col, int row) {
        return cells[static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col)];
    }
    void Log(std::string line) {
        if (logging) log.push_back(std::move(line));
    }
};

// The one machine of the process.
Machine& M();
// Back to the power-on state (tests).
void ResetMachine();

// Queues a keystroke from a front end; false (and a counted overflow) when the
// queue is full.
bool PushKey(Keystroke k);
// Notes a break (Ctrl-Break, window closed, signal); safe in a signal handler.
void NoteBreak();
// Whether a key or a break waits: what ends a wait for a key.
bool KeyOrBreakWaiting();

// The tone frequency the speaker sounds for a divisor.
double ToneHz(std::uint16_t divisor);

}  // namespace kx
