#pragma once
// Path text helpers of the file reader.
#include <string>

namespace zuroru::device {

// "~" and "~/..." become the user's home folder, "~name/..." that user's home folder; anything
// else (an unknown user included) is returned unchanged.
std::string expandTilde(const std::string& path);

// The absolute path with ".", ".." and repeated separators removed and every symbolic link
// resolved, as far as the path exists; components below a missing one are kept as written.
// A link loop stops resolving at the looping component.
std::string resolvePath(const std::string& absolutePath);

// The last component of a path ("/" for the root), ignoring trailing separators.
std::string lastComponent(const std::string& path);

}  // namespace zuroru::device
