#include "platform/machine.h"

#include <algorithm>
#include <memory>

#include "platform/console.h"
#include "platform/core.h"

namespace kx {

void Rect::Add(const Rect& r) {
    if (r.Empty()) return;
    if (Empty()) {
        *this = r;
        return;
    }
    x0 = std::min(x0, r.x0);
    y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
}

namespace {
// Constructed in place so that references to the machine stay valid across
// ResetMachine (the state holds an atomic, which cannot be assigned).
Machine& Storage() {
    static Machine machine;
    return machine;
}
}  // namespace

Machine& M() {
    return Storage();
}

void ResetMachine() {
    ResetFiles();
    ResetHeap();
    ResetKeyboard();
    Machine& m = Storage();
    std::destroy_at(&m);
    std::construct_at(&m);
    TextAttribute = 7;
    NormalAttribute = 7;
}

bool PushKey(Keystroke k) {
    Machine& m = M();
    if (m.keys.size() >= kKeyQueueCapacity) {
        ++m.queueOverflows;
        if (HasFrontend()) FE().OverflowBeep();
        return false;
    }
    m.keys.push_back(k);
    return true;
}

void NoteBreak() {
    M().breakNoted.store(true);
}

bool KeyOrBreakWaiting() {
    const Machine& m = M();
    return !m.keys.empty() || m.pendingScan >= 0 || m.breakNoted.load();
}

double ToneHz(std::uint16_t divisor) {
    return divisor == 0 ? 0.0 : 1193181.0 / divisor;
}

}  // namespace kx
