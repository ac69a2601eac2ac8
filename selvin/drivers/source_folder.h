// Where a package file lies: the package folder moved by the subfolder that the setup
// information names for the file.
#pragma once

#include <string>

namespace selvin {

// Moves `folder` (ending in a backslash) by `sub`, every "." and ".." part of `sub` resolved.
// False when `sub` climbs above the folder's root: its drive (C:\), its share (\\server\share\,
// which never turns into another server's name), the root of the current drive, or, for a
// relative folder, the folder's first part.
bool MoveFolder(const std::string& folder, const std::string& sub, std::string& out);

}  // namespace selvin
