// What a terminal can show beyond text, learnt from its answers to queries
// sent at start. The reply scanner is pure. Internal to platform/.
#pragma once

#include <string>
#include <string_view>

#include "platform/cells/sgr.h"

namespace kx {

// Sent at start: kitty's graphics query, the version query (XTVERSION),
// an exact colour set and asked back (DECRQSS of SGR), then the primary
// device attributes (DA1), which every terminal answers, so its reply marks
// the end of the answers.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kVersionQuery = "\x1b[>0q";
inline constexpr std::string_view kColourQuery = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
inline constexpr std::string_view kDa1Query = "\x1b[c";

struct TermReplies {
    bool da1 = false;    // the DA1 reply came: nothing more will
    bool sixel = false;  // DA1 lists sixel graphics (4)
    bool kitty = false;  // kitty's graphics query was answered OK
    bool tmux = false;   // the version reply names tmux
    bool sgrTold = false;  // the colour query was answered with the colours set
    bool direct = false;   // and they were the exact RGB asked for
    std::string rest;    // bytes that are no reply (keys typed meanwhile)
};

// Picks the replies out of the bytes read after the queries. A reply cut off
// at the end is left in `rest`.
TermReplies ScanReplies(std::string_view bytes);

enum class PixelMode { Symbols, Sixel, Kitty };

// Full-resolution pictures where the terminal has them, never inside tmux.
PixelMode ChoosePixelMode(const TermReplies& replies, bool tmuxHint);

// KXAPP_GRAPHICS=symbols asks for block symbols on any terminal;
// KXAPP_GRAPHICS=blocks for them too, but only the plain blocks every font
// has (blank, full, halves), for a font without quadrants.
bool SymbolsAsked(const char* graphicsVar);
bool PlainBlocksAsked(const char* graphicsVar);

// Hints from the environment: TMUX set, or TERM of tmux or screen.
bool TmuxHint(const char* tmuxVar, const char* termVar);

// What the terminal's description (terminfo) says of its colours.
struct TermInfoColours {
    bool found = false;  // there is a description for TERM
    bool rgb = false;    // it says direct colour: the RGB or Tc capability
    int colours = -1;    // its `colors`, -1 when it has none
};
// Read from the system's terminfo database with its own library.
TermInfoColours ReadTermInfo(const char* termVar);

// Exact RGB where the terminal can show it: COLORTERM says so, its
// description says so, it answered the colour query with the RGB asked
// for, or it has 256 colours (or no description here) and a TERM of a kind
// known to take direct colour; else the 16 colours by number. Over SSH,
// where COLORTERM is not passed on, the others still tell.
ColourDepth ChooseDepth(const char* colortermVar, const char* termVar, bool inTmux,
                        const TermInfoColours& info, const TermReplies& replies);

// The Linux console's font has code page 437's symbols only.
bool LinuxConsole(const char* termVar);

}  // namespace kx
