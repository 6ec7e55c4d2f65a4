/*
 * Runs a test body against the emulated machine, with keys from a script and a clock that moves
 * only when a timed wait ends. RunScripted resets the machine, installs a ScriptFrontend and
 * catches the exceptions that end a body early. The front end feeds in script steps when a wait
 * without a deadline finds no key. What happens in the run collects in a Record that both hold,
 * while `current` lets Shown and SetHasGraphics reach the front end. The screen and log readers
 * look at the machine itself, so they see its present state, not the last one presented.
 */
#include "tests/support/harness.h"

#include <deque>
#include <memory>
#include <utility>

#include "platform/console.h"

namespace kxtest {

namespace {
// Thrown out of a wait when the program wants a key after the last step.
struct ScriptExhausted {};

// Shared by the front end, which fills it, and RunScripted, which reads it. Until `finished` is
// set, kind, code and report are mere defaults and are not copied to the result.
struct Record {
    bool finished = false;
    kx::EndKind kind = kx::EndKind::Normal;
    int code = -1;
    std::string report;
    int bells = 0;
    int overflowBeeps = 0;
    int presents = 0;
    std::vector<std::string> closedFiles;
};

class ScriptFrontend final : public kx::Frontend {
   public:
    // The steps are moved, not copied, into a deque, as they are taken one by one from the front.
    ScriptFrontend(std::vector<Step> script, Options options, std::shared_ptr<Record> record)
        : script_(std::make_move_iterator(script.begin()), std::make_move_iterator(script.end())),
          options_(std::move(options)),
          record_(std::move(record)) {}

    std::uint64_t NowNs() override { return now_; }
    void Present() override {
        ++record_->presents;
        // A snapshot: what the program writes after this stays out of Shown() until the next
        // Present.
        shown_.cells = kx::M().cells;
        shown_.cursorX = kx::M().cursorX;
        shown_.cursorY = kx::M().cursorY;
        // Marks the changes as shown, so that the next ones are collected from nothing.
        kx::M().dirty = kx::Rect{};
        kx::M().modeChanged = false;
    }
    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override {
        // A key already queued ends the wait at once, with no time spent and no step taken.
        if (wakeOnKey && kx::KeyOrBreakWaiting()) return;
        if (deadlineNs != kx::kForever) {
            if (options_.onPause) options_.onPause();
            // onPause may have queued a key itself; the wait then ends before the clock jumps.
            if (wakeOnKey && kx::KeyOrBreakWaiting()) return;
            // The clock never runs back: at 500, a deadline of 300 leaves it at 500.
            if (deadlineNs > now_) now_ = deadlineNs;
            return;
        }
        // Waiting for ever: only the script can end it.
        while (!(wakeOnKey && kx::KeyOrBreakWaiting())) {
            // An action need not queue a key, so the loop may take several steps in one wait.
            // Without wakeOnKey no key can end it, and it runs the script out and throws.
            if (script_.empty()) throw ScriptExhausted{};
            Step step = std::move(script_.front());
            script_.pop_front();
            switch (step.kind) {
                case Step::Kind::Key:
                    kx::PushKey(step.key);
                    break;
                case Step::Kind::Break:
                    kx::NoteBreak();
                    break;
                case Step::Kind::Action:
                    if (step.action) step.action();
                    break;
            }
        }
    }
    void Poll() override {}
    void SpeakerChanged() override {}
    void OverflowBeep() override { ++record_->overflowBeeps; }
    void Bell() override { ++record_->bells; }
    void TextFileClosed(const std::string& path) override { record_->closedFiles.push_back(path); }
    bool HasGraphics() override { return options_.hasGraphics; }
    void SetHasGraphics(bool on) { options_.hasGraphics = on; }
    [[nodiscard]] const ShownText& Shown() const { return shown_; }
    void Finish(kx::EndKind kind, int code, const std::string& report) override {
        record_->finished = true;
        record_->kind = kind;
        record_->code = code;
        record_->report = report;
    }

   private:
    std::deque<Step> script_;
    Options options_;
    std::shared_ptr<Record> record_;
    // Starts at 0 for each run, so its last value is also the time the run spent in waits.
    std::uint64_t now_ = 0;
    ShownText shown_;
};

// The front end of the run going on, if any.
ScriptFrontend* current = nullptr;
}  // namespace

const ShownText& Shown() {
    // Stands in before the first run: blank cells and the cursor at -1, -1.
    static const ShownText none;
    return current != nullptr ? current->Shown() : none;
}

void SetHasGraphics(bool on) {
    if (current != nullptr) current->SetHasGraphics(on);
}

Step Key(std::uint8_t ch, std::uint8_t scan) {
    Step s;
    s.kind = Step::Kind::Key;
    s.key = kx::Keystroke{ch, scan};
    return s;
}
Step ScanKey(std::uint8_t scan) {
    return Key(0, scan);
}
Step Enter() {
    return Key(13, 28);
}
Step Break() {
    Step s;
    s.kind = Step::Kind::Break;
    return s;
}
Step Do(std::function<void()> action) {
    Step s;
    s.kind = Step::Kind::Action;
    s.action = std::move(action);
    return s;
}
std::vector<Step> Type(const std::string& text) {
    std::vector<Step> steps;
    steps.reserve(text.size());
    // The scan code stays 0, and a newline in `text` becomes byte 10, not the 13 of Enter.
    for (const char c : text) steps.push_back(Key(static_cast<std::uint8_t>(c)));
    return steps;
}
std::vector<Step> Line(const std::string& text) {
    return Type(text) + Enter();
}
// `a` is taken by value, so a chain of + can hand its temporary on instead of copying it.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Step> operator+(std::vector<Step> a, const Step& b) {
    a.push_back(b);
    return a;
}

RunResult RunScripted(const std::function<void()>& body, std::vector<Step> script, Options options) {
    kx::ResetMachine();
    kx::M().logging = true;
    kx::SetExitThrows(true);
    auto record = std::make_shared<Record>();
    auto fe = std::make_unique<ScriptFrontend>(std::move(script), std::move(options), record);
    // Taken before the move below empties `fe`; the clock is read through it after the run.
    ScriptFrontend* frontend = fe.get();
    current = frontend;
    kx::InstallFrontend(std::move(fe));
    RunResult result;
    try {
        body();
    } catch (const kx::ProgramEnd& end) {
        result.code = end.code;
    } catch (const ScriptExhausted&) {
        result.scriptExhausted = true;
    }
    // What Finish was told replaces the code from the exception. A body that simply returns, with
    // no Finish, leaves code at -1.
    if (record->finished) {
        result.kind = record->kind;
        result.code = record->code;
        result.report = record->report;
    }
    result.elapsedNs = frontend->NowNs();
    result.bells = record->bells;
    result.overflowBeeps = record->overflowBeeps;
    result.presents = record->presents;
    result.closedFiles = record->closedFiles;
    return result;
}

std::string ScreenText() {
    std::string text;
    for (int row = 0; row < kx::kRows; ++row) {
        if (row > 0) text += '\n';
        for (int col = 0; col < kx::kCols; ++col) text += static_cast<char>(kx::M().At(col, row).ch);
    }
    return text;
}

std::string RowText(int row) {
    std::string text;
    for (int col = 0; col < kx::kCols; ++col) text += static_cast<char>(kx::M().At(col, row).ch);
    // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint8_t AttrAt(int col, int row) {
    return kx::M().At(col, row).attr;
}

std::string RowAttrs(int row) {
    std::string text;
    for (int col = 0; col < kx::kCols; ++col) {
        const std::uint8_t a = kx::M().At(col, row).attr;
        // Attribute 0x0E gives 'E', while 0x1E is 30 and gives '#'.
        text += a < 16 ? "0123456789ABCDEF"[a] : '#';
    }
    return text;
}

std::vector<std::string> LogLines(const std::string& prefix) {
    std::vector<std::string> lines;
    // Searching back from position 0 can match only at the start of the line; an empty prefix
    // takes every line.
    for (const std::string& line : kx::M().log)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace kxtest
