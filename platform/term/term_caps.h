// What a terminal can show beyond text, learnt from its answers to queries
// sent at start. The reply scanner is pure. Internal to platform/.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Sent at start: kitty's graphics query, the version query (XTVERSION),
// then the primary device attributes (DA1), which every terminal answers,
// so its reply marks the end of the answers.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kVersionQuery = "\x1b[>0q";
inline constexpr std::string_view kDa1Query = "\x1b[c";

struct TermReplies {
    bool da1 = false;    // the DA1 reply came: nothing more will
    bool sixel = false;  // DA1 lists sixel graphics (4)
    bool kitty = false;  // kitty's graphics query was answered OK
    bool tmux = false;   // the version reply names tmux
    std::string rest;    // bytes that are no reply (keys typed meanwhile)
};

// Picks the replies out of the bytes read after the queries. A reply cut off
// at the end is left in `rest`.
TermReplies ScanReplies(std::string_view bytes);

enum class PixelMode { Symbols, Sixel, Kitty };

// Full-resolution pictures where the terminal has them, never inside tmux.
PixelMode ChoosePixelMode(const TermReplies& replies, bool tmuxHint);

// KXAPP_GRAPHICS=symbols asks for block symbols on any terminal.
bool SymbolsAsked(const char* graphicsVar);

// Hints from the environment: TMUX set, or TERM of tmux or screen.
bool TmuxHint(const char* tmuxVar, const char* termVar);

}  // namespace kx
