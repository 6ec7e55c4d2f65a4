// What the terminal and the door do on any host with the keys and beeps
// their line brings, and their waits (tty.h).
#include <algorithm>

#include "platform/term/tty.h"

namespace kx::tty {

// Older waiting keys are passed on first, so a new key can't overtake them. It waits here only in
// text mode, when the backlog has room and the machine's queue is full or others still wait.
void KeyBacklog::Push(Keystroke key) {
    Feed();
    const bool queueFree = keys_.empty() && M().keys.size() < kKeyQueueCapacity;
    if (!queueFree && !Full() && M().display == DisplayMode::Text) {
        keys_.push_back(key);
    } else {
        PushKey(key);
    }
}

void KeyBacklog::Feed() {
    const bool text = M().display == DisplayMode::Text;
    while (!keys_.empty() && (M().keys.size() < kKeyQueueCapacity || !text)) {
        PushKey(keys_.front());
        keys_.pop_front();
    }
}

bool BellPacer::Ring(std::uint64_t nowNs) {
    // Zero means no ring yet. A refused ring leaves last_ alone, so steady calls still ring about
    // every 100 ms.
    if (last_ != 0 && nowNs - last_ < 100'000'000ULL) return false;
    last_ = nowNs;
    return true;
}

void LineFrontend::WaitUntil(std::uint64_t deadlineNs, bool wakeOnKey) {
    for (;;) {
        Service();
        if (wakeOnKey && KeyOrBreakWaiting()) return;
        const std::uint64_t now = NowNs();
        if (now >= deadlineNs) return;
        // Waking at ServiceDue lets the next Service act on time.
        const std::uint64_t until = std::min(deadlineNs, ServiceDue());
        // The subtraction is unsigned, so a time already past must become 0.
        Wait(until > now ? until - now : 0);
    }
}

void LineFrontend::Poll() {
    Service();
    Wait(0);
    Service();
}

void LineFrontend::SpeakerChanged() {
    if (M().toneOn) Beep();
}

void LineFrontend::Beep() {
    if (bell_.Ring(NowNs())) Send("\a");
}

}  // namespace kx::tty
