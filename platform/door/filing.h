// Where a door keeps what its callers leave: names made from the call,
// and files and folders that never replace one already there, even when
// two callers' doors make the same name at once. The names are
// filing_names.cpp's; the files and folders filing_posix.cpp's on POSIX and
// filing_windows.cpp's on Windows. Internal to platform/.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host.h"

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

// Tries `take` on `dir`/`stem``ext`, then `stem`-2`ext`, ... while it says
// the name is taken (gives EEXIST), and gives the path it took (when it
// gave 0), or "" with `err`: what it gave, or EEXIST when every name was
// taken.
std::string TakeFreeName(const std::string& dir, const std::string& stem, const std::string& ext,
                         const std::function<int(const std::string& path)>& take, int& err);

// The door's own handle, for reading, of the file that the program has open
// as `file` under the name `path`; host::kNoFile when there is none.
host::File OpenToRead(const std::string& path, host::File file);
// Whether the name `path` names the open file `file`.
bool NamesFile(const std::string& path, host::File file);
// Removes the name `path`; false when it cannot be removed.
bool RemoveName(const std::string& path);

// Gives the open file `fd` the new name `dir`/`stem``ext`, or `stem`-2`ext`,
// ... whichever is free, as a second link to the same file: nothing is
// copied, so it takes no room on a full disk. Where the file has no name
// left, or the file system no links, its bytes are written to the new name
// instead, which appears whole or not at all. Gives the path, or "" with
// `err` set to the errno of the failure (on Windows, the errno nearest to
// Windows' own error).
std::string FileOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err);

// FileOpenFile's copy alone: the bytes of `fd` written to the new name.
std::string CopyOpenFile(const std::string& dir, const std::string& stem, const std::string& ext, host::File fd,
                         int& err);

// Writes `bytes` to the new file `dir`/`stem``ext`, or `stem`-2`ext`, ...
// whichever is free: it appears whole or not at all. On POSIX it has no
// name until it is whole, so a door killed meanwhile leaves nothing
// behind; on Windows it is written under a hidden name that begins with
// kFilingPrefix, which ClearDeadFiling clears away should the door be
// killed. Gives its path, or "" with `err`.
std::string FileNew(const std::string& dir, const std::string& stem, const std::string& ext,
                    std::string_view bytes, int& err);

// The name a file being filed has on Windows until it is whole: the prefix,
// then the door's process id and a tick count.
inline constexpr char kFilingPrefix[] = ".filing-";

// Deletes from `dir` what killed doors left of their filing: on Windows
// what has kFilingPrefix's name and no door holds open any more; on POSIX
// nothing, where such a file never has a name.
void ClearDeadFiling(const std::string& dir);

// FileNew where the file system has neither nameless files nor links: the
// free name created exclusively and written in place.
std::string FileNewInPlace(const std::string& dir, const std::string& stem, const std::string& ext,
                           std::string_view bytes, int& err);

// Makes the new folder `dir`/`stem`, or `stem`-2, ... Gives its path, or ""
// with `err` set.
std::string MakeNewFolder(const std::string& dir, const std::string& stem, int& err);

// Moves the folder `from` to a new name in `dir`: `stem`, or `stem`-2, ...
// Gives the new path, or "" with `err` set (and `from` left where it was).
std::string MoveFolderNew(const std::string& from, const std::string& dir, const std::string& stem, int& err);

}  // namespace kx
