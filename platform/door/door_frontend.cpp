// The caller's line as the PC's screen and keyboard: the text screen and
// the graphics frame painted for an ANSI-BBS terminal in code page 437,
// keys parsed from what the caller's terminal sends, the bell for the
// speaker. The call ends as the break does when the caller hangs up, when
// their time on the board is up, or when no key has come for the idle time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cells/cell_art.h"
#include "platform/door/ansi_bbs.h"
#include "platform/door/caller_bytes.h"
#include "platform/door/door.h"
#include "platform/door/door_line.h"
#include "platform/door/door_log.h"
#include "platform/door/filing.h"
#include "platform/door/live_calls.h"
#include "platform/door/telnet.h"
#include "platform/machine.h"
#include "platform/term/frame_painter.h"
#include "platform/term/key_parser.h"
#include "platform/term/term_caps.h"
#include "platform/term/tty.h"

namespace kx {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000ULL;
// How long the caller's terminal has to answer the size and graphics
// queries; a terminal that does not answer is taken for 80 x 25.
constexpr std::uint64_t kProbeNs = 1'500'000'000ULL;
// The closing line stays this long before the board takes the screen back.
constexpr std::uint64_t kFarewellNs = 2 * kSecond;

// The position in a cursor-position report ESC [ row ; col R, cut out of
// `bytes`; false when there is none.
bool TakeCursorReport(std::string& bytes, int& row, int& col) {
    for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        int n[2] = {0, 0};
        int k = 0;
        bool digits = false;
        for (; j < bytes.size() && j - i < 16; ++j) {
            const char c = bytes[j];
            if (c >= '0' && c <= '9') {
                n[k] = std::min(n[k] * 10 + (c - '0'), 9999);
                digits = true;
            } else if (c == ';' && k == 0 && digits) {
                k = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (k == 1 && digits && j < bytes.size() && bytes[j] == 'R') {
            row = n[0];
            col = n[1];
            bytes.erase(i, j + 1 - i);
            return true;
        }
    }
    return false;
}

std::string MinutesText(double seconds) {
    const long s = std::lround(seconds);
    if (s % 60 != 0) return std::to_string(s) + (s == 1 ? " second" : " seconds");
    return std::to_string(s / 60) + (s == 60 ? " minute" : " minutes");
}

bool IsApplicationFile(const std::string& path) {
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (base.size() != 9) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        const char up = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        if (up != "KXNET.APP"[i]) return false;
    }
    return true;
}

class DoorFrontend final : public tty::LineFrontend {
   public:
    explicit DoorFrontend(const DoorCall& call) : call_(call) {
        door::OpenLine(call);
        lastKeyNs_ = NowNs();
        // Capped at some thirty years, which no call reaches.
        const long left = std::clamp(call.caller.secondsLeft, 0L, 1'000'000'000L);
        timeUpNs_ = call.startNs + static_cast<std::uint64_t>(left) * kSecond;
        idleNs_ = static_cast<std::uint64_t>(call.idleSeconds * 1e9);
        Probe();
        LogStart();
    }

    ~DoorFrontend() override {
        door::GiveLineBack();
        if (app_ != host::kNoFile) host::CloseFile(app_);
    }
    DoorFrontend(const DoorFrontend&) = delete;
    DoorFrontend& operator=(const DoorFrontend&) = delete;

    void Present() override {
        Machine& m = M();
        if (m.modeChanged) {
            text_.Invalidate();
            art_.Invalidate();
            if (sixel_) {
                sixel_->Invalidate();
                clearFirst_ = true;
            }
            changed_ = Rect{0, 0, kGraphWidth, kGraphHeight};
        }
        if (m.display == DisplayMode::Text) {
            framePending_ = false;
            std::string out;
            // The sixel painter hides the cursor; text shows it again.
            if (m.modeChanged && sixel_) out += "\x1b[?25h";
            text_.Paint(m.cells, m.cursorX, m.cursorY, size_, out);
            Send(out);
        } else {
            changed_.Add(m.dirty);
            // Drawn when the program next waits: a menu of several
            // pictures then costs one paint, not one per picture.
            if (m.modeChanged || !m.dirty.Empty()) framePending_ = true;
        }
        m.dirty = {};
        m.modeChanged = false;
    }

    // The call's own application file, held open so that it is filed from
    // what the form wrote, whatever becomes of its name meanwhile.
    void TextFileOpened(const std::string& path, std::intptr_t file) override {
        if (!IsApplicationFile(path)) return;
        if (app_ != host::kNoFile) host::CloseFile(app_);
        app_ = OpenToRead(path, file);
    }

    void TextFileClosed(const std::string& path) override {
        if (!IsApplicationFile(path) || app_ == host::kNoFile) return;
        const host::File app = app_;
        app_ = host::kNoFile;
        FileApplication(path, app);
        host::CloseFile(app);
    }

    bool HasGraphics() override { return true; }

    // On standard output the report lands below the last screen, whole.
    void BeforeReport() override {
        if (call_.telnet) return;
        Service();
        std::string out;
        AppendBottomLine(out);
        Send(out);
    }

    void Finish(EndKind kind, int code, const std::string& report) override {
        // A report on standard output has reached the caller's screen
        // already, when that is the line; painting now would cover it.
        const bool reportShown = kind == EndKind::Error && !call_.telnet;
        // Why the call ends is settled: no time runs out now.
        const Reason why = reason_;
        if (!reportShown) Service();
        reason_ = why;
        std::string out;
        if (kind == EndKind::Error && call_.telnet) {
            AppendBottomLine(out);
            out += report;
        }
        if (reason_ != Reason::None) {
            AppendBottomLine(out);
            out += reason_ == Reason::TimeUp
                       ? "Your time on the board is up: the door closes."
                       : "No key for " + MinutesText(call_.idleSeconds) + ": the door closes.";
            out += "\r\n";
        }
        if (!out.empty()) {
            Send(out);
            if (reason_ != Reason::None) Linger(kFarewellNs);
        }
        door::GiveLineBack();
        // Windows moves no folder with a file open in it: the door's own
        // handle goes, and a form broken off is closed without the bytes it
        // had not written yet, as on the PC.
        brokenOff_ = app_ != host::kNoFile;
        if (brokenOff_) host::CloseFile(app_);
        app_ = host::kNoFile;
        CloseProgramFiles();
        // Out of live/ with the call's folder: gone, or to unfinished/.
        int err = 0;
        const std::string left = CloseLiveFolder(call_.applications, call_.workDir, err);
        LogEnd(kind, code, report, left, err);
    }

   private:
    enum class Reason { None, TimeUp, Idle };

    // Asks the caller's terminal for its size (the cursor sent far down
    // and right, then its position) and its graphics (the device
    // attributes, answered first), and waits briefly for the answers.
    void Probe() {
        Send(std::string(kDa1Query) + "\x1b[999;999H\x1b[6n");
        std::string got;
        int row = 0, col = 0;
        bool sized = false;
        const std::uint64_t deadline = NowNs() + kProbeNs;
        while (!lineDead_ && !door::BoardHungUp()) {
            if (TakeCursorReport(got, row, col)) {
                sized = true;
                break;
            }
            const std::uint64_t now = NowNs();
            if (now >= deadline) break;
            std::string data;
            if (!ReadLine(deadline - now, data)) continue;
            got += data;
        }
        // A report too small for anything is a terminal that did not move
        // its cursor.
        sizeAnswered_ = sized && row >= 5 && col >= 20;
        if (sizeAnswered_) size_ = CallerSize{std::min(col, 999), std::min(row, 999)};
        const TermReplies replies = ScanReplies(got);
        // From the top left, as the block art.
        if (replies.sixel)
            sixel_ = std::make_unique<FramePainter>(PixelMode::Sixel, ColourDepth::Sixteen,
                                                    CellLine::Symbols::Fine, false);
        // Keys typed meanwhile are kept.
        Take(replies.rest);
    }

    // Waits up to `ns` for the line; appends what came, telnet taken out.
    // False when nothing came. With `listen` false it waits for the time
    // or a signal alone.
    bool ReadLine(std::uint64_t ns, std::string& data, bool listen = true) {
        std::string raw;
        switch (door::TakeFromLine(ns, raw, listen && !inputDead_)) {
            case tty::Took::Bytes:
                if (call_.telnet) {
                    if (telnet_.Feed(raw, data)) {
                        NoteBreak();
                        lastKeyNs_ = NowNs();
                    }
                } else {
                    data += raw;
                }
                return true;
            case tty::Took::Gone:
                // End of input, or a line that reads no more: the caller is gone.
                inputDead_ = true;
                lineDead_ = true;
                NoteBreak();
                return false;
            case tty::Took::Nothing:
                return false;
        }
        return false;
    }

    // Sends bytes to the caller: byte 255 doubled on a telnet line.
    void Send(std::string_view bytes) override {
        if (bytes.empty() || lineDead_ || door::BoardHungUp()) return;
        const std::string escaped = call_.telnet ? TelnetEscape(bytes) : std::string(bytes);
        if (!door::SendToLine(escaped)) {
            // A write error, or a line stalled for good: nobody is there.
            lineDead_ = true;
            NoteBreak();
        }
    }

    // The cursor to the start of a fresh bottom row, in plain colours.
    void AppendBottomLine(std::string& out) const {
        int attr = -1;
        AppendSgr(out, attr, 0x07);
        AppendMove(out, 0, size_.rows - 1);
        out += "\r\n";
    }

    void PaintFrame() {
        framePending_ = false;
        std::string out;
        int rows = 0;
        if (sixel_) {
            if (clearFirst_) out += "\x1b[0m\x1b[2J";
            clearFirst_ = false;
            // Cells taken as 8 x 16 pixels, as on an ANSI-BBS terminal, and
            // the bottom row kept free: a picture that reached it would
            // scroll the screen.
            const int rowsFree = std::max(1, size_.rows - 1);
            rows = sixel_->Paint(M().frame.data(), TermSize{size_.cols, rowsFree, size_.cols * 8, rowsFree * 16},
                                 out);
        } else {
            const CellPlace place = FitScreenShape(size_.cols, size_.rows, false);
            art_.Paint(M().frame.data(), changed_, place, size_.cols, size_.rows, out);
            rows = place.rows;
        }
        changed_ = {};
        // The cursor waits below the picture, or at the start of the bottom
        // row, where a report lands.
        if (!out.empty()) AppendMove(out, 0, std::min(rows, size_.rows - 1));
        Send(out);
    }

    // The parser's lone ESC, a character cut short, and until the end is
    // settled, the call's time and the idle time.
    [[nodiscard]] std::uint64_t ServiceDue() const override {
        std::uint64_t due = kForever;
        for (const auto& d : {parser_.Deadline(), bytes_.Deadline()})
            if (d && *d < due) due = *d;
        if (reason_ == Reason::None) due = std::min({due, timeUpNs_, lastKeyNs_ + idleNs_});
        return due;
    }

    // Acts on what was noted and draws a pending frame.
    void Service() override {
        if (framePending_ && M().display == DisplayMode::Graphics) PaintFrame();
        std::string data;
        bytes_.Expire(NowNs(), data);
        std::vector<TermInput> in;
        parser_.Feed(data, NowNs(), in);
        parser_.Expire(NowNs(), in);
        Deliver(in);
        backlog_.Feed();
        if (reason_ == Reason::None) {
            const std::uint64_t now = NowNs();
            if (now >= timeUpNs_) {
                reason_ = Reason::TimeUp;
            } else if (now >= lastKeyNs_ + idleNs_) {
                reason_ = Reason::Idle;
            }
            if (reason_ != Reason::None) NoteBreak();
        }
    }

    // What came from the caller, as keys.
    void Take(std::string_view data) {
        std::string utf8;
        bytes_.Feed(data, NowNs(), utf8);
        std::vector<TermInput> in;
        parser_.Feed(utf8, NowNs(), in);
        Deliver(in);
    }

    void Deliver(const std::vector<TermInput>& in) {
        for (const TermInput& t : in) {
            lastKeyNs_ = NowNs();
            Keystroke key = t.key;
            switch (t.kind) {
                case TermInput::Kind::Break:
                    NoteBreak();
                    continue;
                case TermInput::Kind::Suspend:
                    // A door has no job to stop: Ctrl-Z is the PC's key 26.
                    key = Keystroke{26, 44};
                    break;
                case TermInput::Kind::Key:
                    break;
            }
            // Pasted text is kept whole, as in a terminal.
            backlog_.Push(key);
        }
    }

    void Wait(std::uint64_t ns) override {
        // With the backlog full the queue must drain first; the line waits
        // meanwhile.
        std::string data;
        if (ReadLine(ns, data, !backlog_.Full())) Take(data);
    }

    // Waits, with nothing more to do, until `ns` have passed or the caller
    // has gone.
    void Linger(std::uint64_t ns) {
        const std::uint64_t until = NowNs() + ns;
        for (std::uint64_t now = NowNs(); now < until && !lineDead_ && !door::BoardHungUp(); now = NowNs()) {
            std::string ignored;
            ReadLine(until - now, ignored);
        }
    }

    // Files the application just closed as `path`, open as `app`: a second
    // name for the same file where the host has them, so that a full disk
    // does not stop it. The call's own name for it goes, or a second
    // application in this call would empty the one filed.
    void FileApplication(const std::string& path, host::File app) {
        std::int64_t size = 0;
        if (host::FileSize(app, size) != 0 || size == 0) {
            problems_.emplace_back("an application left empty was not filed");
            return;
        }
        const std::string stem = CallName(std::time(nullptr), call_.caller.node, call_.caller.alias);
        int err = 0;
        std::string filed = FileOpenFile(call_.applications, stem, ".APP", app, err);
        if (!filed.empty() && NamesFile(path, app) && !RemoveName(path) && NamesFile(filed, app)) {
            // One file under both names: filed as a copy of its own instead.
            RemoveName(filed);
            filed = CopyOpenFile(call_.applications, stem, ".APP", app, err);
        }
        if (filed.empty()) {
            // What the form wrote stays in the call's folder for the sysop.
            problems_.push_back(std::string("filing failed: ") + std::strerror(err));
            return;
        }
        filed_.push_back(filed.substr(filed.find_last_of("/\\") + 1));
    }

    void LogStart() const {
        std::string line = "start: alias " + Quoted(call_.caller.alias) + ", " +
                           (call_.caller.format == DropInfo::Format::Door32 ? "DOOR32.SYS" : "DOOR.SYS") + ", " +
                           (call_.telnet ? "telnet socket " + std::to_string(call_.inFd) : "standard I/O") + ", ";
        const char* term = std::getenv("TERM");
        line += term != nullptr ? "TERM=" + Quoted(term) : "no TERM";
        line += ", " + std::to_string(size_.cols) + "x" + std::to_string(size_.rows) +
                (sizeAnswered_ ? " answered" : " assumed") + ", " + (sixel_ ? "sixel" : "block art") +
                ", folder " + Quoted(call_.workDir);
        LogLine(line);
    }

    // The call's end for the sysop: how it ended, the code, what was filed,
    // and where what the call left now is (`left`, or the errno `err` of
    // the folder that could not be put away).
    void LogEnd(EndKind kind, int code, const std::string& report, const std::string& left, int err) const {
        std::string how;
        if (kind == EndKind::Normal) {
            how = "quit";
        } else if (kind == EndKind::Error) {
            how = report.substr(0, report.find_first_of("\r\n"));
        } else if (reason_ == Reason::TimeUp) {
            how = "time up";
        } else if (reason_ == Reason::Idle) {
            how = "idle for " + MinutesText(call_.idleSeconds);
        } else if (door::BoardHungUp() || lineDead_) {
            how = "hang-up";
        } else {
            how = "break";
        }
        std::string line = "end: " + how + ", exit " + std::to_string(code) + ", ";
        if (filed_.empty()) {
            line += "nothing filed";
        } else {
            line += "filed";
            for (std::size_t i = 0; i < filed_.size(); ++i) line += (i ? ", " : " ") + filed_[i];
        }
        for (const std::string& p : problems_) line += "; " + p;
        if (brokenOff_) {
            line += "; a form was broken off";
        } else if (filed_.empty() && problems_.empty()) {
            line += ": no form was completed";
        }
        if (err != 0) {
            line += "; the call's folder " + Quoted(call_.workDir) + " stays: " + std::strerror(err);
        } else if (!left.empty()) {
            line += "; what the call left is in " + Quoted(left);
        }
        LogLine(line);
    }

    const DoorCall& call_;
    CallerSize size_;
    BbsTextPainter text_;
    // Code page 437 blocks in the colours every ANSI-BBS terminal has.
    CellArtPainter art_{CellLine{CellLine::Symbols::Blocks, true, CellLine::Colours::Bbs, true, true}};
    std::unique_ptr<FramePainter> sixel_;
    TelnetFilter telnet_;
    CallerBytes bytes_;
    KeyParser parser_;
    tty::KeyBacklog backlog_;
    Rect changed_;
    bool framePending_ = false;
    bool clearFirst_ = false;
    bool lineDead_ = false;
    bool inputDead_ = false;
    Reason reason_ = Reason::None;
    bool sizeAnswered_ = false;
    std::uint64_t lastKeyNs_ = 0;
    std::uint64_t idleNs_ = 0;
    std::uint64_t timeUpNs_ = ~0ULL;
    host::File app_ = host::kNoFile;     // the application being written, read-only
    bool brokenOff_ = false;             // a form was still open at the end
    std::vector<std::string> filed_;     // the names filed in DIR
    std::vector<std::string> problems_;  // why something was not filed
};

}  // namespace

std::unique_ptr<Frontend> OpenDoorFrontend(const DoorCall& call) {
    return std::make_unique<DoorFrontend>(call);
}

}  // namespace kx
