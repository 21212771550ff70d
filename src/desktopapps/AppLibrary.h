#pragma once
// The app library (desktop files in the library folder, one folder level deep), where an app's
// desktop file is, its running instances, and which names and paths a request may reach.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktopapps/HostContext.h"

namespace zuroru {

struct LibraryEntry {
    std::string name;      // the file's name without ".desktop"
    std::string bundleID;  // the same, "" when the file does not read as a desktop file
    std::string appPath;
    std::string version;
    bool running = false;
    nlohmann::json record() const;  // name, bundle_id, app_path, version, running
};

class AppLibrary {
  public:
    explicit AppLibrary(HostContext& ctx) : ctx_(ctx) {}

    // The app-name pattern: 1 to 200 letters, digits, ".", "_", "-", not starting with the
    // last three.
    static bool isAppName(std::string_view text);
    // The id of the app a desktop file describes: its name without ".desktop".
    static std::string desktopFileID(const std::string& path);

    std::vector<LibraryEntry> list();
    std::vector<platform::AppInstance> instances(const std::string& bundle);
    // The desktop file that describes an app: the library's first, else the desktop's.
    std::string desktopFileFor(const std::string& bundle);
    // Remembers where a launched app's desktop file is.
    void knowDesktopFile(const std::string& bundle, const std::string& path);
    // Where a launch by path leads: the real location of a desktop file inside the library
    // folder, or absent when nothing is there; throws a bad-request Fail for any other path.
    std::optional<std::string> libraryFile(const std::string& path);
    // The desktop file to start: the library file `path` leads to, else the app's.
    std::optional<std::string> appURL(const std::string& bundle, const std::string& path);
    // Throws a bad-request Fail when `app` names this application itself.
    void refuseOwnApp(const std::string& app) const;
    size_t remembered() const { return desktopFiles_.size(); }

  private:
    HostContext& ctx_;
    std::map<std::string, std::pair<std::string, base::Clock::TimePoint>> desktopFiles_;
};

}  // namespace zuroru
