// How the machine is shown and fed: a window, a terminal or a test harness.
// Internal to platform/ and tests.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace kx {

inline constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

// Why the program ends.
enum class EndKind { Normal, Break, Error };

class Frontend {
public:
    virtual ~Frontend() = default;

    // Nanoseconds on a monotonic clock.
    virtual std::uint64_t NowNs() = 0;

    // Shows what changed in the machine (M().dirty, M().modeChanged, cursor)
    // and clears the change marks.
    virtual void Present() = 0;

    // Waits, handling the front end's events (keys go to PushKey, a break to
    // NoteBreak), until the deadline passes or, when wakeOnKey, until a key
    // or a break is waiting. Returns at once when wakeOnKey and one already
    // waits. Costs no CPU while nothing happens.
    virtual void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) = 0;

    // Handles pending events without waiting.
    virtual void Poll() = 0;

    // The speaker's state (M().toneOn, M().toneDivisor) changed.
    virtual void SpeakerChanged() = 0;

    // A key was dropped because the queue was full: a short beep.
    virtual void OverflowBeep() {}

    // The console wrote byte 7.
    virtual void Bell() {}

    // A text file was created or emptied for writing as `file` (the host's
    // open file: a descriptor, or a Windows HANDLE), open until
    // TextFileClosed; `path` is the name it was opened by (relative to the
    // current directory).
    virtual void TextFileOpened(const std::string& /*path*/, std::intptr_t /*file*/) {}

    // A text file was closed with all its bytes on the disk; `path` is the
    // name it was opened by (relative to the current directory).
    virtual void TextFileClosed(const std::string& /*path*/) {}

    // Whether a graphics screen can be had (InitGraph fails without one).
    virtual bool HasGraphics() = 0;

    // A run-time error report is about to be written to standard output:
    // show the last screen whole and put the cursor where the report
    // belongs, below it. Finish follows.
    virtual void BeforeReport() {}

    // The program ends with this code; `report` is the run-time error report
    // or the graphics error line for an abnormal end, empty otherwise. The
    // process exits after this returns.
    virtual void Finish(EndKind kind, int code, const std::string& report) = 0;
};

// The front end in use; StartRuntime opens one unless one is installed.
Frontend& FE();
bool HasFrontend();
void InstallFrontend(std::unique_ptr<Frontend> fe);

// Thrown by ExitProgram when a test harness runs the program in-process
// (SetExitThrows(true)); otherwise the process exits.
struct ProgramEnd {
    int code;
};
void SetExitThrows(bool on);

// Closes every file the program has open without writing what it had not
// written yet, as the end of the process does: for a front end that moves
// the program's files in its Finish.
void CloseProgramFiles();

}  // namespace kx
