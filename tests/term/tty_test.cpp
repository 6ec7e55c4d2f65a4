// The line both the terminal and the door hold: raw mode on a real pty and
// its return, the wait that input, a wake or the time ends, and the keys'
// backlog behind the PC's queue.
#include "platform/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;
using kx::tty::LineKind;
using kx::tty::Took;

// What `fd` has to give within `ms`, read until it falls quiet.
std::string ReadSome(int fd, int ms = 200) {
    std::string got;
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, ms) > 0; ms = 20) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(Tty, ARawLineTakesEveryKeyAndComesBackAsItWas) {
    const struct {
        LineKind kind;
        const char* lineEnd;  // what the other end gets for "\n"
    } cases[] = {
        {LineKind::OwnTerminal, "\r\n"},
        {LineKind::CallersLine, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind == LineKind::OwnTerminal ? "own terminal" : "caller's line");
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ASSERT_TRUE(kx::tty::KeepMode(slave));
        EXPECT_EQ(kx::tty::Line(), slave);

        kx::tty::SetLeaveBytes("\x1b[0mbye");
        kx::tty::EnterRaw(c.kind);
        // Ctrl-C, Ctrl-Z and Ctrl-\ arrive as bytes, at once, unechoed.
        ASSERT_EQ(::write(master, "\x03\x1a\x1c" "a", 4), 4);
        EXPECT_EQ(ReadSome(slave), "\x03\x1a\x1c" "a");
        EXPECT_EQ(ReadSome(master, 50), "") << "no echo";
        ASSERT_EQ(::write(slave, "x\n", 2), 2);
        EXPECT_EQ(ReadSome(master), std::string("x") + c.lineEnd);

        kx::tty::LeaveRaw();
        EXPECT_EQ(ReadSome(master), "\x1b[0mbye");
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_TRUE(SameMode(before, after));
        kx::tty::LeaveRaw();
        EXPECT_EQ(ReadSome(master, 50), "") << "given back once";
        kx::tty::SetLeaveBytes("");

        // A pipe is no terminal: nothing is taken, the line stays.
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        EXPECT_FALSE(kx::tty::KeepMode(p[0]));
        EXPECT_EQ(kx::tty::Line(), slave);
        for (const int fd : {p[0], p[1], master, slave}) ::close(fd);
    }
}

TEST(Tty, ACrashGivesTheLineBackAsItWas) {
    // Both kinds of line: the terminal's own and a caller's, whose open
    // file the door also made non-blocking.
    for (const LineKind kind : {LineKind::OwnTerminal, LineKind::CallersLine}) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        const int flagsBefore = ::fcntl(slave, F_GETFL);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!kx::tty::KeepMode(slave)) ::_exit(2);
            kx::tty::SetLeaveBytes("given back");
            kx::tty::EnterRaw(kind);
            if (kind == LineKind::CallersLine) kx::tty::SetNonBlocking(slave);
            if (kind == LineKind::CallersLine && (::fcntl(slave, F_GETFL) & O_NONBLOCK) == 0) ::_exit(4);
            kx::tty::LeaveRawOnFatalSignals();
            std::raise(SIGABRT);
            ::_exit(3);  // the abort comes back to its own handler and ends the child
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
        EXPECT_EQ(ReadSome(master), "given back");
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_TRUE(SameMode(before, after));
        // The open file is the one the child had: its flags as they came.
        EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
        ::close(master);
        ::close(slave);
    }
}

TEST(Tty, AWaitEndsForInputAWakeOrItsTime) {
    ASSERT_TRUE(kx::tty::OpenWakePipe());
    int p[2];
    ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
    const auto took = [](int fd, std::uint64_t ms, std::string& bytes, double& seconds) {
        const auto t = Clock::now();
        const Took r = kx::tty::TakeInput(fd, ms * 1'000'000, bytes);
        seconds = std::chrono::duration<double>(Clock::now() - t).count();
        return r;
    };
    std::string bytes = "kept";
    double s = 0;

    ASSERT_EQ(::write(p[1], "abc", 3), 3);
    EXPECT_EQ(took(p[0], 10'000, bytes, s), Took::Bytes);
    EXPECT_EQ(bytes, "keptabc") << "appended";
    EXPECT_LT(s, 5);

    // A wake that came before the wait ends it; once only.
    kx::tty::Wake();
    EXPECT_EQ(took(p[0], 10'000, bytes, s), Took::Nothing);
    EXPECT_LT(s, 5);
    EXPECT_EQ(took(-1, 30, bytes, s), Took::Nothing);
    EXPECT_GE(s, 0.029);
    EXPECT_EQ(bytes, "keptabc");

    ::close(p[1]);
    EXPECT_EQ(took(p[0], 10'000, bytes, s), Took::Gone);
    ::close(p[0]);
}

TEST(Tty, KeysBeyondTheQueueWaitInOrderUpToTheBacklogsBound) {
    kx::ResetMachine();
    kx::Machine& m = kx::M();
    const auto key = [](std::size_t i) { return kx::Keystroke{static_cast<std::uint8_t>(i % 251), 0}; };
    kx::tty::KeyBacklog backlog;
    for (std::size_t i = 0; i < 100; ++i) backlog.Push(key(i));
    EXPECT_EQ(m.keys.size(), kx::kKeyQueueCapacity);
    // The program takes a few keys at a time; the rest follow in order.
    std::vector<std::uint8_t> taken;
    while (!m.keys.empty()) {
        for (int i = 0; i < 4 && !m.keys.empty(); ++i) {
            taken.push_back(m.keys.front().ch);
            m.keys.pop_front();
        }
        backlog.Feed();
    }
    ASSERT_EQ(taken.size(), 100U);
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], key(i).ch) << i;
    EXPECT_EQ(m.queueOverflows, 0U);

    // Full: the line is no longer read; a key that still comes is dropped
    // as the PC dropped it.
    for (std::size_t i = 0; i < kx::kKeyQueueCapacity + kx::tty::KeyBacklog::kMax; ++i) backlog.Push(key(i));
    EXPECT_TRUE(backlog.Full());
    EXPECT_EQ(m.queueOverflows, 0U);
    backlog.Push(key(0));
    EXPECT_EQ(m.queueOverflows, 1U);
    kx::ResetMachine();
}

// On the graphics screen the menu takes keys: the PC's queue alone holds
// them, and a paste beyond it is dropped there, at once.
TEST(Tty, OnTheGraphicsScreenOnlyTheQueueHoldsKeys) {
    kx::ResetMachine();
    kx::Machine& m = kx::M();
    kx::tty::KeyBacklog backlog;
    m.display = kx::DisplayMode::Graphics;
    for (int i = 0; i < 1000; ++i) backlog.Push(kx::Keystroke{'x', 45});
    EXPECT_EQ(m.keys.size(), kx::kKeyQueueCapacity);
    EXPECT_EQ(m.queueOverflows, 1000U - kx::kKeyQueueCapacity);

    // Held for an answer in text, then the menu comes: what the queue has
    // no room for goes.
    m.keys.clear();
    m.queueOverflows = 0;
    m.display = kx::DisplayMode::Text;
    for (int i = 0; i < 100; ++i) backlog.Push(kx::Keystroke{'y', 21});
    m.keys.pop_front();
    m.display = kx::DisplayMode::Graphics;
    backlog.Feed();
    EXPECT_EQ(m.keys.size(), kx::kKeyQueueCapacity);
    EXPECT_EQ(m.queueOverflows, 100U - kx::kKeyQueueCapacity - 1);
    m.keys.clear();
    backlog.Feed();
    EXPECT_TRUE(m.keys.empty()) << "nothing held back any more";
    kx::ResetMachine();
}

TEST(Tty, TheBellRingsAtMostEveryTenthOfASecond) {
    constexpr std::uint64_t kMs = 1'000'000;
    const struct {
        std::uint64_t atMs;
        bool rings;
    } bells[] = {{1000, true}, {1050, false}, {1099, false}, {1100, true}, {1150, false}, {5000, true}};
    kx::tty::BellPacer pacer;
    for (const auto& b : bells) EXPECT_EQ(pacer.Ring(b.atMs * kMs), b.rings) << b.atMs;
}

}  // namespace
