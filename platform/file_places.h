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

}  // namespace kx
