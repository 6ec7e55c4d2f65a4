/*
 * Holds one terminal line in raw mode and gives it back as it was, from ordinary code or from a
 * signal handler. KeepMode has to succeed before EnterRaw, which builds the raw mode from the kept
 * one, and LeaveRaw undoes it. Waiting goes through Sleep, which polls the line together with a
 * pipe, so that Wake in a handler ends it. Handlers take no argument of their own, hence the state
 * at file level.
 */
#include "platform/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/fdio.h"

namespace kx::tty {
namespace {

// --- what the signal handlers may touch ---------------------------------------

int line = -1;
int wakeRead = -1, wakeWrite = -1;
termios savedMode{};
volatile std::sig_atomic_t rawOn = 0;
volatile std::sig_atomic_t leaveWhen = TCSADRAIN;
char leaveSeq[64] = "";
volatile std::size_t leaveLen = 0;
volatile std::sig_atomic_t flagsFd = -1;
volatile std::sig_atomic_t savedFlags = 0;

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
struct sigaction oldFatal[std::size(kFatal)];

void OnFatal(int sig) {
    LeaveRaw();
    GiveBackFlags();
    for (std::size_t i = 0; i < std::size(kFatal); ++i) {
        if (kFatal[i] == sig) ::sigaction(sig, &oldFatal[i], nullptr);
    }
    // A fault comes back when the instruction runs again, now to the old
    // handler; a sent signal has to be sent again.
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) ::raise(sig);
}

// Sleeps until `fd` has one of `events`, Wake is called or `ns` have
// passed; gives what `fd` had. The wake is taken: whoever sleeps next
// looks at what the signal noted before sleeping.
short Sleep(int fd, short events, std::uint64_t ns) {
    // poll skips a negative descriptor, so this also works with no line or no pipe.
    pollfd p[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
    // 1'500'000'000 ns splits into 1 s and 500'000'000 ns. Past a day the wait has no limit at
    // all.
    timespec ts{static_cast<time_t>(ns / 1'000'000'000ULL), static_cast<long>(ns % 1'000'000'000ULL)};
    const bool forever = ns > 86'400'000'000'000ULL;
    if (::ppoll(p, 2, forever ? nullptr : &ts, nullptr) <= 0) return 0;
    if (p[1].revents & POLLIN) {
        char buf[64];
        // Ends only because the read end is non-blocking: the emptied pipe gives an error instead
        // of holding the read.
        while (::read(wakeRead, buf, sizeof buf) > 0) {
        }
    }
    return p[0].revents;
}

}  // namespace

bool OpenWakePipe() {
    if (wakeRead >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    return true;
}

void Wake() {
    // The handler may have interrupted code that is about to look at errno. A write refused by a
    // full pipe loses nothing, as the bytes already there wake the sleeper.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &b, 1);
    errno = saved;
}

bool KeepMode(int fd) {
    // Read into a local first, so a failure leaves the line and mode kept earlier untouched.
    termios mode{};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) return false;
    savedMode = mode;
    line = fd;
    return true;
}

int Line() {
    return line;
}

void EnterRaw(LineKind kind) {
    termios raw = savedMode;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    // A read returns as soon as one byte is there, with no timer between bytes.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    int when = TCSADRAIN;
    if (kind == LineKind::CallersLine) {
        raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IUTF8);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        when = TCSANOW;
    }
    leaveWhen = when;
    ::tcsetattr(line, when, &raw);
    rawOn = 1;
}

void LeaveRaw() {
    if (!rawOn) return;
    // Cleared before the write, so a call that comes in meanwhile does not send the leave bytes
    // twice.
    rawOn = 0;
    WriteFully(line, leaveSeq, leaveLen);  // a terminal that hung up takes nothing
    ::tcsetattr(line, leaveWhen, &savedMode);
}

void SetLeaveBytes(std::string_view bytes) {
    if (bytes.size() >= sizeof leaveSeq) return;
    // Emptied first: a handler that runs meanwhile sends nothing rather
    // than half of either.
    leaveLen = 0;
    std::memcpy(leaveSeq, bytes.data(), bytes.size());
    leaveSeq[bytes.size()] = '\0';
    leaveLen = bytes.size();
}

void SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // A second call is ignored, or the flags kept would be those already changed here.
    if (flags < 0 || flagsFd >= 0) return;
    savedFlags = flags;
    // Set after savedFlags: a handler that sees a descriptor here finds its flags ready.
    flagsFd = fd;
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void GiveBackFlags() {
    const int fd = flagsFd;
    if (fd < 0) return;
    flagsFd = -1;
    ::fcntl(fd, F_SETFL, static_cast<int>(savedFlags));
}

void Handle(int sig, void (*fn)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    // ppoll is not restarted even so; Sleep then returns 0, as for a timeout.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, old);
}

void OnBreakSignal(int /*sig*/) {
    // Noted before the wake, or the sleeper could look too early, find nothing and sleep again.
    NoteBreak();
    Wake();
}

void LeaveRawOnFatalSignals() {
    for (std::size_t i = 0; i < std::size(kFatal); ++i) Handle(kFatal[i], OnFatal, &oldFatal[i]);
}

Took TakeInput(int fd, std::uint64_t ns, std::string& bytes) {
    // A hang-up is read too: bytes still waiting come first, and the end shows as a read of 0.
    if ((Sleep(fd, POLLIN, ns) & (POLLIN | POLLHUP | POLLERR)) == 0) return Took::Nothing;
    char buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
        bytes.append(buf, static_cast<std::size_t>(got));
        return Took::Bytes;
    }
    return got == 0 || (errno != EINTR && errno != EAGAIN) ? Took::Gone : Took::Nothing;
}

void WaitToSend(int fd, std::uint64_t ns) {
    Sleep(fd, POLLOUT, ns);
}

}  // namespace kx::tty
