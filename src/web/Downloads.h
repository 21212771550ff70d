#pragma once
// Where a download goes: a fresh file in the download folder, created exclusively before the
// web engine writes to it (so an existing file is never replaced, and two downloads of one name
// never meet).
#include <optional>
#include <string>

namespace zuroru {

namespace Downloads {

// The user's Downloads folder, else the temporary folder.
std::string folder();

// The choice behind folder(), for a configured download folder (absent when the desktop names
// none), the home folder and the temporary folder. Never the home folder itself: when the
// configured folder is home, "Downloads" in it is used, made (0700) when missing.
std::string folderFor(const std::optional<std::string>& configured, const std::string& home,
                      const std::string& temporary);

// Creates the first free name for `suggested` in `folder` ("name", "stem 2.ext", "stem 3.ext",
// ...) and returns its path; absent when no file can be created there.
std::optional<std::string> reserve(const std::string& folder, const std::string& suggested);

}  // namespace Downloads

}  // namespace zuroru
