// What every family of figures shares: the children it runs (in ptys or
// under the hook), the hook's events, idle CPU, medians, and the table the
// figures go into.
//
// A family is one file that defines a function adding its rows and names it
// with KXBENCH_FAMILY; the driver runs the families in their rank's order.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxbench {

namespace fs = std::filesystem;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kSec = 1'000'000'000;
constexpr int kSampleRate = 48000;  // what the window asks SDL for

std::uint64_t Now();
void SleepNs(std::uint64_t ns);
double Median(std::vector<double> v);
[[noreturn]] void Fail(const std::string& why);

struct Paths {
    fs::path build, run, bare, hook, pause, scaler, tmp;
};
extern Paths P;

// --- processes --------------------------------------------------------------

// One line of the hook's (bench/hook.cpp).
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

Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& o);
bool Reap(Child& c, bool block);
// Ends a child (a break: SIGTERM), and kills it if it does not go.
void End(Child& c);
// Reads the hook's lines until `done` holds or the time runs out.
bool ReadEvents(Child& c, const std::function<bool()>& done, std::uint64_t limitNs = 20 * kSec);
// Runs a helper command to its end; gives its standard output.
std::string Command(const std::vector<std::string>& argv);

// --- idle CPU ---------------------------------------------------------------

// Percent of one core over `ns` of waiting.
struct IdleCost {
    double statPct = 0, schedPct = 0;
};
IdleCost MeasureIdle(pid_t pid, std::uint64_t ns = 5 * kSec);

// --- the hook's events ------------------------------------------------------

int FirstIndex(const std::vector<Event>& ev, std::size_t from, const std::function<bool(const Event&)>& f);
bool IsForeverWait(const Event& e);
// In text mode the program wakes for the cursor's blink; a wait of more
// than a blink's half is one for a key, never a pause of its own.
bool IsTextIdleWait(const Event& e);

// kxapp in the window, under the hook, its audio to the disk driver's file
// P.tmp / "audio.raw".
SpawnOptions WindowOptions(bool hash);

struct Window {
    Child c;
    std::string id;
};
// kxapp's window, up at its menu and focused.
Window OpenSession();

struct KeyTiming {
    // lastPresent: the last present between the key and the next wait for
    // one, or that wait when the key changed nothing on the screen.
    std::uint64_t key = 0, lastPresent = 0, idle = 0;
    std::size_t idleIndex = 0;
};
// Types one key and waits until the program waits for the next; gives when
// the key event reached the program and when the last frame before that
// wait was presented.
KeyTiming Press(Window& w, const std::string& key, bool text);

// --- ptys -------------------------------------------------------------------

struct PtyRead {
    std::size_t bytes = 0;
    std::uint64_t lastByte = 0;
};
// Reads what the program writes until it has been quiet for `quietNs`,
// answering the primary device attributes query as a terminal with or
// without sixel graphics would.
PtyRead DrainPty(Child& c, bool sixel, std::string& seen, std::uint64_t quietNs = 300 * kMs,
                 std::uint64_t limitNs = 20 * kSec);
// kxapp in a pty of its own, with no display.
SpawnOptions TermOptions();

// The error of each PauseMs(100) of the pause probe, in the window or in a
// terminal, in milliseconds.
std::vector<double> PauseErrors(bool terminal);

// --- the table --------------------------------------------------------------

std::string Fmt(const char* fmt, double v);
// One row; `met` is empty for a figure that is only shown.
void Add(std::string figure, std::string have, std::string reference, std::string ratio, std::string target,
         std::optional<bool> met);
// The idle row of `what`, judged by the scheduler's nanoseconds.
void AddIdle(const std::string& what, const IdleCost& c);
void Print();

// Figures one family leaves for another's reference column, by name.
void Note(const std::string& name, double value);
std::optional<double> Noted(const std::string& name);

// --- families ---------------------------------------------------------------

using FamilyRun = void (*)();
int AddFamily(int rank, const char* name, FamilyRun run);
// Runs the families, by rank, whose names are in `only` (all when empty).
void RunFamilies(const std::vector<std::string>& only);

}  // namespace kxbench

// Names a family of figures: KXBENCH_FAMILY(20, "sound", SoundFigures);
#define KXBENCH_FAMILY(rank, name, run) \
    [[maybe_unused]] static const int kxbenchFamily_##run = ::kxbench::AddFamily(rank, name, run)
