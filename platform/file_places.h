// Where files are looked for besides the current directory. Internal to
// platform/.
#pragma once

#include <string>

namespace kx {

// A folder where OpenByteFile looks, after the current directory, for a file
// named without a directory that the current directory does not have. Files
// opened for writing are always the current directory's. Folders are tried
// in the order they were added.
void AddReadFolder(const std::string& dir);
void ClearReadFolders();

// The installed set of pictures that belongs to this executable: the folder
// the install puts them in, found from where the executable itself lies
// ("../share/kxapp" from its "bin"), so that an unpacked package works
// wherever it was unpacked. "" when there is no such folder, as for a binary
// in a build tree.
std::string InstalledFolder();

}  // namespace kx
