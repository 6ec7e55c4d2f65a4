// The terminal's graphics figures: bytes of the first menu frame and of a
// menu move in each way of drawing it (symbols, sixel, kitty), and how soon
// a move shows over a 1 Mbit/s link, a pty read at 125 KB/s. kxapp runs in
// a pty of our own that answers its queries as such a terminal would.
//
//   kxbench_term BUILD_DIR
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMs = 1'000'000;

std::uint64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

enum class Mode { Symbols, Sixel, Kitty };

struct Session {
    pid_t pid = -1;
    int master = -1;
    Mode mode;
    std::string tail;  // the last bytes read, to find the queries in
};

Session Start(const fs::path& build, Mode mode) {
    Session s;
    s.mode = mode;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    // kitty's cells of 9 x 18 pixels; symbols are told no pixels.
    ws.ws_xpixel = mode == Mode::Symbols ? 0 : 720;
    ws.ws_ypixel = mode == Mode::Symbols ? 0 : 450;
    int slave = -1;
    if (openpty(&s.master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    fcntl(s.master, F_SETFD, FD_CLOEXEC);
    fcntl(s.master, F_SETFL, O_NONBLOCK);
    s.pid = fork();
    if (s.pid < 0) throw std::runtime_error("fork");
    if (s.pid == 0) {
        if (chdir((build / "run").c_str()) != 0) _exit(126);
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM", "KXAPP_GRAPHICS"})
            unsetenv(v);
        setenv("TERM", "xterm", 1);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        const std::string app = (build / "kxapp").string();
        execl(app.c_str(), app.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    return s;
}

void Answer(Session& s) {
    const auto reply = [&](const std::string& query, const std::string& answer) {
        const std::size_t at = s.tail.find(query);
        if (at == std::string::npos) return;
        (void)!write(s.master, answer.data(), answer.size());
        s.tail.erase(0, at + query.size());
    };
    if (s.mode == Mode::Kitty) reply("a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=31;OK\x1b\\");
    reply("\x1b[c", s.mode == Mode::Sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
}

struct Read {
    std::size_t bytes = 0;
    std::uint64_t last = 0;
};

// Reads until the program has been quiet for 300 ms; with `paceBytesPerMs`
// no faster than that, as a slow link would carry it.
Read Drain(Session& s, std::size_t paceBytesPerMs = 0) {
    Read r;
    std::uint64_t quietFrom = Now();
    const std::uint64_t start = Now();
    for (;;) {
        const std::uint64_t now = Now();
        if (now - quietFrom >= 300 * kMs) break;
        if (now - start > 30'000 * kMs) throw std::runtime_error("the terminal never fell quiet");
        pollfd p{s.master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[65536];
        std::size_t want = sizeof buf;
        if (paceBytesPerMs > 0) want = paceBytesPerMs;
        const ssize_t n = read(s.master, buf, want);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;
        }
        r.bytes += static_cast<std::size_t>(n);
        r.last = quietFrom = Now();
        s.tail.append(buf, static_cast<std::size_t>(n));
        if (s.tail.size() > 4096) s.tail.erase(0, s.tail.size() - 4096);
        Answer(s);
        if (paceBytesPerMs > 0) {
            // One millisecond's worth, then the link is busy for it.
            timespec ts{0, static_cast<long>(kMs * static_cast<std::uint64_t>(n) / paceBytesPerMs)};
            nanosleep(&ts, nullptr);
        }
    }
    return r;
}

void Stop(Session& s) {
    kill(s.pid, SIGTERM);
    Drain(s);
    int status = 0;
    waitpid(s.pid, &status, 0);
    close(s.master);
}

struct Row {
    std::string figure, value, target;
    bool ok;
};
std::vector<Row> rows;

void Add(const std::string& figure, double value, const char* unit, double limit) {
    char v[64], t[64];
    std::snprintf(v, sizeof v, "%.1f %s", value, unit);
    std::snprintf(t, sizeof t, "<= %.0f %s", limit, unit);
    rows.push_back({figure, v, t, value >= 0 && value <= limit});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxbench_term BUILD_DIR\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const fs::path build = fs::absolute(argv[1]);
    try {
        for (const Mode mode : {Mode::Symbols, Mode::Sixel, Mode::Kitty}) {
            const std::string name = mode == Mode::Symbols ? "symbols" : mode == Mode::Sixel ? "sixel" : "kitty";
            Session s = Start(build, mode);
            const Read first = Drain(s);
            std::vector<double> moves;
            for (int m = 0; m < 6; ++m) {
                (void)!write(s.master, m % 2 == 0 ? "2" : "8", 1);
                moves.push_back(static_cast<double>(Drain(s).bytes));
            }
            // The same moves over a 1 Mbit/s link: key to the move's last byte.
            std::vector<double> paced;
            for (int m = 0; m < 4; ++m) {
                const std::uint64_t t = Now();
                (void)!write(s.master, m % 2 == 0 ? "2" : "8", 1);
                const Read r = Drain(s, 125);
                paced.push_back(static_cast<double>(r.last - t) / 1e6);
            }
            Stop(s);
            if (mode != Mode::Symbols)
                Add("terminal (" + name + "): first menu frame", static_cast<double>(first.bytes) / 1000, "KB", 60);
            Add("terminal (" + name + "): bytes per menu move", Median(moves) / 1000, "KB",
                mode == Mode::Symbols ? 2 : 20);
            Add("terminal (" + name + "): a move shows at 1 Mbit/s", Median(paced), "ms", 200);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kxbench_term: %s\n", e.what());
        return 1;
    }
    bool all = true;
    for (const Row& r : rows) {
        std::printf("%-50s %12s   %-10s %s\n", r.figure.c_str(), r.value.c_str(), r.target.c_str(), r.ok ? "ok" : "MISSED");
        all = all && r.ok;
    }
    return all ? 0 : 1;
}
