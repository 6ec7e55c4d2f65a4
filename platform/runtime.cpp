// Program life: the front end, the end of the program with its report,
// memory blocks, the pause and the speaker.

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/console.h"
#include "platform/core.h"
#include "platform/frontends.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace kx {

namespace {
// Never destroyed: the process may be ended by a library's own exit() (Xlib
// does so when the display goes away), and a front end torn down by exit
// handlers would call back into that dead library.
std::unique_ptr<Frontend>& Installed() {
    static auto* fe = new std::unique_ptr<Frontend>();
    return *fe;
}
bool exitThrows = false;

// Blocks handed out, with their sizes, so that a reset can free them all.
std::unordered_map<std::uint8_t*, std::uint16_t>& Blocks() {
    // Never destroyed: blocks still held at the exit stay reachable.
    static auto* blocks = new std::unordered_map<std::uint8_t*, std::uint16_t>;
    return *blocks;
}

// CRC-16/CCITT of a file's base name: a stable "segment" for the report.
std::uint16_t NameCrc(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/') base = p + 1;
    std::uint16_t crc = 0xFFFF;
    for (const char* p = base; *p != '\0'; ++p) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(*p) << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void AppendHex4(std::string& out, unsigned v) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
}

// Standard output gets the report and nothing else; write it unbuffered.
void WriteStdout(const std::string& text) {
    host::WriteStandard(1, text.data(), text.size());
}
}  // namespace

Frontend& FE() {
    if (!Installed()) Installed() = OpenFrontend();
    return *Installed();
}
bool HasFrontend() {
    return Installed() != nullptr;
}
void InstallFrontend(std::unique_ptr<Frontend> fe) {
    Installed() = std::move(fe);
}
void SetExitThrows(bool on) {
    exitThrows = on;
}

void NoMemory() {
    // A refusal while the report is made aborts rather than loops.
    std::set_new_handler(nullptr);
    if (exitThrows) throw std::bad_alloc();
    RunError(203);
}

void NoteOp() {
    M().idlePolls = 0;
}

void EndProgram(EndKind kind, int code, const std::string& report, bool toStdout) {
    if (toStdout && !exitThrows) {
        if (HasFrontend()) FE().BeforeReport();
        WriteStdout(report);  // a closed output changes nothing of the end
    }
    if (HasFrontend()) FE().Finish(kind, code, report);
    if (exitThrows) throw ProgramEnd{code};
    std::exit(code);
}

std::string RunErrorReport(int code, const CodePlace& where) {
    std::string text = "Runtime error ";
    const int c = code < 0 ? 0 : code % 1000;
    text += static_cast<char>('0' + c / 100);
    text += static_cast<char>('0' + c / 10 % 10);
    text += static_cast<char>('0' + c % 10);
    text += " at ";
    AppendHex4(text, NameCrc(where.file));
    text += ':';
    AppendHex4(text, where.line & 0xFFFF);
    text += ".\r\n";
    return text;
}

}  // namespace kx

using kx::M;

void StartRuntime() {
    kx::NoteOp();
    std::set_new_handler(kx::NoMemory);
    kx::host::StartProcess();
    if (!kx::HasFrontend()) kx::InstallFrontend(kx::OpenFrontend());
}

void ExitProgram(int code) {
    kx::EndProgram(kx::EndKind::Normal, code, "", false);
}

int IoResult() {
    const int code = M().ioResult;
    M().ioResult = 0;
    return code;
}

void RunError(int code, CodePlace where) {
    kx::EndProgram(kx::EndKind::Error, code, kx::RunErrorReport(code, where), true);
}

void CheckIo(CodePlace where) {
    const int code = IoResult();
    if (code != 0) RunError(code, where);
}

std::uint8_t* AllocateBlock(std::uint16_t size, CodePlace where) {
    kx::NoteOp();
    if (size == 0) return nullptr;
    kx::Machine& m = M();
    if (m.heapUsed + size > m.heapLimit) RunError(203, where);
    // A block the system will not give is no more free than one past the
    // heap's limit: the same error, not an abort, reported at the caller's
    // place rather than by the handler of memory refused elsewhere.
    const std::new_handler elsewhere = std::set_new_handler(nullptr);
    auto* block = new (std::nothrow) std::uint8_t[size]();
    bool kept = block != nullptr;
    if (kept) {
        try {
            kx::Blocks().emplace(block, size);
        } catch (const std::bad_alloc&) {
            delete[] block;
            kept = false;
        }
    }
    std::set_new_handler(elsewhere);
    if (!kept) RunError(203, where);
    m.heapUsed += size;
    return block;
}

void ReleaseBlock(std::uint8_t* block, std::uint16_t size) {
    kx::NoteOp();
    if (block == nullptr || size == 0) return;
    auto& blocks = kx::Blocks();
    auto it = blocks.find(block);
    // A block this layer never handed out is left alone.
    if (it == blocks.end()) return;
    kx::Machine& m = M();
    m.heapUsed -= std::min<std::size_t>(it->second, m.heapUsed);
    blocks.erase(it);
    delete[] block;
}

void kx::ResetHeap() {
    for (auto& [block, size] : Blocks()) delete[] block;
    Blocks().clear();
}

void PauseMs(std::uint16_t ms) {
    kx::NoteOp();
    M().Log("pause " + std::to_string(ms));
    kx::Frontend& fe = kx::FE();
    const std::uint64_t deadline = fe.NowNs() + static_cast<std::uint64_t>(ms) * 1000000U;
    // A front end may return early (an event); sleep again until the time is up.
    while (fe.NowNs() < deadline) fe.WaitUntil(deadline, false);
}

void StartTone(std::uint16_t hz) {
    kx::NoteOp();
    kx::Machine& m = M();
    m.Log("tone " + std::to_string(hz));
    if (hz == 0) {
        m.toneOn = false;
    } else {
        const std::uint32_t d = 1193181U / hz;
        m.toneDivisor = static_cast<std::uint16_t>(std::min<std::uint32_t>(d, 0xFFFF));
        m.toneOn = true;
    }
    kx::FE().SpeakerChanged();
}

void StopTone() {
    kx::NoteOp();
    M().Log("notone");
    M().toneOn = false;
    kx::FE().SpeakerChanged();
}
