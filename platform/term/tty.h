// A terminal line held by a front end: the terminal front end's controlling
// terminal, or the door's caller's line. Its mode made raw and given back
// at every end, the signals that act on it, a pipe that wakes the wait on
// it from a signal handler, and what both do with the keys it brings (the
// standard-error front end, with no line, sleeps on the same pipe). One
// line a process: the signal handlers reach it through this file's state.
// Internal to platform/.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/frontend.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace kx::tty {

// Nanoseconds on the monotonic clock.
using host::MonoNs;

// --- the wake pipe ------------------------------------------------------------

// Makes the pipe, once; false (errno says why) when none could be made,
// and then Wake wakes nothing.
bool OpenWakePipe();
// Ends the wait under way, or the next one. Safe in a signal handler.
void Wake();

// --- the line's mode ----------------------------------------------------------

// Takes `fd` as the line and keeps its mode, to be given back; false (and
// nothing taken) when it is no terminal.
bool KeepMode(int fd);
// The line whose mode is kept; -1 before KeepMode.
int Line();

enum class LineKind {
    // The user's own terminal: output keeps its processing for whatever else
    // writes there (standard error, the shell while the program is
    // suspended), and the mode comes back once pending output is sent.
    OwnTerminal,
    // A caller's line: bytes as they are both ways, 8 bits with no parity,
    // and the mode back at once, since a line that nobody reads would never
    // drain.
    CallersLine,
};

// Every key reaches the program as sent, 8 bits, unechoed, with no
// signals from the keyboard: Ctrl-C, Ctrl-Z and Ctrl-\ come as bytes too.
void EnterRaw(LineKind kind);
// Sends the leave bytes and gives the kept mode back, once for each
// EnterRaw. Safe in a signal handler: only write and tcsetattr.
void LeaveRaw();
// What the line is sent right before its mode comes back (none at first).
// Longer than 63 bytes it is not taken.
void SetLeaveBytes(std::string_view bytes);

// Writes to `fd` never block: O_NONBLOCK is set on its open file, which
// whoever handed the line over shares, and the flags it had are kept to be
// given back. Once a process.
void SetNonBlocking(int fd);
// Gives the kept flags back, also on a crash. Safe in a signal handler:
// only fcntl.
void GiveBackFlags();

// --- signals --------------------------------------------------------------------

// Installs `fn` for `sig`, interrupted calls restarted; the old action to
// `old` when given.
void Handle(int sig, void (*fn)(int), struct sigaction* old = nullptr);
// A handler for the signals that act as the break: notes it and wakes.
void OnBreakSignal(int sig);
// On a crash (a fault, an abort, SIGQUIT, ...) the line is given back
// before the signal takes its usual course.
void LeaveRawOnFatalSignals();

// --- waiting ------------------------------------------------------------------

enum class Took { Bytes, Nothing, Gone };

// Sleeps until `fd` has input (never, when `fd` is -1), Wake is called or
// `ns` have passed, and appends what `fd` had to `bytes`. Gone: end of
// input, or an error that no retry mends.
Took TakeInput(int fd, std::uint64_t ns, std::string& bytes);
// Sleeps until `fd` takes output, Wake is called or `ns` have passed.
void WaitToSend(int fd, std::uint64_t ns);

// --- keys -----------------------------------------------------------------------

// Text pasted into a terminal arrives faster than any typist: keys that
// find the machine's queue full wait here instead of being dropped, so a
// pasted answer is kept whole. Bounded: while it is full the line is not
// read, and the kernel holds the rest back. Only text takes answers: on
// the graphics screen the queue alone holds keys, as the PC's did, and the
// rest are dropped with the queue's beep, or a paste would keep the menu
// refusing key after key for as long as it lasts.
class KeyBacklog {
   public:
    static constexpr std::size_t kMax = 4096;

    // Behind the keys waiting; straight to the queue while it has room (or,
    // with the backlog full too, or on the graphics screen, to be dropped
    // there with its beep).
    void Push(Keystroke key);
    // Moves waiting keys into the queue while it has room; on the graphics
    // screen, drops those it has no room for.
    void Feed();
    [[nodiscard]] bool Full() const { return keys_.size() >= kMax; }

   private:
    std::deque<Keystroke> keys_;
};

// The speaker's beeps as the terminal's bell: at most one every 100 ms.
class BellPacer {
   public:
    // Whether a bell at `nowNs` rings.
    bool Ring(std::uint64_t nowNs);

   private:
    std::uint64_t last_ = 0;
};

// A front end on a line: its waits and beeps as the terminal and the door
// both have them. What it does between reads is its own.
class LineFrontend : public Frontend {
   public:
    std::uint64_t NowNs() final { return MonoNs(); }
    // Services, then reads the line until the deadline or the next thing
    // Service has to do, whichever comes first, over again.
    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) final;
    void Poll() final;
    // The speaker, the full queue and byte 7 all ring the terminal's bell.
    void SpeakerChanged() final;
    void OverflowBeep() final { Beep(); }
    void Bell() final { Beep(); }

   protected:
    // Acts on what was noted, draws what is pending, hands on keys.
    virtual void Service() = 0;
    // When Service next has something to do; kForever for nothing.
    [[nodiscard]] virtual std::uint64_t ServiceDue() const = 0;
    // Sleeps until input, a signal or `ns` from now; takes what came.
    virtual void Wait(std::uint64_t ns) = 0;
    virtual void Send(std::string_view bytes) = 0;

   private:
    void Beep();

    BellPacer bell_;
};

}  // namespace kx::tty
