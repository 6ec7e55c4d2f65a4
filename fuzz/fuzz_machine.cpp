/*
 * Makes waiting instantaneous: a wait returns at once if woken by pending input, jumps the virtual
 * clock to its deadline, or takes one keystroke from the feed.
 */
#include "fuzz/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kxfuzz {

void FuzzFrontend::WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) {
    kx::Machine& m = kx::M();
    const auto waiting = [&] { return !m.keys.empty() || m.pendingScan >= 0 || m.breakNoted.load(); };
    if (wakeOnKey && waiting()) return;
    // Timed waits use up no fed keys, even with wakeOnKey set; a deadline already past leaves the
    // clock alone.
    if (deadlineNs != kx::kForever) {
        if (deadlineNs > now_) now_ = deadlineNs;
        return;
    }
    if (next_ >= feed_.size()) {
        kx::PushKey(kx::Keystroke{13, 28});
        return;
    }
    const kx::Keystroke k = feed_[next_++];
    if (k.ch == kBreak.ch && k.scan == kBreak.scan)
        kx::NoteBreak();
    else
        kx::PushKey(k);
}

void PowerOn(std::vector<kx::Keystroke> feed, Record& record) {
    kx::ResetMachine();
    kx::SetExitThrows(true);
    // The front end holds record by reference, so it must outlive the front end.
    kx::InstallFrontend(std::make_unique<FuzzFrontend>(std::move(feed), record));
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "invariant broken: %s\n", why.c_str());
    std::abort();
}

}  // namespace kxfuzz
