// The caller's line on Windows: the Winsock socket the board hands over
// (DOOR32.SYS line type 2), or standard input and output. Read on a thread
// of its own, so that the door's one thread sleeps on an event until bytes,
// the line's end or the time. Written on a thread of its own too, with
// WriteFile (under Wine, send() refuses a socket that a process inherited;
// WriteFile works on Windows and Wine alike), so that a line that takes
// nothing for a minute is given up, as on POSIX, rather than holding the
// door for good.
//
// The socket is the board's: its blocking mode stays as the board left it
// (Windows cannot even say which it is), so the reader waits in select()
// before each recv() and a non-blocking socket never reads as a hang-up.
// socket() makes overlapped sockets, on which WriteFile without an
// OVERLAPPED may report a write done before it is: each write has an
// OVERLAPPED and an event of its own. A console given as standard input and
// output gets both its modes back at every end, a crash included.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/door/door_line.h"
#include "platform/machine.h"

namespace kx::door {
namespace {

// The reader stops reading while this much waits unread: the caller's side
// then holds the rest back.
constexpr std::size_t kMaxPending = 65536;
// A line that takes no output for this long has nobody on it.
constexpr std::uint64_t kStallNs = 60'000'000'000ULL;
constexpr DWORD kWriteChunk = 4096;

struct Line {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE out = INVALID_HANDLE_VALUE;
    SOCKET socket = INVALID_SOCKET;
    HANDLE ready = nullptr;  // manual reset: bytes wait, or the line ended
    HANDLE stop = nullptr;   // auto reset: a stop request
    std::mutex lock;
    std::condition_variable room;
    std::string pending;
    bool ended = false;
    // A console's modes as they were found, while they are changed.
    DWORD inMode = 0;
    DWORD outMode = 0;
    bool inModeKept = false;
    bool outModeKept = false;
    // The writer's side: what waits to be sent, and when the line last took
    // some of it.
    std::mutex sending;
    std::condition_variable sent;
    std::string outgoing;
    std::uint64_t progressNs = 0;
    bool writeFailed = false;
};

Line& L() {
    // Never destroyed: the reader may still be blocked in its read when the
    // process ends.
    static auto* line = new Line;
    return *line;
}

void Reader() {
    Line& l = L();
    char buf[4096];
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(l.lock);
            l.room.wait(hold, [&] { return l.pending.size() < kMaxPending; });
        }
        long got = 0;
        if (l.socket != INVALID_SOCKET) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(l.socket, &readable);
            const bool waited = ::select(0, &readable, nullptr, nullptr, nullptr) != SOCKET_ERROR;
            got = ::recv(l.socket, buf, sizeof buf, 0);
            if (got == SOCKET_ERROR) {
                const int err = ::WSAGetLastError();
                if (err == WSAEINTR) continue;
                if (err == WSAEWOULDBLOCK) {
                    // Nothing after all; where select itself failed, a
                    // pause keeps this from spinning.
                    if (!waited) ::Sleep(10);
                    continue;
                }
            }
        } else {
            DWORD n = 0;
            got = ::ReadFile(l.in, buf, sizeof buf, &n, nullptr) != 0 ? static_cast<long>(n) : -1;
        }
        std::lock_guard<std::mutex> hold(l.lock);
        if (got <= 0) {
            // The caller hung up, or the line failed: either way it is gone.
            l.ended = true;
            ::SetEvent(l.ready);
            return;
        }
        l.pending.append(buf, static_cast<std::size_t>(got));
        ::SetEvent(l.ready);
    }
}

// Writes `chunk` to the line: how much it took, 0 when the line failed.
DWORD Write(const std::string& chunk) {
    Line& l = L();
    const auto size = static_cast<DWORD>(chunk.size());
    DWORD n = 0;
    if (l.socket == INVALID_SOCKET) {
        // Standard output as the board made it, which is never overlapped
        // (and may be a file, where an OVERLAPPED would name an offset).
        return ::WriteFile(l.out, chunk.data(), size, &n, nullptr) != 0 ? n : 0;
    }
    static const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
        OVERLAPPED o{};
        o.hEvent = done;
        ::ResetEvent(done);
        if (::WriteFile(l.out, chunk.data(), size, nullptr, &o) == 0) {
            const DWORD err = ::GetLastError();
            if (err == WSAEWOULDBLOCK) {
                // The board's non-blocking mode, should a write heed it:
                // wait for room, and try again.
                fd_set writable;
                FD_ZERO(&writable);
                FD_SET(l.socket, &writable);
                timeval second{1, 0};
                if (::select(0, nullptr, &writable, nullptr, &second) == SOCKET_ERROR) ::Sleep(10);
                continue;
            }
            if (err != ERROR_IO_PENDING) return 0;
        }
        // The count comes from the OVERLAPPED, whether done at once or not.
        return ::GetOverlappedResult(l.out, &o, &n, TRUE) != 0 ? n : 0;
    }
}

void Writer() {
    Line& l = L();
    for (;;) {
        std::string chunk;
        {
            std::unique_lock<std::mutex> hold(l.sending);
            l.sent.wait(hold, [&] { return !l.outgoing.empty(); });
            chunk = l.outgoing.substr(0, kWriteChunk);
        }
        const DWORD n = Write(chunk);
        const bool ok = n != 0;
        std::lock_guard<std::mutex> hold(l.sending);
        if (!ok) {
            l.writeFailed = true;
            l.sent.notify_all();
            return;
        }
        l.outgoing.erase(0, n);
        l.progressNs = tty::MonoNs();
        l.sent.notify_all();
    }
}

BOOL WINAPI OnConsoleRequest(DWORD /*kind*/) {
    NoteBreak();
    ::SetEvent(L().stop);
    return TRUE;
}

// A crash gives the console back too, as the terminal is on POSIX: first,
// then the crash goes on as it would have.
LPTOP_LEVEL_EXCEPTION_FILTER crashFilter = nullptr;
LONG WINAPI OnCrash(EXCEPTION_POINTERS* what) {
    GiveLineBack();
    return crashFilter != nullptr ? crashFilter(what) : EXCEPTION_CONTINUE_SEARCH;
}
void OnAbort(int /*sig*/) {
    GiveLineBack();
}

}  // namespace

HandleKind KindOfHandle(int handle) {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    // ioctlsocket answers for an inherited socket under Wine too, where
    // getsockopt does not.
    u_long waiting = 0;
    const auto s = static_cast<SOCKET>(handle);
    if (::ioctlsocket(s, FIONREAD, &waiting) == 0) return HandleKind::Socket;
    DWORD flags = 0;
    const auto h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
    return ::GetHandleInformation(h, &flags) != 0 ? HandleKind::Other : HandleKind::None;
}

void OpenLine(const DoorCall& call) {
    Line& l = L();
    l.ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    l.stop = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (call.telnet) {
        WSADATA wsa;
        ::WSAStartup(MAKEWORD(2, 2), &wsa);
        l.socket = static_cast<SOCKET>(call.inFd);
        l.in = l.out = reinterpret_cast<HANDLE>(l.socket);
    } else {
        l.in = ::GetStdHandle(STD_INPUT_HANDLE);
        l.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        // A console as the line: its keys as they are typed, unechoed,
        // and the door's ANSI sequences shown.
        if (::GetConsoleMode(l.in, &l.inMode) != 0) {
            l.inModeKept = true;
            ::SetConsoleMode(l.in, ENABLE_VIRTUAL_TERMINAL_INPUT);
        }
        if (::GetConsoleMode(l.out, &l.outMode) != 0) {
            l.outModeKept = true;
            ::SetConsoleMode(l.out, l.outMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
        if (l.inModeKept || l.outModeKept) {
            crashFilter = ::SetUnhandledExceptionFilter(OnCrash);
            std::signal(SIGABRT, OnAbort);
            std::atexit(GiveLineBack);
        }
    }
    ::SetConsoleCtrlHandler(OnConsoleRequest, TRUE);
    std::thread(Reader).detach();
    std::thread(Writer).detach();
}

tty::Took TakeFromLine(std::uint64_t ns, std::string& bytes, bool listen) {
    Line& l = L();
    const auto take = [&]() -> std::optional<tty::Took> {
        std::lock_guard<std::mutex> hold(l.lock);
        if (!l.pending.empty()) {
            bytes += l.pending;
            l.pending.clear();
            if (!l.ended) ::ResetEvent(l.ready);
            l.room.notify_one();
            return tty::Took::Bytes;
        }
        if (l.ended) return tty::Took::Gone;
        ::ResetEvent(l.ready);
        return std::nullopt;
    };
    if (listen) {
        if (auto got = take()) return *got;
    }
    const std::uint64_t ms = (ns + 999'999) / 1'000'000;
    const HANDLE both[2] = {l.stop, l.ready};
    const DWORD wait = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    ::WaitForMultipleObjects(listen ? 2 : 1, both, FALSE, wait);
    if (listen) {
        if (auto got = take()) return *got;
    }
    return tty::Took::Nothing;
}

bool SendToLine(std::string_view bytes) {
    Line& l = L();
    std::unique_lock<std::mutex> hold(l.sending);
    if (l.writeFailed) return false;
    l.outgoing.append(bytes);
    l.progressNs = tty::MonoNs();
    l.sent.notify_all();
    // Until all is sent, the line fails, or it has taken nothing for a minute.
    for (;;) {
        if (l.writeFailed) return false;
        if (l.outgoing.empty()) return true;
        if (l.sent.wait_for(hold, std::chrono::seconds(1)) == std::cv_status::timeout &&
            tty::MonoNs() - l.progressNs >= kStallNs)
            return false;
    }
}

bool BoardHungUp() {
    // A Windows board hangs up by closing the line, which the reader sees.
    return false;
}

void GiveLineBack() {
    Line& l = L();
    if (l.inModeKept) ::SetConsoleMode(l.in, l.inMode);
    if (l.outModeKept) ::SetConsoleMode(l.out, l.outMode);
    l.inModeKept = l.outModeKept = false;
}

}  // namespace kx::door
