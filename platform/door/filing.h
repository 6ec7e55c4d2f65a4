// Where a door keeps what its callers leave: names made from the call,
// and files and folders that never replace one already there, even when
// two callers' doors make the same name at once. Internal to platform/.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kx {

// A code page 437 name made safe for a file name: ASCII letters, digits,
// '-' and '_' kept, every run of anything else one '_', at most 32
// characters, never empty.
std::string SafeName(std::string_view name);

// "YYYYMMDD-HHMMSS-nodeN-ALIAS", the local time `when`.
std::string CallName(std::time_t when, int node, std::string_view alias);

// How many numbered names are tried before a name counts as taken.
inline constexpr int kMaxNumbered = 10000;

// `dir`/`stem``ext` for the first try `n` = 1, `dir`/`stem`-N`ext` for the Nth.
std::string NumberedName(const std::string& dir, const std::string& stem, int n, const std::string& ext);

// Writes `bytes` to the new file `dir`/`stem``ext`, or `stem`-2`ext`,
// `stem`-3`ext`, ... whichever is free: it appears whole or not at all.
// Gives its path, or "" with `err` set to the errno of the failure (on
// Windows, the errno nearest to Windows' own error).
std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err);

// Makes the new folder `dir`/`stem`, or `stem`-2, ... Gives its path, or ""
// with `err` set.
std::string MakeNewFolder(const std::string& dir, const std::string& stem, int& err);

}  // namespace kx
