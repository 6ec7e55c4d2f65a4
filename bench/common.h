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

// The short run (kxbench --quick): fewer repetitions and shorter waits,
// enough to find a figure that cannot be measured or is far off its target.
bool Quick();
void SetQuick(bool on);
// n in a full run, `few` in a short one.
int Reps(int n, int few);
// An idle wait: `full` in a full run, a second in a short one.
std::uint64_t IdleNs(std::uint64_t full);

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

// A program the bench started. It is ended (as End does) when it goes out
// of scope still running, so that a figure that fails part-way leaves no
// process behind.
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

    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
};

struct SpawnOptions {
    fs::path cwd;
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
    bool hook = false;
    bool pty = false;
    int ptyCols = 160, ptyRows = 50;
    int ptyCellW = 10, ptyCellH = 20;  // the pixels of a cell it reports; 0 for none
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

// Percent of one core over a wait of `seconds`: from the kernel's 10 ms
// ticks (statPct), and from the scheduler's nanoseconds taken thread by
// thread (schedPct), each thread's from when it was first seen in the wait
// to when it was last seen, so that one that ends subtracts nothing.
struct IdleCost {
    double statPct = 0, schedPct = 0, seconds = 0;
    int threadsEnded = 0;
    double wakesPerSec = -1;  // the hook's waits per second; -1 without the hook
};
// Lets the child wait `ns` and measures what that cost it.
IdleCost MeasureIdle(Child& c, std::uint64_t ns);
// The same for several children over the same time, so that they meet the
// same load: a figure and its reference.
std::vector<IdleCost> MeasureIdle(const std::vector<Child*>& cs, std::uint64_t ns);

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

// Which terminal the pty answers the program's queries as: the primary
// device attributes with or without sixel graphics, and with kitty's
// graphics query answered.
enum class PtyTerminal { Plain, Sixel, Kitty };

struct PtyRead {
    std::size_t bytes = 0;
    std::uint64_t lastByte = 0;
    std::string text;  // what was read
};
// Reads what the program writes until it has been quiet for `quietNs`, or
// has gone, answering its queries as `terminal` would. `seen` carries a
// query cut between two reads. With `paceBytesPerMs`, reads no faster
// than that, as a slow link would carry it.
PtyRead DrainPty(Child& c, PtyTerminal terminal, std::string& seen, std::uint64_t quietNs = 300 * kMs,
                 std::uint64_t limitNs = 20 * kSec, std::size_t paceBytesPerMs = 0);
// kxapp in a pty of its own, with no display.
SpawnOptions TermOptions();

// The error of each PauseMs(100) of the pause probe, in the window or in a
// terminal, in milliseconds.
std::vector<double> PauseErrors(bool terminal);

// --- the table --------------------------------------------------------------

std::string Fmt(const char* fmt, double v);
// One row; `met` is empty for a figure that is only shown. A figure that
// misses its target `broken`ly (far beyond what a loaded machine explains)
// says the program or the bench is broken, and fails the run.
void Add(std::string figure, std::string have, std::string reference, std::string ratio, std::string target,
         std::optional<bool> met, bool broken = false);
// The idle row of `what`, judged by the scheduler's nanoseconds against
// `targetPct`; broken from 1 % of a core, where something spins or ticks.
void AddIdle(const std::string& what, const IdleCost& c, double targetPct = 0.2, std::string reference = "",
             std::string ratio = "");
// Prints the table; false when a figure is broken.
bool Print();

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
