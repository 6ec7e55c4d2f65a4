// The caller's line on POSIX: a socket or a terminal the board keeps, or
// pipes, as file descriptors; the board's SIGHUP as the hang-up.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/door/door_line.h"
#include "platform/machine.h"

namespace kx::door {
namespace {

// --- what the signal handlers may touch -------------------------------------

volatile std::sig_atomic_t hungUp = 0;

// The board's sign that the caller has gone.
void OnHangup(int /*sig*/) {
    hungUp = 1;
    NoteBreak();
    tty::Wake();
}

constexpr std::uint64_t kSecond = 1'000'000'000ULL;
// A line that takes no output for this long has nobody on it.
constexpr std::uint64_t kStallNs = 60 * kSecond;

int lineIn = 0;
int out = 1;

}  // namespace

HandleKind KindOfHandle(int handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return HandleKind::None;
    return S_ISSOCK(st.st_mode) ? HandleKind::Socket : HandleKind::Other;
}

void OpenLine(const DoorCall& call) {
    // Without a pipe the door still runs: a signal then ends only a wait
    // that is under way.
    tty::OpenWakePipe();
    lineIn = call.inFd;
    out = call.outFd;
    if (!call.telnet && tty::KeepMode(lineIn)) tty::EnterRaw(tty::LineKind::CallersLine);
    // Output never blocks the program for good: a line that stops
    // taking it is a line the caller has left. The flags belong to the
    // open file the board shares: they are given back at every end.
    tty::SetNonBlocking(out);
    tty::Handle(SIGHUP, OnHangup);
    tty::Handle(SIGINT, tty::OnBreakSignal);
    tty::Handle(SIGTERM, tty::OnBreakSignal);
    ::signal(SIGPIPE, SIG_IGN);
    // A crash gives the line back too, as the terminal does.
    tty::LeaveRawOnFatalSignals();
    std::atexit(GiveLineBack);
}

tty::Took TakeFromLine(std::uint64_t ns, std::string& bytes, bool listen) {
    return tty::TakeInput(listen ? lineIn : -1, ns, bytes);
}

bool SendToLine(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t stallSince = 0;
    while (left > 0 && !hungUp) {
        const ssize_t n = ::write(out, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            stallSince = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const std::uint64_t now = tty::MonoNs();
            if (stallSince == 0) stallSince = now;
            if (now - stallSince < kStallNs) {
                tty::WaitToSend(out, kSecond);
                continue;
            }
        }
        // A write error, or a line stalled for good: nobody is there.
        return false;
    }
    // A hang-up may have stopped it with bytes still to send.
    return left == 0;
}

bool BoardHungUp() {
    return hungUp != 0;
}

void GiveLineBack() {
    tty::LeaveRaw();
    tty::GiveBackFlags();
}

}  // namespace kx::door
