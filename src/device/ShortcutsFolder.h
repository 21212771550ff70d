#pragma once
// The user's Shortcuts on Linux: executable files in a "Shortcuts" folder under the
// application's data folder ($XDG_DATA_HOME/<app id>/Shortcuts). A Shortcut's name is its file
// name. The runner `zuroru-shortcuts` lists and runs them.
#include <optional>
#include <string>
#include <vector>

namespace zuroru {

class ShortcutsFolder {
  public:
    // <dataHome>/<appID>/Shortcuts
    static std::string path(const std::string& dataHome, const std::string& appID);
    // A plain file name: not empty, not "." or "..", no "/" and no NUL.
    static bool isPlainName(const std::string& name);
    // The Shortcuts in the folder, sorted: executable regular files (links to them included)
    // whose names do not start with "."; empty when the folder is missing.
    static std::vector<std::string> list(const std::string& folder);
    // The executable of the Shortcut `name`, or absent (with the reason in `why`).
    static std::optional<std::string> find(const std::string& folder, const std::string& name,
                                           std::string* why = nullptr);
};

}  // namespace zuroru
