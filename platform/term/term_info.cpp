// The terminal's description from the system's terminfo database. Alone in
// its file: the library's header defines names (lines, columns, ...) as
// macros.
#include <curses.h>
#include <term.h>

#include "platform/term/term_caps.h"

namespace kx {

TermInfoColours ReadTermInfo(const char* termVar) {
    TermInfoColours info;
    if (termVar == nullptr || *termVar == '\0') return info;
    int err = 0;
    // Only read: nothing is sent to any terminal.
    if (setupterm(termVar, -1, &err) != OK || err != 1) return info;
    info.found = true;
    // RGB is a flag in most descriptions, a number in some.
    info.rgb = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0;
    const int n = tigetnum("colors");
    info.colours = n >= 0 ? n : -1;
    del_curterm(cur_term);
    return info;
}

}  // namespace kx
