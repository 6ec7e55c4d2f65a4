// A front end for the fuzz targets: no screen, a virtual clock, and keys
// fed from the input. It never throws, so an end of the program is only
// ever a ProgramEnd from ExitProgram.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/machine.h"

namespace kxfuzz {

struct Record {
    bool finished = false;
    kx::EndKind kind = kx::EndKind::Normal;
    int code = -1;
    std::string report;
};

class FuzzFrontend final : public kx::Frontend {
   public:
    FuzzFrontend(std::vector<kx::Keystroke> feed, Record& record) : feed_(std::move(feed)), record_(record) {}

    std::uint64_t NowNs() override { return now_; }
    void Present() override {
        kx::M().dirty = kx::Rect{};
        kx::M().modeChanged = false;
    }
    // Waiting for a key hands over the next fed key; once they are used up,
    // Enter, so that a line always ends.
    void WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) override;
    void Poll() override {}
    void SpeakerChanged() override {}
    bool HasGraphics() override { return true; }
    void Finish(kx::EndKind kind, int code, const std::string& report) override {
        record_.finished = true;
        record_.kind = kind;
        record_.code = code;
        record_.report = report;
    }

    // A fed keystroke that stands for a break rather than a key.
    static constexpr kx::Keystroke kBreak{0xFF, 0xFF};

   private:
    std::vector<kx::Keystroke> feed_;
    std::size_t next_ = 0;
    Record& record_;
    std::uint64_t now_ = 0;
};

// Powers the machine on afresh with a FuzzFrontend fed `feed`; ends of the
// program throw kx::ProgramEnd.
void PowerOn(std::vector<kx::Keystroke> feed, Record& record);

// Ends the run with `why` (libFuzzer reports the abort as a crash).
[[noreturn]] void Fail(const std::string& why);

}  // namespace kxfuzz
