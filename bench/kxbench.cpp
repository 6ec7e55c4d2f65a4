// Runs kxapp and its references under a private Xvfb and in ptys of our
// own, and prints one table: each figure beside its reference and target.
// Every figure is a median over repeated runs; these machines are noisy.
//
//   kxbench BUILD_DIR
//
// With KXBENCH_KEEP set, the work directory (the disk driver's samples, the
// hook's events of the window session, the programs' standard error) stays.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/web_figures.h"
#include "tests/support/shell.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kSec = 1'000'000'000;
constexpr int kSampleRate = 48000;  // what the window asks SDL for

std::uint64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * kSec + static_cast<std::uint64_t>(ts.tv_nsec);
}

void SleepNs(std::uint64_t ns) {
    timespec ts{static_cast<time_t>(ns / kSec), static_cast<long>(ns % kSec)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

struct Paths {
    fs::path build, run, bare, hook, pause, scaler, tmp;
};
Paths P;

// --- processes --------------------------------------------------------------

struct Event {
    std::string kind;
    std::uint64_t t = 0;
    std::vector<std::string> args;
};

struct Child {
    pid_t pid = -1;
    std::uint64_t started = 0;
    int events = -1;  // the hook's lines
    std::string partial;
    std::vector<Event> ev;
    int master = -1;  // the pty, for terminal runs
    int status = 0;
    long maxRssKb = 0;
    bool reaped = false;
};

struct SpawnOptions {
    fs::path cwd;
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
    bool hook = false;
    bool pty = false;
    int ptyCols = 160, ptyRows = 50;
    fs::path stderrTo = "/dev/null";
};

Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& o) {
    Child c;
    int evPipe[2] = {-1, -1};
    if (o.hook && pipe2(evPipe, O_CLOEXEC) != 0) Fail("pipe");
    int slave = -1;
    if (o.pty) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(o.ptyCols);
        ws.ws_row = static_cast<unsigned short>(o.ptyRows);
        ws.ws_xpixel = static_cast<unsigned short>(o.ptyCols * 10);
        ws.ws_ypixel = static_cast<unsigned short>(o.ptyRows * 20);
        if (openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0) Fail("openpty");
        fcntl(c.master, F_SETFD, FD_CLOEXEC);
        fcntl(c.master, F_SETFL, O_NONBLOCK);
    }
    c.started = Now();
    c.pid = fork();
    if (c.pid < 0) Fail("fork");
    if (c.pid == 0) {
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : o.set) setenv(k.c_str(), v.c_str(), 1);
        for (const auto& k : o.unset) unsetenv(k.c_str());
        if (o.hook) {
            dup2(evPipe[1], 3);  // dup2 clears close-on-exec
            setenv("KXBENCH_FD", "3", 1);
            setenv("LD_PRELOAD", P.hook.c_str(), 1);
        }
        if (o.pty) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            if (slave > 3) close(slave);
        } else {
            const int null = open("/dev/null", O_RDWR);
            const int err = open(o.stderrTo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err >= 0 ? err : null, 2);
        }
        kxtest::Exec(argv);
    }
    if (o.hook) {
        close(evPipe[1]);
        c.events = evPipe[0];
    }
    if (slave >= 0) close(slave);
    return c;
}

bool Reap(Child& c, bool block) {
    if (c.reaped) return true;
    rusage ru{};
    const pid_t r = wait4(c.pid, &c.status, block ? 0 : WNOHANG, &ru);
    if (r != c.pid) return false;
    c.reaped = true;
    c.maxRssKb = ru.ru_maxrss;
    return true;
}

// Ends a child (a break: SIGTERM), and kills it if it does not go.
void End(Child& c) {
    if (!c.reaped) {
        kill(c.pid, SIGTERM);
        const std::uint64_t until = Now() + 3 * kSec;
        while (!Reap(c, false) && Now() < until) SleepNs(2 * kMs);
        if (!c.reaped) {
            kill(c.pid, SIGKILL);
            Reap(c, true);
        }
    }
    if (c.events >= 0) close(c.events);
    if (c.master >= 0) close(c.master);
    c.events = c.master = -1;
}

// Reads the hook's lines until `done` holds or the time runs out.
bool ReadEvents(Child& c, const std::function<bool()>& done, std::uint64_t limitNs = 20 * kSec) {
    const std::uint64_t until = Now() + limitNs;
    while (!done()) {
        const std::uint64_t now = Now();
        if (now >= until) return false;
        pollfd p{c.events, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((until - now) / kMs) + 1) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(c.events, buf, sizeof buf);
        if (n <= 0) return done();
        c.partial.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = c.partial.find('\n')) != std::string::npos) {
            std::istringstream line(c.partial.substr(0, nl));
            c.partial.erase(0, nl + 1);
            Event e;
            line >> e.kind >> e.t;
            for (std::string a; line >> a;) e.args.push_back(a);
            c.ev.push_back(std::move(e));
        }
    }
    return true;
}

// Runs a helper command to its end; gives its standard output. Its
// complaints would only clutter the table.
std::string Command(const std::vector<std::string>& argv) {
    kxtest::CommandRun r = kxtest::RunCommand(argv, kxtest::Stderr::kDiscard);
    if (!r.started) Fail("cannot run " + argv.at(0));
    return std::move(r.out);
}

// CPU time of the whole process so far: the kernel's tick count (utime +
// stime, dead threads included) and the scheduler's nanoseconds summed over
// the live threads.
struct Cpu {
    double statNs = 0, schedNs = 0;
};
Cpu CpuOf(pid_t pid) {
    Cpu c;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = s.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(s.substr(close + 2));
        std::string f;
        // Fields from 3 (state) on; utime and stime are 14 and 15.
        std::vector<std::string> fields;
        while (in >> f) fields.push_back(f);
        if (fields.size() > 13) {
            const double tick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
            c.statNs = (std::stod(fields[11]) + std::stod(fields[12])) * tick;
        }
    }
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(taskDir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream ss(taskDir + "/" + e->d_name + "/schedstat");
            double ns = 0;
            if (ss >> ns) c.schedNs += ns;
        }
        closedir(d);
    }
    return c;
}

// Percent of one core over `ns` of waiting.
struct IdleCost {
    double statPct = 0, schedPct = 0;
};
IdleCost MeasureIdle(pid_t pid, std::uint64_t ns = 5 * kSec) {
    const Cpu a = CpuOf(pid);
    const std::uint64_t t0 = Now();
    SleepNs(ns);
    const Cpu b = CpuOf(pid);
    const double wall = static_cast<double>(Now() - t0);
    return {100.0 * (b.statNs - a.statNs) / wall, 100.0 * (b.schedNs - a.schedNs) / wall};
}

// --- the window -------------------------------------------------------------

int FirstIndex(const std::vector<Event>& ev, std::size_t from, const std::function<bool(const Event&)>& f) {
    for (std::size_t i = from; i < ev.size(); ++i)
        if (f(ev[i])) return static_cast<int>(i);
    return -1;
}

bool IsForeverWait(const Event& e) {
    return e.kind == "wait" && !e.args.empty() && e.args[0] == "-1";
}
// In text mode the program wakes for the cursor's blink; a wait of more
// than a blink's half is one for a key, never a pause of its own.
bool IsTextIdleWait(const Event& e) {
    return e.kind == "wait" && !e.args.empty() && (e.args[0] == "-1" || std::stoi(e.args[0]) > 60);
}

SpawnOptions WindowOptions(bool hash) {
    SpawnOptions o;
    o.cwd = P.run;
    o.hook = true;
    o.set["SDL_AUDIODRIVER"] = "disk";
    o.set["SDL_DISKAUDIOFILE"] = (P.tmp / "audio.raw").string();
    if (hash) o.set["KXBENCH_HASH"] = "1";
    o.stderrTo = P.tmp / "stderr.log";
    return o;
}

struct StartRun {
    double startMs = 0;
    long rssKb = 0;
    int presents = 0;       // before the first wait for a key
    int firstComplete = 0;  // 1-based: the present that showed the final frame first
};

// Start to the first frame that is complete: the first present whose
// surface equals the one shown when the program first waits for a key. Found
// once with hashing (which costs), then timed in runs without it.
StartRun Start(const std::vector<std::string>& argv, bool hash, int completeAt) {
    Child c = Spawn(argv, WindowOptions(hash));
    int idle = -1;
    if (!ReadEvents(c, [&] {
            idle = FirstIndex(c.ev, 0, IsForeverWait);
            return idle >= 0;
        }))
        Fail(argv[0] + " never waited for a key");
    StartRun r;
    std::vector<const Event*> presents;
    for (int i = 0; i < idle; ++i)
        if (c.ev[static_cast<std::size_t>(i)].kind == "present")
            presents.push_back(&c.ev[static_cast<std::size_t>(i)]);
    if (presents.empty()) Fail(argv[0] + " presented nothing");
    r.presents = static_cast<int>(presents.size());
    if (hash) {
        const std::string last = presents.back()->args.at(0);
        for (std::size_t i = 0; i < presents.size(); ++i)
            if (presents[i]->args.at(0) == last) {
                r.firstComplete = static_cast<int>(i) + 1;
                break;
            }
    } else {
        r.firstComplete = completeAt;
    }
    if (r.firstComplete < 1 || r.firstComplete > r.presents) Fail("the complete frame is not where it was");
    r.startMs =
        static_cast<double>(presents[static_cast<std::size_t>(r.firstComplete - 1)]->t - c.started) / 1e6;
    End(c);
    r.rssKb = c.maxRssKb;
    return r;
}

struct Window {
    Child c;
    std::string id;
};

Window OpenSession() {
    Window w;
    w.c = Spawn({(P.build / "kxapp").string()}, WindowOptions(false));
    if (!ReadEvents(w.c, [&] { return FirstIndex(w.c.ev, 0, IsForeverWait) >= 0; }))
        Fail("kxapp never reached its menu");
    w.id = kxtest::WaitForWindow("^kxapp$");
    if (w.id.empty()) Fail("no kxapp window found");
    kxtest::Focus(w.id);
    return w;
}

struct KeyTiming {
    // lastPresent: the last present between the key and the next wait for
    // one, or that wait when the key changed nothing on the screen.
    std::uint64_t key = 0, lastPresent = 0, idle = 0;
    std::size_t idleIndex = 0;
};

// Types one key and waits until the program waits for the next; gives when
// the key event reached the program and when the last frame before that
// wait was presented.
KeyTiming Press(Window& w, const std::string& key, bool text) {
    const std::size_t from = w.c.ev.size();
    Command({"xdotool", "key", "--window", w.id, key});
    int k = -1, idle = -1;
    if (!ReadEvents(w.c, [&] {
            k = FirstIndex(w.c.ev, from, [](const Event& e) { return e.kind == "key"; });
            if (k < 0) return false;
            idle = FirstIndex(w.c.ev, static_cast<std::size_t>(k), text ? IsTextIdleWait : IsForeverWait);
            return idle >= 0;
        }))
        Fail("no answer to key " + key);
    KeyTiming t;
    t.key = w.c.ev[static_cast<std::size_t>(k)].t;
    t.idle = w.c.ev[static_cast<std::size_t>(idle)].t;
    t.idleIndex = static_cast<std::size_t>(idle);
    // A key that changed no pixel (a refusal redraws the same arrow) gives no
    // present: its frame is up when the program waits again.
    t.lastPresent = t.idle;
    for (int i = idle; i > k; --i)
        if (w.c.ev[static_cast<std::size_t>(i)].kind == "present") {
            t.lastPresent = w.c.ev[static_cast<std::size_t>(i)].t;
            break;
        }
    return t;
}

// --- the beep ---------------------------------------------------------------

struct Beep {
    double hz = 0, lengthMs = 0, onsetMs = 0;
};

// Finds the beeps in the disk driver's samples: runs of sound separated by
// silence. Frequency from a least-squares fit of the square wave's edges;
// length from the first to the last sounding sample; onset from the time
// the callback that produced the first sample was entered, against the key.
std::vector<Beep> AnalyseBeeps(const std::vector<std::int16_t>& s, const std::vector<Event>& ev,
                               const std::vector<std::uint64_t>& calls) {
    struct Run {
        std::size_t a, b;
    };
    std::vector<Run> runs;
    // A sounding square wave never gives 0 between its ramps, so 1 ms of
    // silence parts two beeps.
    const std::size_t gap = kSampleRate / 1000;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == 0) {
            ++i;
            continue;
        }
        std::size_t j = i, last = i;
        while (j < s.size() && j - last < gap) {
            if (s[j] != 0) last = j;
            ++j;
        }
        runs.push_back({i, last + 1});
        i = last + 1;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> buffers;  // (time, first sample)
    for (const Event& e : ev)
        if (e.kind == "audio") buffers.emplace_back(e.t, std::stoull(e.args.at(0)));
    std::vector<Beep> out;
    // Beeps that ran together are one run: the onsets then pair with the
    // wrong calls, so only as many as were called are timed.
    for (std::size_t r = 0; r < runs.size() && r < calls.size(); ++r) {
        const auto [a, b] = runs[r];
        // Sign changes of the wave: edges at sample positions.
        std::vector<double> edges;
        for (std::size_t i = a + 1; i < b; ++i)
            if ((s[i - 1] > 0) != (s[i] > 0) && s[i - 1] != 0 && s[i] != 0)
                edges.push_back(static_cast<double>(i));
        Beep bp;
        if (edges.size() >= 4) {
            const double n = static_cast<double>(edges.size());
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t i = 0; i < edges.size(); ++i) {
                const double x = static_cast<double>(i);
                sx += x;
                sy += edges[i];
                sxx += x * x;
                sxy += x * edges[i];
            }
            const double halfPeriod = (n * sxy - sx * sy) / (n * sxx - sx * sx);
            bp.hz = kSampleRate / (2 * halfPeriod);
        }
        bp.lengthMs = 1000.0 * static_cast<double>(b - a) / kSampleRate;
        // The buffer holding sample a, and a's place in it.
        for (std::size_t i = buffers.size(); i-- > 0;)
            if (buffers[i].second <= a) {
                const double at = static_cast<double>(buffers[i].first) +
                                  1e9 * static_cast<double>(a - buffers[i].second) / kSampleRate;
                bp.onsetMs = (at - static_cast<double>(calls[r])) / 1e6;
                break;
            }
        out.push_back(bp);
    }
    return out;
}

std::vector<std::int16_t> ReadSamples(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// --- the terminal -----------------------------------------------------------

struct PtyRead {
    std::size_t bytes = 0;
    std::uint64_t lastByte = 0;
};

// Reads what the program writes until it has been quiet for `quietNs`,
// answering the primary device attributes query as a terminal with or
// without sixel graphics would.
PtyRead DrainPty(Child& c, bool sixel, std::string& seen, std::uint64_t quietNs = 300 * kMs,
                 std::uint64_t limitNs = 20 * kSec) {
    PtyRead r;
    const std::uint64_t until = Now() + limitNs;
    std::uint64_t last = Now();
    for (;;) {
        const std::uint64_t now = Now();
        if (now >= until) Fail("the terminal never fell quiet");
        if (now - last >= quietNs) break;
        pollfd p{c.master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((quietNs - (now - last)) / kMs) + 1) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(c.master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;  // the program has gone
        }
        last = r.lastByte = Now();
        r.bytes += static_cast<std::size_t>(n);
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("\x1b[c") != std::string::npos) {
            const std::string da1 = sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c";
            (void)!write(c.master, da1.data(), da1.size());
            seen.replace(seen.find("\x1b[c"), 3, "<da1>");
        }
        if (seen.size() > 64) seen.erase(0, seen.size() - 64);
    }
    return r;
}

SpawnOptions TermOptions() {
    SpawnOptions o;
    o.cwd = P.run;
    o.pty = true;
    o.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM"};
    o.set["TERM"] = "xterm-256color";
    return o;
}

struct TermFigures {
    std::vector<double> startMs, moveBytes, moveMs;
    IdleCost menu, info, answer;
    long rssKb = 0;
};

TermFigures Terminal(bool sixel, int starts) {
    TermFigures f;
    for (int i = 0; i < starts; ++i) {
        Child c = Spawn({(P.build / "kxapp").string()}, TermOptions());
        std::string seen;
        const PtyRead r = DrainPty(c, sixel, seen);
        f.startMs.push_back(static_cast<double>(r.lastByte - c.started) / 1e6);
        const bool session = i == starts - 1;
        if (session) {
            f.menu = MeasureIdle(c.pid);
            for (int m = 0; m < 6; ++m) {
                const char* key = m % 2 == 0 ? "2" : "8";
                const std::uint64_t t = Now();
                (void)!write(c.master, key, 1);
                const PtyRead mv = DrainPty(c, sixel, seen);
                f.moveBytes.push_back(static_cast<double>(mv.bytes));
                f.moveMs.push_back(static_cast<double>(mv.lastByte - t) / 1e6);
            }
            (void)!write(c.master, "2", 1);
            DrainPty(c, sixel, seen);
            (void)!write(c.master, "s", 1);  // the information screen
            DrainPty(c, sixel, seen);
            f.info = MeasureIdle(c.pid);
            (void)!write(c.master, "s", 1);  // ends it; the menu takes it: the form
            DrainPty(c, sixel, seen);
            f.answer = MeasureIdle(c.pid);
        }
        End(c);
        f.rssKb = std::max(f.rssKb, c.maxRssKb);
    }
    return f;
}

// --- PauseMs ----------------------------------------------------------------

std::vector<double> PauseErrors(bool terminal) {
    const std::vector<std::string> argv{P.pause.string(), "30", "100"};
    std::string text;
    if (terminal) {
        Child c = Spawn(argv, TermOptions());
        std::string seen;
        std::string all;
        for (;;) {
            pollfd p{c.master, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            char buf[4096];
            const ssize_t n = read(c.master, buf, sizeof buf);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
            if (all.find("\x1b[c") != std::string::npos && seen.empty()) {
                seen = "answered";
                (void)!write(c.master, "\x1b[?62;22c", 9);
            }
        }
        End(c);
        text = all;
    } else {
        SpawnOptions o;
        o.stderrTo = P.tmp / "pause.log";
        fs::remove(o.stderrTo);
        Child c = Spawn(argv, o);
        Reap(c, true);
        End(c);
        std::ifstream in(o.stderrTo);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<double> err;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("pause ");
        if (at == std::string::npos) continue;
        err.push_back(std::fabs(std::stod(line.substr(at + 6)) / 1e6 - 100.0));
    }
    return err;
}

// --- the scaler -------------------------------------------------------------

std::map<std::string, double> ScalerMedians() {
    const std::string csv = Command({P.scaler.string(), "--benchmark_repetitions=9",
                                     "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"});
    std::map<std::string, double> ms;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        if (line.find("_median") == std::string::npos) continue;
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        if (f.size() < 5) continue;
        std::string name = f[0];
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        double t = std::stod(f[2]);
        if (f[4] == "us") t /= 1000;
        if (f[4] == "ns") t /= 1e6;
        ms[name.substr(0, name.find("_median"))] = t;
    }
    return ms;
}

// --- Xvfb -------------------------------------------------------------------

kxtest::Xvfb xvfb;

void StartXvfb() {
    if (!xvfb.Start("1920x1080x24")) Fail("Xvfb did not start");
    unsetenv("WAYLAND_DISPLAY");
}

// --- the table --------------------------------------------------------------

struct Row {
    std::string figure, have, reference, ratio, target;
    bool checked = false, met = false;
};
std::vector<Row> table;

std::string Fmt(const char* fmt, double v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

void Add(std::string figure, std::string have, std::string reference, std::string ratio, std::string target,
         std::optional<bool> met) {
    table.push_back({std::move(figure), std::move(have), std::move(reference), std::move(ratio),
                     std::move(target), met.has_value(), met.value_or(false)});
}

void Print() {
    std::size_t w[5] = {6, 4, 9, 5, 6};
    for (const Row& r : table) {
        w[0] = std::max(w[0], r.figure.size());
        w[1] = std::max(w[1], r.have.size());
        w[2] = std::max(w[2], r.reference.size());
        w[3] = std::max(w[3], r.ratio.size());
        w[4] = std::max(w[4], r.target.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e, const std::string& f) {
        std::printf("%-*s  %*s  %*s  %*s  %-*s  %s\n", static_cast<int>(w[0]), a.c_str(),
                    static_cast<int>(w[1]), b.c_str(), static_cast<int>(w[2]), c.c_str(),
                    static_cast<int>(w[3]), d.c_str(), static_cast<int>(w[4]), e.c_str(), f.c_str());
    };
    line("figure", "kxapp", "reference", "ratio", "target", "");
    for (const Row& r : table)
        line(r.figure, r.have, r.reference, r.ratio, r.target, r.checked ? (r.met ? "ok" : "MISSED") : "");
}

void Bench() {
    StartXvfb();
    const std::string kxapp = (P.build / "kxapp").string();
    const std::string bare = P.bare.string();
    constexpr int kStarts = 11;

    // 1, 2: start and peak memory against the bare window, runs interleaved.
    const StartRun calK = Start({kxapp}, true, 0);
    const StartRun calB = Start({bare}, true, 0);
    std::vector<double> startK, startB, rssK, rssB;
    for (int i = 0; i < kStarts; ++i) {
        const StartRun k = Start({kxapp}, false, calK.firstComplete);
        const StartRun b = Start({bare}, false, calB.firstComplete);
        if (k.presents != calK.presents || b.presents != calB.presents)
            Fail("a start presented a different count");
        startK.push_back(k.startMs);
        startB.push_back(b.startMs);
        rssK.push_back(static_cast<double>(k.rssKb) / 1024);
        rssB.push_back(static_cast<double>(b.rssKb) / 1024);
    }
    const double sK = Median(startK), sB = Median(startB), mK = Median(rssK), mB = Median(rssB);
    Add("start to first complete menu frame, window (" + std::to_string(calK.firstComplete) + " of " +
            std::to_string(calK.presents) + " presents)",
        Fmt("%.1f ms", sK), Fmt("%.1f ms", sB), Fmt("%.2f", sK / sB), "ratio <= 1.5", sK / sB <= 1.5);
    Add("peak RSS, window", Fmt("%.1f MB", mK), Fmt("%.1f MB", mB), Fmt("%.2f", mK / mB), "ratio <= 1.5",
        mK / mB <= 1.5);

    // 3: the scaler.
    const auto sc = ScalerMedians();
    for (const auto& [name, ms] : sc) {
        const bool big = name.find("outW:2880") != std::string::npos;
        const bool text = name.find("srcH:400") != std::string::npos;
        Add(std::string("scaler full frame ") + (text ? "640x400" : "640x350") +
                (big ? " -> 2880x2160" : " -> 1400x1050"),
            Fmt("%.2f ms", ms), "", "", big ? "<= 6 ms" : "<= 2 ms", ms <= (big ? 6.0 : 2.0));
    }

    // 4-7 in one window session, then the farewell in fresh ones.
    std::vector<double> moveMs, refuseMs;
    std::vector<Beep> beeps;
    IdleCost wMenu, wInfo, wAnswer;
    {
        fs::remove(P.tmp / "audio.raw");
        Window w = OpenSession();
        wMenu = MeasureIdle(w.c.pid);
        // Refused keys: "8" at the top. Each costs the 50 ms beep, taken off.
        std::vector<std::uint64_t> calls;
        for (int i = 0; i < 10; ++i) {
            const KeyTiming t = Press(w, "8", false);
            calls.push_back(t.key);
            refuseMs.push_back(static_cast<double>(t.lastPresent - t.key) / 1e6 - 50.0);
            // Beeps a few milliseconds apart would run together in the
            // samples: the next key waits for 20 ms of silence to be played.
            if (!ReadEvents(w.c, [&] {
                    return FirstIndex(w.c.ev, t.idleIndex, [&](const Event& e) {
                               return e.kind == "audio" && e.t >= t.idle + 20 * kMs;
                           }) >= 0;
                }))
                Fail("the audio device stopped playing");
        }
        // The device closes after a spell of silence; its samples are whole then.
        if (!ReadEvents(w.c, [&] {
                return FirstIndex(w.c.ev, 0, [](const Event& e) { return e.kind == "aclose"; }) >= 0;
            }))
            Fail("the audio device never closed");
        beeps = AnalyseBeeps(ReadSamples(P.tmp / "audio.raw"), w.c.ev, calls);
        if (std::getenv("KXBENCH_KEEP") != nullptr) {
            std::ofstream log(P.tmp / "events.log");
            for (const Event& e : w.c.ev) {
                log << e.kind << ' ' << e.t;
                for (const auto& a : e.args) log << ' ' << a;
                log << '\n';
            }
        }
        for (int i = 0; i < 10; ++i) {
            const KeyTiming t = Press(w, i % 2 == 0 ? "2" : "8", false);
            moveMs.push_back(static_cast<double>(t.lastPresent - t.key) / 1e6);
        }
        Press(w, "2", false);
        Press(w, "s", true);  // the information screen
        wInfo = MeasureIdle(w.c.pid);
        Press(w, "s", true);  // ends it; the menu takes the same key: the form
        wAnswer = MeasureIdle(w.c.pid);
        End(w.c);
    }
    std::vector<double> farewellMs;
    for (int i = 0; i < 5; ++i) {
        Window w = OpenSession();
        Press(w, "2", false);
        Press(w, "2", false);
        const std::size_t from = w.c.ev.size();
        Command({"xdotool", "key", "--window", w.id, "s"});
        int k = -1, d = -1;
        if (!ReadEvents(w.c, [&] {
                k = FirstIndex(w.c.ev, from, [](const Event& e) { return e.kind == "key"; });
                d = k < 0 ? -1 : FirstIndex(w.c.ev, static_cast<std::size_t>(k), [](const Event& e) {
                    return e.kind == "hide" || e.kind == "destroy";
                });
                return d >= 0;
            }))
            Fail("the farewell never ended");
        Reap(w.c, true);
        if (!WIFEXITED(w.c.status) || WEXITSTATUS(w.c.status) != 0)
            Fail("the farewell did not end with code 0");
        farewellMs.push_back(static_cast<double>(w.c.ev[static_cast<std::size_t>(d)].t -
                                                 w.c.ev[static_cast<std::size_t>(k)].t) /
                             1e6);
        End(w.c);
    }

    auto idleRow = [](const std::string& what, const IdleCost& c) {
        // The verdict is the scheduler's nanoseconds: /proc's utime and stime
        // count 10 ms ticks, so over 5 s one tick alone reads as 0.2 %, the
        // very target; that figure is shown beside it for comparison.
        Add("CPU while waiting 5 s, " + what, Fmt("%.3f %%", c.schedPct), Fmt("stat %.2f %%", c.statPct), "",
            "<= 0.2 % of a core", c.schedPct <= 0.2);
    };
    idleRow("window, menu", wMenu);
    idleRow("window, information screen", wInfo);
    idleRow("window, answer line", wAnswer);

    const double mv = Median(moveMs), rf = Median(refuseMs);
    Add("key to presented frame, menu move", Fmt("%.2f ms", mv), "", "", "median <= 2 ms", mv <= 2.0);
    Add("key to presented frame, refused key less 50 ms", Fmt("%.2f ms", rf), "", "", "median <= 2 ms",
        rf <= 2.0);

    std::vector<double> hz, len, onset;
    for (const Beep& b : beeps) {
        hz.push_back(b.hz);
        len.push_back(b.lengthMs);
        onset.push_back(b.onsetMs);
    }
    const auto [hzLo, hzHi] = std::minmax_element(hz.begin(), hz.end());
    const auto [lenLo, lenHi] = std::minmax_element(len.begin(), len.end());
    if (hz.empty()) Fail("no beep in the samples");
    const double onsetMax = *std::max_element(onset.begin(), onset.end());
    Add("beeps found in the samples for 10 refusals", std::to_string(beeps.size()), "", "", "10",
        beeps.size() == 10);
    Add("beep frequency (min..max of 10)", Fmt("%.3f", *hzLo) + Fmt("..%.3f Hz", *hzHi), "", "",
        "262.0 +- 0.1 Hz", *hzLo >= 261.9 && *hzHi <= 262.1);
    Add("beep length (min..max of 10)", Fmt("%.2f", *lenLo) + Fmt("..%.2f ms", *lenHi), "", "", "50 +- 2 ms",
        *lenLo >= 48.0 && *lenHi <= 52.0);
    Add("beep onset after the key (first; max of 10)",
        Fmt("%.2f", onset.front()) + Fmt("; %.2f ms", onsetMax), "", "", "<= 12 ms", onsetMax <= 12.0);

    const auto pw = PauseErrors(false);
    const auto pt = PauseErrors(true);
    Add("PauseMs(100) error, window", Fmt("%.3f ms", Median(pw)), "", "", "median <= 1 ms",
        !pw.empty() && Median(pw) <= 1.0);
    Add("PauseMs(100) error, terminal", Fmt("%.3f ms", Median(pt)), "", "", "median <= 1 ms",
        !pt.empty() && Median(pt) <= 1.0);
    const double fw = Median(farewellMs);
    Add("farewell, key to window closed", Fmt("%.1f ms", fw), "", "", "900 ms +- 2 %",
        std::fabs(fw - 900) <= 18);

    // 8: the terminal beside the window.
    for (bool sixel : {false, true}) {
        const TermFigures t = Terminal(sixel, 5);
        const std::string mode = sixel ? "sixel" : "symbols";
        const double st = Median(t.startMs);
        Add("terminal (" + mode + "): start to first menu frame", Fmt("%.1f ms", st),
            Fmt("window %.1f ms", sK), Fmt("%.2f", st / sK), "shown", std::nullopt);
        Add("terminal (" + mode + "): bytes per menu move", Fmt("%.0f B", Median(t.moveBytes)), "", "",
            "shown", std::nullopt);
        Add("terminal (" + mode + "): key to last byte of a move", Fmt("%.2f ms", Median(t.moveMs)),
            Fmt("window %.2f ms", mv), "", "shown", std::nullopt);
        Add("terminal (" + mode + "): peak RSS", Fmt("%.1f MB", static_cast<double>(t.rssKb) / 1024),
            Fmt("window %.1f MB", mK), "", "shown", std::nullopt);
        idleRow("terminal (" + mode + "), menu", t.menu);
        idleRow("terminal (" + mode + "), information screen", t.info);
        idleRow("terminal (" + mode + "), answer line", t.answer);
    }

    for (const WebFigure& f : WebFigures()) Add(f.figure, f.have, f.reference, f.ratio, f.target, f.met);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxbench BUILD_DIR\n");
        return 2;
    }
    P.build = fs::absolute(argv[1]);
    P.run = P.build / "run";
    P.bare = P.build / "bench" / "kxbench_bare";
    P.hook = P.build / "bench" / "libkxbench_hook.so";
    P.pause = P.build / "bench" / "kxbench_pause";
    P.scaler = P.build / "bench" / "kxbench_scaler";
    char dir[] = "/tmp/kxbench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    P.tmp = dir;
    signal(SIGPIPE, SIG_IGN);
    int rc = 0;
    try {
        Bench();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kxbench: %s (logs in %s)\n", e.what(), P.tmp.c_str());
        rc = 1;
    }
    Print();
    xvfb.Stop();
    if (rc == 0 && std::getenv("KXBENCH_KEEP") == nullptr) fs::remove_all(P.tmp);
    return rc;
}
