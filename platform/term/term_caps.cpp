#include "platform/term/term_caps.h"

#include <vector>

namespace kx {
namespace {

std::vector<int> Params(std::string_view s) {
    std::vector<int> v{0};
    for (char c : s) {
        if (c == ';') {
            v.push_back(0);
        } else if (c >= '0' && c <= '9') {
            v.back() = v.back() * 10 + (c - '0');
            if (v.back() > 99999) v.back() = 99999;
        }
    }
    return v;
}

// Where the string that begins at `from` (after ESC and its introducer) ends
// with ESC \ or BEL: the index after it, or npos.
std::size_t StringEnd(std::string_view b, std::size_t from, std::size_t& bodyEnd) {
    for (std::size_t i = from; i < b.size(); ++i) {
        if (b[i] == '\a') {
            bodyEnd = i;
            return i + 1;
        }
        if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == '\\') {
            bodyEnd = i;
            return i + 2;
        }
    }
    return std::string_view::npos;
}

// Whether an SGR told back sets the foreground the colour query asked for,
// 1, 2, 3 in RGB, in any of the forms terminals tell it in: 38;2;1;2;3,
// 38:2:1:2:3, 38:2::1:2:3 (with an empty colour space).
bool SetsAskedRgb(std::string_view sgr) {
    std::string flat;
    for (const char c : sgr) {
        const char d = c == ':' ? ';' : c;
        if (d == ';' && !flat.empty() && flat.back() == ';') continue;
        flat += d;
    }
    flat = ";" + flat;
    if (!flat.empty() && flat.back() == 'm') flat.back() = ';';
    return flat.find(";38;2;1;2;3;") != std::string::npos;
}

// Kinds of terminal that take direct colour, though their descriptions may
// not say so (or may not be on this machine), by TERM: the name itself or
// a variant of it (alacritty-direct, foot-extra).
constexpr std::string_view kDirectTerms[] = {
    "alacritty",      "foot",
    "kitty",          "xterm-kitty",
    "wezterm",        "contour",
    "st-256color",    "xterm-256color",
    "xterm-direct",   "vte-256color",
    "gnome-256color", "konsole-256color",
    "konsole-direct", "rxvt-unicode-256color",
    "tmux-256color",  "iterm2",
    "mintty",         "ms-terminal",
};

bool KnownDirect(std::string_view term) {
    for (const std::string_view name : kDirectTerms) {
        if (term == name) return true;
        if (term.size() > name.size() && term.starts_with(name) &&
            (term[name.size()] == '-' || term[name.size()] == '+'))
            return true;
    }
    return false;
}

}  // namespace

TermReplies ScanReplies(std::string_view b) {
    TermReplies r;
    std::size_t i = 0;
    while (i < b.size()) {
        if (b[i] != '\x1b' || i + 1 >= b.size()) {
            r.rest += b[i++];
            continue;
        }
        const char intro = b[i + 1];
        if (intro == '[' && i + 2 < b.size() && b[i + 2] == '?') {
            // CSI ? Ps ; ... c is the DA1 reply.
            std::size_t j = i + 3;
            while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) ++j;
            if (j < b.size() && b[j] == 'c') {
                const auto p = Params(b.substr(i + 3, j - (i + 3)));
                r.da1 = true;
                // Only a VT200-class or later terminal lists its extensions.
                if (p[0] >= 62) {
                    for (std::size_t k = 1; k < p.size(); ++k) r.sixel = r.sixel || p[k] == 4;
                }
                i = j + 1;
                continue;
            }
            if (j >= b.size()) {  // cut off
                r.rest += b.substr(i);
                break;
            }
        } else if (intro == '_' || intro == 'P') {
            std::size_t bodyEnd = 0;
            const std::size_t end = StringEnd(b, i + 2, bodyEnd);
            if (end == std::string_view::npos) {
                r.rest += b.substr(i);
                break;
            }
            const std::string_view body = b.substr(i + 2, bodyEnd - (i + 2));
            if (intro == '_' && body.starts_with("G")) {
                // "Gi=31;OK", or an error text after the ';'.
                const std::size_t semi = body.find(';');
                if (semi != std::string_view::npos && body.find("i=31") < semi &&
                    body.substr(semi + 1).starts_with("OK"))
                    r.kitty = true;
            } else if (intro == 'P' && body.starts_with(">|")) {
                r.tmux = r.tmux || body.find("tmux") != std::string_view::npos;
            } else if (intro == 'P' && body.starts_with("1$r")) {
                r.sgrTold = true;
                r.direct = r.direct || SetsAskedRgb(body.substr(3));
            }
            i = end;
            continue;
        }
        r.rest += b[i++];
    }
    return r;
}

PixelMode ChoosePixelMode(const TermReplies& replies, bool tmuxHint) {
    if (tmuxHint || replies.tmux) return PixelMode::Symbols;
    if (replies.kitty) return PixelMode::Kitty;
    if (replies.sixel) return PixelMode::Sixel;
    return PixelMode::Symbols;
}

bool SymbolsAsked(const char* graphicsVar) {
    return graphicsVar != nullptr && (std::string_view(graphicsVar) == "symbols" || PlainBlocksAsked(graphicsVar));
}

bool PlainBlocksAsked(const char* graphicsVar) {
    return graphicsVar != nullptr && std::string_view(graphicsVar) == "blocks";
}

bool TmuxHint(const char* tmuxVar, const char* termVar) {
    if (tmuxVar != nullptr && *tmuxVar != '\0') return true;
    const std::string_view term = termVar != nullptr ? termVar : "";
    return term.starts_with("tmux") || term.starts_with("screen");
}

ColourDepth ChooseDepth(const char* colortermVar, const char* termVar, bool inTmux,
                        const TermInfoColours& info, const TermReplies& replies) {
    const std::string_view ct = colortermVar != nullptr ? colortermVar : "";
    if (ct == "truecolor" || ct == "24bit") return ColourDepth::Direct;
    if (info.rgb) return ColourDepth::Direct;
    // The terminal's own answer beats a guess from its name.
    if (replies.sgrTold) return replies.direct ? ColourDepth::Direct : ColourDepth::Sixteen;
    const std::string_view term = termVar != nullptr ? termVar : "";
    const bool many = info.colours >= 256 || !info.found;
    // tmux takes exact colours whatever its TERM, and passes them on or
    // comes as near as the terminal outside allows.
    if (many && (KnownDirect(term) || (inTmux && info.colours >= 256))) return ColourDepth::Direct;
    return ColourDepth::Sixteen;
}

bool LinuxConsole(const char* termVar) {
    return termVar != nullptr && std::string_view(termVar).starts_with("linux");
}

}  // namespace kx
