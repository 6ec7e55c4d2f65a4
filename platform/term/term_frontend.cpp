// The controlling terminal as the PC's screen and keyboard: raw mode, the
// text screen painted cell by cell, the graphics frame as sixels, kitty images
// keys parsed from the terminal's sequences, the bell for the speaker.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fdio.h"
#include "platform/frontends.h"
#include "platform/machine.h"
#include "platform/term/frame_painter.h"
#include "platform/term/key_parser.h"
#include "platform/term/term_caps.h"
#include "platform/term/text_painter.h"
#include "platform/term/tty.h"

namespace kx {
namespace {

// --- what the signal handlers may touch -------------------------------------

volatile std::sig_atomic_t gotWinch = 0, gotStop = 0, gotCont = 0;
// What puts the terminal back before its start is known: attributes reset,
// the cursor shown, on a line of its own.
constexpr std::string_view kLeaveAtFirst = "\x1b[0m\x1b[?25h\r\n";

void OnWinch(int /*sig*/) {
    gotWinch = 1;
    tty::Wake();
}
void OnStop(int /*sig*/) {
    gotStop = 1;
    tty::Wake();
}
void OnCont(int /*sig*/) {
    gotCont = 1;
    tty::Wake();
}

// What gives the terminal back below what the program showed: its own
// colours, and the rest of the screen cleared in them, so that a light
// terminal's shell does not run on the program's black.
constexpr std::string_view kClearBelow = "\x1b[0m\x1b[J\x1b[?25h";

// The cursor to the start of row `below` (0-based), the row after what the
// program showed. Past the terminal's last row a line feed there makes the
// one row it needs.
std::string MoveBelow(int below, int termRows) {
    std::string s = "\x1b[0m";
    if (below < termRows) {
        s += "\x1b[" + std::to_string(below + 1) + ";1H";
    } else {
        s += "\x1b[" + std::to_string(termRows) + ";1H\r\n";
    }
    return s;
}

// What puts the terminal back ends with the cursor on row `below`, the
// rest of the screen cleared.
void SetLeave(int below, int termRows) {
    tty::SetLeaveBytes(MoveBelow(below, termRows) + std::string(kClearBelow));
}

// The first row below what a text screen shows: below its last cell that
// is not blank on black, and at least the cursor's row (the one after it
// when the cursor stands past the row's start).
int RowBelowText(const Machine& m) {
    int below = m.cursorY + (m.cursorX > 0 ? 1 : 0);
    for (int row = kRows - 1; row >= below; --row) {
        for (int col = 0; col < kCols; ++col) {
            const Cell& c = m.cells[static_cast<std::size_t>(row) * kCols + col];
            const bool blank = c.ch == ' ' || c.ch == 0 || c.ch == 255;
            if (!blank || (c.attr & 0x70) != 0) return row + 1;
        }
    }
    return below;
}

// Whether standard output is the controlling terminal, so that a report
// written there lands on the screen. (/dev/tty is a device of its own, so
// the session's terminal is asked rather than compared.)
bool StdoutIsTerminal() {
    pid_t sid = 0;
    return ::isatty(1) != 0 && ::ioctl(1, TIOCGSID, &sid) == 0 && sid == ::getsid(0);
}

class TerminalFrontend final : public tty::LineFrontend {
   public:
    TerminalFrontend() {
        tty::SetLeaveBytes(kLeaveAtFirst);
        tty::EnterRaw(tty::LineKind::OwnTerminal);
        const TermReplies replies = Detect();
        const char* term = std::getenv("TERM");
        const ColourDepth depth =
            ChooseDepth(std::getenv("COLORTERM"), term, TmuxHint(std::getenv("TMUX"), nullptr),
                        ReadTermInfo(term), replies);
        size_ = ReadSize();
        painter_ = std::make_unique<FramePainter>(
            pixelMode_, depth,
            LinuxConsole(term) || PlainBlocksAsked(std::getenv("KXAPP_GRAPHICS")) ? CellLine::Symbols::Blocks
                                                                                  : CellLine::Symbols::Fine);
        text_ = TextPainter(depth);
        tty::Handle(SIGINT, tty::OnBreakSignal);
        tty::Handle(SIGTERM, tty::OnBreakSignal);
        tty::Handle(SIGHUP, tty::OnBreakSignal);
        tty::Handle(SIGWINCH, OnWinch);
        tty::Handle(SIGTSTP, OnStop);
        tty::Handle(SIGCONT, OnCont);
        tty::LeaveRawOnFatalSignals();
        std::atexit(tty::LeaveRaw);
        stdoutHere_ = StdoutIsTerminal();
        Out("\x1b[0m\x1b[H\x1b[2J");
        SetLeave(0, size_.rows);
    }

    ~TerminalFrontend() override { tty::LeaveRaw(); }
    TerminalFrontend(const TerminalFrontend&) = delete;
    TerminalFrontend& operator=(const TerminalFrontend&) = delete;

    void Present() override {
        Machine& m = M();
        std::string out;
        if (m.modeChanged) {
            // No clearing: the new screen is painted straight over the old
            // one, every cell of it, so nothing blank shows in between.
            text_.Invalidate();
            painter_->Invalidate();
            frameRows_ = 0;
            if (m.display == DisplayMode::Text) painter_->AppendRemove(out);
        }
        if (m.display == DisplayMode::Text) {
            PaintText(out);
        } else if (m.modeChanged || !m.dirty.Empty()) {
            // Drawn when the program next waits: a menu of several pictures
            // then costs one picture's output, not one per picture.
            framePending_ = true;
        }
        m.dirty = {};
        m.modeChanged = false;
    }

    bool HasGraphics() override { return true; }

    void BeforeReport() override {
        // The last screen first, then the report on the row below it; after
        // that the cursor is left where the report's line end took it.
        Service();
        const int below = M().display == DisplayMode::Text ? RowBelowText(M()) - text_.Top() : frameRows_;
        Out(MoveBelow(below, size_.rows));
        tty::SetLeaveBytes(kClearBelow);
        reportComing_ = true;
    }

    void Finish(EndKind /*kind*/, int /*code*/, const std::string& report) override {
        Service();
        // A report that went elsewhere is shown here too.
        if (reportComing_ && !stdoutHere_) Out(report);
        tty::LeaveRaw();
    }

   private:
    // Asks the terminal what it can show and waits briefly for the answers.
    TermReplies Detect() {
        const bool tmux = TmuxHint(std::getenv("TMUX"), std::getenv("TERM"));
        if (tmux) return {};  // symbols there, whatever the outer terminal has
        const bool symbols = SymbolsAsked(std::getenv("KXAPP_GRAPHICS"));
        std::string q;
        // The Linux console has no pixels and would print a string it
        // does not know.
        if (!LinuxConsole(std::getenv("TERM"))) {
            if (!symbols) {
                q += kKittyQuery;
                q += kVersionQuery;
            }
            q += kColourQuery;
        }
        q += kDa1Query;
        Out(q);
        std::string got;
        const std::uint64_t deadline = NowNs() + 250'000'000ULL;
        TermReplies r;
        for (;;) {
            r = ScanReplies(got);
            if (r.da1) break;
            const std::uint64_t now = NowNs();
            if (now >= deadline) break;
            if (tty::TakeInput(tty::Line(), deadline - now, got) == tty::Took::Gone) break;
        }
        if (!symbols) pixelMode_ = ChoosePixelMode(r, false);
        // Keys typed meanwhile are kept.
        std::vector<TermInput> in;
        parser_.Feed(r.rest, NowNs(), in);
        Deliver(in);
        return r;
    }

    static TermSize ReadSize() {
        TermSize s;
        winsize ws{};
        if (::ioctl(tty::Line(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            s.cols = ws.ws_col;
            s.rows = ws.ws_row;
            s.xpixel = ws.ws_xpixel;
            s.ypixel = ws.ws_ypixel;
        }
        return s;
    }

    static void Out(std::string_view s) { WriteFully(tty::Line(), s.data(), s.size()); }
    void Send(std::string_view bytes) override { Out(bytes); }

    void PaintText(std::string& out) {
        const Machine& m = M();
        if (size_.cols < kCols || size_.rows < kFewestRows) {
            if (!noticeShown_) {
                out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + SmallTerminalNotice(size_.cols, size_.rows);
                noticeShown_ = true;
                text_.Invalidate();
                SetLeave(1, size_.rows);
            }
            if (!out.empty()) Out(out);
            return;
        }
        if (noticeShown_) {
            out += "\x1b[0m\x1b[H\x1b[2J";
            noticeShown_ = false;
        }
        text_.Paint(m.cells, m.cursorX, m.cursorY, size_.cols, size_.rows, out);
        if (!out.empty()) Out(out);
        SetLeave(RowBelowText(m) - text_.Top(), size_.rows);
    }

    void PaintFrame() {
        framePending_ = false;
        std::string out;
        if (size_.cols < 8 || size_.rows < 3) {
            Out("\x1b[0m\x1b[H\x1b[2J");
            painter_->Invalidate();
            return;
        }
        frameRows_ = painter_->Paint(M().frame.data(), size_, out);
        if (!out.empty()) Out(out);
        SetLeave(frameRows_, size_.rows);
    }

    void Repaint() {
        std::string out = "\x1b[0m\x1b[H\x1b[2J";
        text_.Invalidate();
        painter_->Invalidate();
        noticeShown_ = false;
        if (M().display == DisplayMode::Text) {
            PaintText(out);
        } else {
            Out(out);
            framePending_ = true;
        }
    }

    void Suspend() {
        tty::LeaveRaw();
        tty::Handle(SIGTSTP, SIG_DFL);
        ::kill(0, SIGTSTP);  // the whole job stops, as the terminal's own Ctrl+Z does
        tty::Handle(SIGTSTP, OnStop);
        gotCont = 1;
    }

    // A lone ESC becomes the Esc key once its time is up.
    [[nodiscard]] std::uint64_t ServiceDue() const override { return parser_.Deadline().value_or(kForever); }

    // Acts on signals noted and draws a pending frame.
    void Service() override {
        if (gotStop) {
            gotStop = 0;
            Suspend();
        }
        if (gotCont) {
            gotCont = 0;
            // The mode kept from the start is the one to give back: a shell
            // may have left this one raw.
            tty::EnterRaw(tty::LineKind::OwnTerminal);
            size_ = ReadSize();
            Repaint();
        }
        if (gotWinch) {
            gotWinch = 0;
            size_ = ReadSize();
            Repaint();
        }
        if (framePending_ && M().display == DisplayMode::Graphics) PaintFrame();
        std::vector<TermInput> in;
        parser_.Expire(NowNs(), in);
        Deliver(in);
        backlog_.Feed();
    }

    void Deliver(const std::vector<TermInput>& in) {
        for (const TermInput& t : in) {
            switch (t.kind) {
                case TermInput::Kind::Key:
                    backlog_.Push(t.key);
                    break;
                case TermInput::Kind::Break:
                    NoteBreak();
                    break;
                case TermInput::Kind::Suspend:
                    gotStop = 1;
                    break;
            }
        }
    }

    void Wait(std::uint64_t ns) override {
        const bool readTty = !ttyDead_ && !backlog_.Full();
        std::string bytes;
        switch (tty::TakeInput(readTty ? tty::Line() : -1, ns, bytes)) {
            case tty::Took::Bytes: {
                std::vector<TermInput> in;
                parser_.Feed(bytes, NowNs(), in);
                Deliver(in);
                break;
            }
            case tty::Took::Gone:
                // The terminal is gone: as a hang-up, a break.
                ttyDead_ = true;
                NoteBreak();
                break;
            case tty::Took::Nothing:
                break;
        }
    }

    TermSize size_;
    PixelMode pixelMode_ = PixelMode::Symbols;
    std::unique_ptr<FramePainter> painter_;
    TextPainter text_;
    KeyParser parser_;
    tty::KeyBacklog backlog_;
    bool framePending_ = false;
    bool noticeShown_ = false;
    bool ttyDead_ = false;
    bool stdoutHere_ = false;    // standard output is this terminal
    bool reportComing_ = false;  // BeforeReport ran
    int frameRows_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> OpenTerminalFrontend(std::string& why) {
    if (tty::Line() >= 0) {
        why = "the terminal is already in use";
        return nullptr;
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("no controlling terminal: ") + std::strerror(errno);
        return nullptr;
    }
    if (!tty::OpenWakePipe()) {
        why = std::string("no pipe: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!tty::KeepMode(fd)) {
        why = "the controlling terminal is no terminal";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalFrontend>();
}

}  // namespace kx
