/*
 * Starts the measured programs, reads what they report and turns that into rows of a table. Spawn
 * forks a child with a hook pipe or a pty; ReadEvents parses the pipe's lines into the child's
 * event list, which Press and the idle measurement then search by index or time, while DrainPty
 * plays the terminal on the other end of a pty. Results go through Add into one shared table that
 * Print lays out at the end. Families register themselves in a shared list, and RunFamilies sorts
 * and runs them. The paths in P and the quick flag are read at the time of each call, so both have
 * to be set before any family runs.
 */
#include "bench/common.h"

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
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/shell.h"
#include "tests/support/xserver.h"

namespace kxbench {

Paths P;

// The monotonic clock is the one the hook stamps its lines with, so these times and an event's `t`
// can be compared and subtracted directly.
std::uint64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * kSec + static_cast<std::uint64_t>(ts.tv_nsec);
}

// An interrupted nanosleep writes the time still to go back into `ts`, so the loop sleeps only the
// remainder and a signal does not shorten the wait.
void SleepNs(std::uint64_t ns) {
    timespec ts{static_cast<time_t>(ns / kSec), static_cast<long>(ns % kSec)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Takes a copy because it sorts. An empty list gives NaN, and an even count the mean of the middle
// two: {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Throws rather than exits, so that unwinding to a handler runs the destructors of the children
// still held and ends them.
void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

namespace {
bool quick = false;
}  // namespace

bool Quick() {
    return quick;
}

void SetQuick(bool on) {
    quick = on;
}

int Reps(int n, int few) {
    return quick ? few : n;
}

std::uint64_t IdleNs(std::uint64_t full) {
    return quick ? kSec : full;
}

// --- processes --------------------------------------------------------------

Child::Child(Child&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      started(other.started),
      events(std::exchange(other.events, -1)),
      partial(std::move(other.partial)),
      ev(std::move(other.ev)),
      master(std::exchange(other.master, -1)),
      status(other.status),
      maxRssKb(other.maxRssKb),
      reaped(other.reaped) {}

// The child held so far is ended before its fields are overwritten, or its process and descriptors
// would be lost. The source is left with pid -1, which its destructor takes as nothing to end.
Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid > 0) End(*this);
        pid = std::exchange(other.pid, -1);
        started = other.started;
        events = std::exchange(other.events, -1);
        partial = std::move(other.partial);
        ev = std::move(other.ev);
        master = std::exchange(other.master, -1);
        status = other.status;
        maxRssKb = other.maxRssKb;
        reaped = other.reaped;
    }
    return *this;
}

// After an explicit End the pid is still positive, so End runs again here; that does nothing,
// since the child is marked reaped and its descriptors are -1.
Child::~Child() {
    if (pid > 0) End(*this);
}

Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& o) {
    Child c;
    int evPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe's ends out of children started later. One that inherited the
    // write end would hold the pipe open after this child had gone, and the reader would see no
    // end of file.
    if (o.hook && pipe2(evPipe, O_CLOEXEC) != 0) Fail("pipe");
    int slave = -1;
    if (o.pty) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(o.ptyCols);
        ws.ws_row = static_cast<unsigned short>(o.ptyRows);
        // The pixel size covers the whole terminal: the default 160 columns of 10 pixels report
        // 1600, and 50 rows of 20 report 1000.
        ws.ws_xpixel = static_cast<unsigned short>(o.ptyCols * o.ptyCellW);
        ws.ws_ypixel = static_cast<unsigned short>(o.ptyRows * o.ptyCellH);
        if (openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0) Fail("openpty");
        fcntl(c.master, F_SETFD, FD_CLOEXEC);
        // With the master non-blocking, a read that finds nothing fails with EAGAIN, which
        // DrainPty takes as a reason to poll again.
        fcntl(c.master, F_SETFL, O_NONBLOCK);
    }
    // Taken before the fork, so that a start-up time counted from here includes the fork and the
    // exec.
    c.started = Now();
    c.pid = fork();
    if (c.pid < 0) Fail("fork");
    if (c.pid == 0) {
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // fork copied from the parent.
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        // Sets come before unsets, so a name given in both ends up unset.
        for (const auto& [k, v] : o.set) setenv(k.c_str(), v.c_str(), 1);
        for (const auto& k : o.unset) unsetenv(k.c_str());
        if (o.hook) {
            dup2(evPipe[1], 3);  // dup2 clears close-on-exec
            setenv("KXBENCH_FD", "3", 1);
            setenv("LD_PRELOAD", P.hook.c_str(), 1);
        }
        if (o.pty) {
            // Only a session leader without a controlling terminal can take one, so setsid has to
            // come before TIOCSCTTY.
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
        // The parent's copy of the write end must go, or reading would never come to the end of
        // the pipe when the child exits.
        close(evPipe[1]);
        c.events = evPipe[0];
    }
    // With the parent's copy closed, reads of the master fail once the last holder of the slave
    // has gone, which is how DrainPty learns that the program ended.
    if (slave >= 0) close(slave);
    return c;
}

// True once the child has been collected, now or earlier; without `block`, false while it still
// runs. The early return matters because a collected pid may be reused and must not be waited for
// again.
bool Reap(Child& c, bool block) {
    if (c.reaped) return true;
    rusage ru{};
    const pid_t r = wait4(c.pid, &c.status, block ? 0 : WNOHANG, &ru);
    if (r != c.pid) return false;
    c.reaped = true;
    c.maxRssKb = ru.ru_maxrss;
    return true;
}

// Polls for up to 3 s after SIGTERM, every 2 ms, then sends SIGKILL and blocks until the child is
// collected. A child already reaped gets no signal, only its descriptors closed, and resetting
// those to -1 makes a second call harmless.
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

namespace {

// Reads the hook's lines that come within `ms`: 1 when some came, 0 when
// none did, -1 once the hook's end of the pipe is closed.
int ReadSomeEvents(Child& c, int ms) {
    pollfd p{c.events, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    char buf[4096];
    const ssize_t n = read(c.events, buf, sizeof buf);
    if (n <= 0) return -1;
    // A read may stop in the middle of a line, so the tail waits in `partial` for the next one:
    // "key 12" followed by "3 97\n" becomes one event with kind "key", t 123 and the argument
    // "97".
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
    return 1;
}

}  // namespace

// `done` is asked before the first read, so events already in the list can satisfy it without
// waiting. When the pipe closes it is asked once more, since the last lines may have completed it.
bool ReadEvents(Child& c, const std::function<bool()>& done, std::uint64_t limitNs) {
    const std::uint64_t until = Now() + limitNs;
    while (!done()) {
        const std::uint64_t now = Now();
        if (now >= until) return false;
        // The added millisecond rounds up: with 0.4 ms left the division gives 0, and poll would
        // return at once and spin until the deadline.
        if (ReadSomeEvents(c, static_cast<int>((until - now) / kMs) + 1) < 0) return done();
    }
    return true;
}

// Its complaints would only clutter the table.
std::string Command(const std::vector<std::string>& argv) {
    kxtest::CommandRun r = kxtest::RunCommand(argv, kxtest::Stderr::kDiscard);
    if (!r.started) Fail("cannot run " + argv.at(0));
    return std::move(r.out);
}

// --- idle CPU ---------------------------------------------------------------

namespace {

// The fields of a /proc stat line from the third (state) on.
std::vector<std::string> StatFields(const std::string& path) {
    std::ifstream in(path);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    // The second field is the command name in parentheses, which may itself hold spaces and
    // parentheses, so fields are counted from the last ')'. "7 (a) b) S 1" leaves "S 1". A file
    // that could not be read gives no fields.
    const auto close = s.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(s.substr(close + 2));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// utime + stime (fields 14 and 15) in ticks.
double Ticks(const std::vector<std::string>& f) {
    // The list begins at field 3, so field n is at index n - 3: 14 and 15 are at 11 and 12. Too
    // few fields, as from a process that has gone, count as 0.
    return f.size() > 12 ? std::stod(f[11]) + std::stod(f[12]) : 0;
}

// The CPU a process has used so far: in ticks for the whole process (the
// kernel adds a thread's to it when it ends), and the scheduler's
// nanoseconds per live thread, keyed by its id and start time so that a
// reused id is another thread.
struct CpuLook {
    double processTicks = 0;
    std::map<std::string, double> threadNs;
};

CpuLook LookAt(pid_t pid) {
    CpuLook look;
    const std::string dir = "/proc/" + std::to_string(pid);
    look.processTicks = Ticks(StatFields(dir + "/stat"));
    if (DIR* d = opendir((dir + "/task").c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = dir + "/task/" + e->d_name;
            const std::vector<std::string> f = StatFields(task + "/stat");
            // The first number in schedstat is the time the thread has spent on a CPU, in
            // nanoseconds.
            std::ifstream ss(task + "/schedstat");
            double ns = 0;
            if (f.size() <= 19 || !(ss >> ns)) continue;  // ended while we looked
            // Index 19 is field 22, the thread's start time.
            look.threadNs[std::string(e->d_name) + "@" + f[19]] = ns;
        }
        closedir(d);
    }
    return look;
}

// One child's threads over a measurement: each thread's nanoseconds when
// first and last seen. A thread born since the start counts from 0; one
// that ended counts up to its last look, which the kernel keeps no further.
struct ThreadSpans {
    CpuLook start, end;
    std::map<std::string, std::pair<double, double>> spans;

    void See(const CpuLook& look) {
        for (const auto& [id, ns] : look.threadNs) {
            const auto at = start.threadNs.find(id);
            // The first sight of a thread fixes its lower end, and later looks move only the upper
            // one. A thread at 5 ms in the start look and 8 ms in the last adds 3 ms; one first
            // seen during the wait at 2 ms adds all 2 ms.
            auto [it, added] = spans.try_emplace(id, at != start.threadNs.end() ? at->second : 0.0, ns);
            if (!added) it->second.second = ns;
        }
    }
};

IdleCost Cost(Child& c, const ThreadSpans& t, std::uint64_t t0, std::uint64_t t1) {
    const double wall = static_cast<double>(t1 - t0);
    const double tickNs = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
    IdleCost cost;
    cost.seconds = wall / 1e9;
    // With 100 ticks a second a tick is 10 ms, so 3 ticks over 5 s give 100 * 3 * 1e7 / 5e9 = 0.6
    // %.
    cost.statPct = 100.0 * (t.end.processTicks - t.start.processTicks) * tickNs / wall;
    double sched = 0;
    for (const auto& [id, span] : t.spans) {
        sched += span.second - span.first;
        // Missing from the last look means that the thread ended during the wait; its time up to
        // its last sighting is still in the sum.
        if (t.end.threadNs.count(id) == 0) ++cost.threadsEnded;
    }
    cost.schedPct = 100.0 * sched / wall;
    if (c.events >= 0) {
        // Takes in what the hook has already written, without waiting, so that waits logged during
        // the measurement are in the list before they are counted. It stops when nothing is
        // pending or the pipe is closed.
        while (ReadSomeEvents(c, 0) > 0) {
        }
        int waits = 0;
        for (const Event& e : c.ev)
            if (e.kind == "wait" && e.t >= t0 && e.t < t1) ++waits;
        cost.wakesPerSec = waits / cost.seconds;
    }
    return cost;
}

}  // namespace

IdleCost MeasureIdle(Child& c, std::uint64_t ns) {
    return MeasureIdle(std::vector<Child*>{&c}, ns).front();
}

std::vector<IdleCost> MeasureIdle(const std::vector<Child*>& cs, std::uint64_t ns) {
    // Looked at every 50 ms, so that a thread that starts and ends within
    // the wait is seen too.
    constexpr std::uint64_t kEvery = 50 * kMs;
    std::vector<ThreadSpans> spans(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
        // The baseline look comes before the clock starts and puts the threads already there into
        // the spans, so their earlier CPU time is not charged to the wait.
        spans[i].start = LookAt(cs[i]->pid);
        spans[i].See(spans[i].start);
    }
    const std::uint64_t t0 = Now();
    for (std::uint64_t now = t0; now < t0 + ns; now = Now()) {
        // The last sleep is cut to what is left, so the wait does not run a whole interval past
        // `ns`. The loop condition keeps the subtraction above zero.
        SleepNs(std::min(kEvery, t0 + ns - now));
        for (std::size_t i = 0; i < cs.size(); ++i) {
            // Each pass replaces the look, so after the loop `end` holds the last one, which Cost
            // compares with the start.
            spans[i].end = LookAt(cs[i]->pid);
            spans[i].See(spans[i].end);
        }
    }
    // The costs are divided by the time that really passed, since sleeping and reading /proc can
    // overrun `ns`.
    const std::uint64_t t1 = Now();
    std::vector<IdleCost> costs(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) costs[i] = Cost(*cs[i], spans[i], t0, t1);
    return costs;
}

// --- the hook's events ------------------------------------------------------

int FirstIndex(const std::vector<Event>& ev, std::size_t from, const std::function<bool(const Event&)>& f) {
    for (std::size_t i = from; i < ev.size(); ++i)
        if (f(ev[i])) return static_cast<int>(i);
    return -1;
}

// The first argument of a wait line is its timeout in milliseconds, and the hook writes -1 for a
// plain SDL_WaitEvent too.
bool IsForeverWait(const Event& e) {
    return e.kind == "wait" && !e.args.empty() && e.args[0] == "-1";
}

bool IsTextIdleWait(const Event& e) {
    // The endless wait needs its own test because -1 is not above 60. A wait of 100 counts as
    // idle, one of 16 does not.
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

// An endless wait in the events shows that the program has finished starting and is ready for
// input; only then is its window looked up and focused, so that keys sent later reach it.
Window OpenSession() {
    Window w;
    w.c = Spawn({(P.build / "kxapp").string()}, WindowOptions(false));
    if (!ReadEvents(w.c, [&] { return FirstIndex(w.c.ev, 0, IsForeverWait) >= 0; }))
        Fail("kxapp never reached its menu");
    w.id = kxtest::WaitForWindow(kxtest::kAppWindow);
    if (w.id.empty()) Fail("no kxapp window found");
    kxtest::Focus(w.id);
    return w;
}

KeyTiming Press(Window& w, const std::string& key, bool text) {
    // Noted before the key is sent, so that key and wait events from earlier presses cannot be
    // taken for this one's.
    const std::size_t from = w.c.ev.size();
    Command({"xdotool", "key", "--window", w.id, key});
    int k = -1, idle = -1;
    if (!ReadEvents(w.c, [&] {
            k = FirstIndex(w.c.ev, from, [](const Event& e) { return e.kind == "key"; });
            if (k < 0) return false;
            // Searched from the key onwards, since a wait logged before the key arrived says
            // nothing about the answer to it. Both searches start afresh on each call, as more
            // events may have come in.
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
    // Walks back from the wait towards the key, so the first present met is the last frame drawn
    // for it.
    for (int i = idle; i > k; --i)
        if (w.c.ev[static_cast<std::size_t>(i)].kind == "present") {
            t.lastPresent = w.c.ev[static_cast<std::size_t>(i)].t;
            break;
        }
    return t;
}

// --- ptys -------------------------------------------------------------------

PtyRead DrainPty(Child& c, PtyTerminal terminal, std::string& seen, std::uint64_t quietNs, std::uint64_t limitNs,
                 std::size_t paceBytesPerMs) {
    // Each query is answered once: its text in `seen` is marked done.
    const auto answer = [&](const std::string& query, const std::string& reply) {
        const std::size_t at = seen.find(query);
        if (at == std::string::npos) return;
        (void)!write(c.master, reply.data(), reply.size());
        seen.replace(at, query.size(), "<answered>");
    };
    PtyRead r;
    const std::uint64_t until = Now() + limitNs;
    std::uint64_t last = Now();
    for (;;) {
        const std::uint64_t now = Now();
        // Running out of time is a failure, not a short result: a program that keeps writing has
        // no last byte to measure.
        if (now >= until) Fail("the terminal never fell quiet");
        if (now - last >= quietNs) break;
        pollfd p{c.master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((quietNs - (now - last)) / kMs) + 1) <= 0) continue;
        char buf[65536];
        // A paced read takes at most one millisecond's worth, and the sleep at the end of the loop
        // accounts for it: at 10 bytes per ms, 10 bytes are followed by a 1 ms sleep.
        const ssize_t n = read(c.master, buf, paceBytesPerMs > 0 ? std::min(paceBytesPerMs, sizeof buf) : sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;  // the program has gone
        }
        last = r.lastByte = Now();
        r.bytes += static_cast<std::size_t>(n);
        r.text.append(buf, static_cast<std::size_t>(n));
        seen.append(buf, static_cast<std::size_t>(n));
        // kitty answers its graphics query (a query action, "a=q", of a
        // direct one-pixel image) before the attributes.
        if (terminal == PtyTerminal::Kitty) answer("a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=31;OK\x1b\\");
        // The 4 in the reply is the attribute that announces sixel graphics; the other terminals
        // leave it out.
        answer("\x1b[c", terminal == PtyTerminal::Sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
        // 64 bytes are more than either query is long, so one split between two reads is still
        // found whole, while the searched text stays short.
        if (seen.size() > 64) seen.erase(0, seen.size() - 64);
        // The link is busy for what it carried.
        if (paceBytesPerMs > 0) SleepNs(kMs * static_cast<std::uint64_t>(n) / paceBytesPerMs);
    }
    return r;
}

SpawnOptions TermOptions() {
    SpawnOptions o;
    o.cwd = P.run;
    o.pty = true;
    // Drops what the bench's own session would pass on, so that the child finds no display to open
    // and its idea of the terminal comes from TERM and the pty's replies.
    o.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM", "KXAPP_GRAPHICS"};
    o.set["TERM"] = "xterm-256color";
    return o;
}

// The probe's text comes through the pty in a terminal run and from its stderr file otherwise;
// both are then parsed the same way.
std::vector<double> PauseErrors(bool terminal) {
    const std::vector<std::string> argv{P.pause.string(), std::to_string(Reps(30, 5)), "100"};
    std::string text;
    if (terminal) {
        Child c = Spawn(argv, TermOptions());
        std::string seen;
        // To its end: it goes once its pauses are done.
        text = DrainPty(c, PtyTerminal::Plain, seen, 10 * kSec, 120 * kSec).text;
        End(c);
    } else {
        SpawnOptions o;
        o.stderrTo = P.tmp / "pause.log";
        // Spawn opens this file for appending, so lines left by an earlier run would be counted
        // again.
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
        // The number after "pause " is in nanoseconds: 100250000 becomes 100.25 ms, an error of
        // 0.25. The absolute value makes short and long pauses count alike.
        err.push_back(std::fabs(std::stod(line.substr(at + 6)) / 1e6 - 100.0));
    }
    return err;
}

// --- the table --------------------------------------------------------------

namespace {

struct Row {
    std::string figure, have, reference, ratio, target;
    bool checked = false, met = false, broken = false;
};

std::vector<Row>& Table() {
    static std::vector<Row> table;
    return table;
}

std::map<std::string, double>& Notes() {
    static std::map<std::string, double> notes;
    return notes;
}

}  // namespace

// `fmt` must take exactly one double. Text beyond 63 characters is cut off.
std::string Fmt(const char* fmt, double v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

void Add(std::string figure, std::string have, std::string reference, std::string ratio, std::string target,
         std::optional<bool> met, bool broken) {
    // An empty `met` leaves the row unchecked, so Print shows no verdict for it unless it is
    // broken.
    Table().push_back({std::move(figure), std::move(have), std::move(reference), std::move(ratio),
                       std::move(target), met.has_value(), met.value_or(false), broken});
}

void AddIdle(const std::string& what, const IdleCost& c, double targetPct, std::string reference,
             std::string ratio) {
    // The verdict is the scheduler's nanoseconds: /proc's utime and stime
    // count 10 ms ticks, so over 5 s one tick alone reads as 0.2 %; that
    // figure is shown beside it for comparison.
    if (reference.empty()) reference = Fmt("stat %.2f %%", c.statPct);
    std::string have = Fmt("%.3f %%", c.schedPct);
    if (c.threadsEnded > 0) have += " (" + std::to_string(c.threadsEnded) + " threads ended)";
    // Against a target of 0.2 %, a cost of 0.35 % is shown as MISSED and one of 1.4 % as BROKEN.
    Add(Fmt("CPU while waiting %.0f s, ", c.seconds) + what, have, std::move(reference), std::move(ratio),
        Fmt("<= %g %% of a core", targetPct), c.schedPct <= targetPct, c.schedPct > 1.0);
}

// Goes over the rows twice, because a column's width is known only once its longest entry has been
// seen. A missed target is printed but leaves the result true.
bool Print() {
    std::size_t w[5] = {6, 4, 9, 5, 6};
    for (const Row& r : Table()) {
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
    bool whole = true;
    for (const Row& r : Table()) {
        const char* verdict = r.broken ? "BROKEN" : !r.checked ? "" : r.met ? "ok" : "MISSED";
        line(r.figure, r.have, r.reference, r.ratio, r.target, verdict);
        whole = whole && !r.broken;
    }
    std::fflush(stdout);
    return whole;
}

void Note(const std::string& name, double value) {
    Notes()[name] = value;
}

// Empty when nothing was noted under the name, as when the family that supplies it was not
// selected or has a later rank, so callers need an answer for that case.
std::optional<double> Noted(const std::string& name) {
    const auto it = Notes().find(name);
    if (it == Notes().end()) return std::nullopt;
    return it->second;
}

// --- families ---------------------------------------------------------------

namespace {

struct Family {
    int rank;
    std::string name;
    FamilyRun run;
};

// Built on first use, because AddFamily is called from static initialisers in other source files,
// whose order is not fixed; a plain global might not be constructed yet.
std::vector<Family>& Families() {
    static std::vector<Family> families;
    return families;
}

}  // namespace

// The returned rank only gives KXBENCH_FAMILY a value to initialise its static with, which is what
// makes the call happen before main.
int AddFamily(int rank, const char* name, FamilyRun run) {
    Families().push_back({rank, name, run});
    return rank;
}

// The names are checked before anything runs, so a misspelt one fails at once and not after
// minutes of measuring. Families of equal rank keep the order they were registered in, and a name
// given twice still runs its family once.
void RunFamilies(const std::vector<std::string>& only) {
    std::vector<Family> fams = Families();
    std::stable_sort(fams.begin(), fams.end(), [](const Family& a, const Family& b) { return a.rank < b.rank; });
    for (const std::string& name : only)
        if (std::none_of(fams.begin(), fams.end(), [&](const Family& f) { return f.name == name; }))
            Fail("no family of figures named " + name);
    for (const Family& f : fams)
        if (only.empty() || std::find(only.begin(), only.end(), f.name) != only.end()) f.run();
}

}  // namespace kxbench
