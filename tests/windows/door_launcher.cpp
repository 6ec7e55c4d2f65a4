// The Windows door tests' own board: listens on 127.0.0.1, takes one telnet
// caller, writes DOOR32.SYS (line type 2) with the inherited socket's
// handle, starts the door on it and ends with the door's exit code.
// Built with mingw-w64 and run under Wine:
//   door_launcher.exe [--nonblocking] PORTFILE DOOR.EXE [ARGUMENT...]
// PORTFILE gets the port it listens on once it listens. --nonblocking hands
// the door a non-blocking socket, as some boards do, and checks that the
// door gives it back so (exit code 121 if not).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
// After winsock2.h.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "door_launcher: %s failed (%lu, %d)\n", what, ::GetLastError(), ::WSAGetLastError());
    return 120;
}

}  // namespace

int main(int argc, char** argv) {
    const bool nonBlocking = argc > 1 && std::string(argv[1]) == "--nonblocking";
    if (nonBlocking) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: door_launcher [--nonblocking] PORTFILE DOOR.EXE [ARGUMENT...]\n");
        return 2;
    }
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail("WSAStartup");
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return Fail("socket");
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    int len = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
        return Fail("listen");
    // Written under another name and renamed, so that it is read whole.
    const std::string portFile = argv[1];
    const std::string tmp = portFile + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fprintf(f, "%u\n", static_cast<unsigned>(ntohs(at.sin_port)));
        std::fclose(f);
    }
    if (::MoveFileExA(tmp.c_str(), portFile.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) return Fail("the port file");

    const SOCKET caller = ::accept(listener, nullptr, nullptr);
    if (caller == INVALID_SOCKET) return Fail("accept");
    if (::SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) == 0)
        return Fail("SetHandleInformation");
    u_long on = 1;
    if (nonBlocking && ::ioctlsocket(caller, FIONBIO, &on) != 0) return Fail("FIONBIO");
    if (FILE* f = std::fopen("DOOR32.SYS", "wb")) {
        std::fprintf(f, "2\r\n%llu\r\n115200\r\nWine Test BBS\r\n2\r\nCaller One\r\nZero Cool\r\n30\r\n546\r\n1\r\n3\r\n",
                     static_cast<unsigned long long>(caller));
        std::fclose(f);
    } else {
        return Fail("DOOR32.SYS");
    }

    std::string line = "\"" + std::string(argv[2]) + "\" --door DOOR32.SYS";
    for (int i = 3; i < argc; ++i) line += " \"" + std::string(argv[i]) + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) == 0)
        return Fail("CreateProcess");
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    if (nonBlocking) {
        // Nothing waiting, and a read comes back at once: still non-blocking.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(caller, &readable);
        timeval none{0, 0};
        char c = 0;
        if (::select(0, &readable, nullptr, nullptr, &none) == 0 &&
            (::recv(caller, &c, 1, 0) != SOCKET_ERROR || ::WSAGetLastError() != WSAEWOULDBLOCK)) {
            std::fprintf(stderr, "door_launcher: the socket came back blocking\n");
            return 121;
        }
    }
    return static_cast<int>(code);
}
