#include "platform/door/caller_bytes.h"

#include "platform/cp437.h"

namespace kx {
namespace {

// The length of the UTF-8 character that `lead` begins, or 0.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// Whether `b` may follow what is pending: a continuation byte, within the
// narrower ranges that keep out overlong forms and surrogates.
bool Continues(const std::string& pending, unsigned char b) {
    if (b < 0x80 || b > 0xbf) return false;
    if (pending.size() != 1) return true;
    switch (static_cast<unsigned char>(pending[0])) {
        case 0xe0:
            return b >= 0xa0;
        case 0xed:
            return b <= 0x9f;
        case 0xf0:
            return b >= 0x90;
        case 0xf4:
            return b <= 0x8f;
        default:
            return true;
    }
}

void AppendCp437(std::string& out, unsigned char b) {
    AppendUtf8(out, kCp437[b]);
}

}  // namespace

void CallerBytes::Feed(std::string_view in, std::uint64_t nowNs, std::string& out) {
    Expire(nowNs, out);
    now_ = nowNs;
    for (const char c : in) Byte(static_cast<unsigned char>(c), out);
}

void CallerBytes::Expire(std::uint64_t nowNs, std::string& out) {
    if (const auto d = Deadline(); d && nowNs >= *d) FlushAsCp437(out);
}

std::optional<std::uint64_t> CallerBytes::Deadline() const {
    if (pending_.empty()) return std::nullopt;
    return pendingAt_ + kUtf8WaitNs;
}

void CallerBytes::FlushAsCp437(std::string& out) {
    for (const char c : pending_) AppendCp437(out, static_cast<unsigned char>(c));
    pending_.clear();
    need_ = 0;
}

void CallerBytes::Byte(unsigned char b, std::string& out) {
    if (!pending_.empty()) {
        if (Continues(pending_, b)) {
            pending_ += static_cast<char>(b);
            if (pending_.size() == need_) {
                out += pending_;
                pending_.clear();
                need_ = 0;
            }
            return;
        }
        FlushAsCp437(out);
    }
    const bool afterCr = afterCr_;
    afterCr_ = b == '\r';
    // The second byte of a CR LF or CR NUL: Enter came with the CR.
    if (afterCr && (b == '\n' || b == 0)) return;
    // A line feed alone is a client's Enter (netcat and its kind send no CR).
    if (b == '\n') {
        out += '\r';
    } else if (b < 0x80) {
        out += static_cast<char>(b);
    } else if (const std::size_t n = Utf8Length(b); n > 0) {
        pending_ = static_cast<char>(b);
        need_ = n;
        pendingAt_ = now_;
    } else {
        AppendCp437(out, b);
    }
}

}  // namespace kx
