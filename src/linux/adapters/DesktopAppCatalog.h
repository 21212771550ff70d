#pragma once
// Desktop applications for the Mac app host: desktop files read and launched with GIO, and
// their running instances found from the X11 windows (which window belongs to which desktop
// file, tried in the desktop workspace's order, then against the given desktop file) and from
// the processes this catalog started. An app without windows is asked to quit through its own
// quit action where it exports one.
#include <map>
#include <mutex>
#include <set>

#include "linux/adapters/X11DesktopWindows.h"
#include "platform/AppCatalog.h"

namespace zuroru::adapters {

class DesktopAppCatalog : public platform::AppCatalog {
  public:
    explicit DesktopAppCatalog(X11DesktopWindows& windows) : windows_(windows) {}

    std::optional<std::vector<Entry>> listFolder(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    std::optional<platform::DesktopFile> read(const std::string& path) override;
    std::optional<std::string> locate(const std::string& id) override;
    std::vector<platform::AppInstance> instances(const std::string& id,
                                                 const std::string& desktopFile) override;
    std::string launch(const std::string& desktopFile) override;
    void terminate(int64_t pid) override;
    bool askToQuit(const std::string& id, int64_t pid) override;
    std::vector<uint64_t> windowsOf(int64_t pid) override;

  private:
    // Whether the window's application is `id` (cached per window and desktop file).
    bool belongs(uint64_t window, const std::string& id, const std::string& desktopFile);

    X11DesktopWindows& windows_;
    std::mutex mutex_;
    std::map<uint64_t, std::string> identified_;  // window -> desktop-file id by the desktop
    std::map<std::pair<uint64_t, std::string>, bool> matched_;  // (window, file) -> matches
    std::map<std::string, std::set<int64_t>> launched_;         // id -> processes started
};

}  // namespace zuroru::adapters
