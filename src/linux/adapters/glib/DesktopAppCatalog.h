#pragma once
// Desktop applications for the Mac app host: desktop files read and launched with GIO, and
// their running instances found from the desktop's windows (which window belongs to which
// desktop file, tried in the desktop workspace's order, then against the given desktop file;
// on Wayland the applications on the accessibility bus stand in for windows) and from the
// processes this catalog started. An app without windows is asked to quit through its own
// quit action where it exports one. This application's own processes (itself and what it
// started) are left out of every answer.
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "linux/adapters/glib/AppWindowSource.h"
#include "linux/adapters/process/OwnProcesses.h"
#include "linux/adapters/x11/WindowCache.h"
#include "platform/AppCatalog.h"

namespace zuroru::adapters {

class DesktopAppCatalog : public platform::AppCatalog {
  public:
    // `ownProcess`: whether a process is this application's own (tests may name others).
    explicit DesktopAppCatalog(AppWindowSource& windows,
                               std::function<bool(int64_t)> ownProcess = isOwnProcess)
        : windows_(windows), ownProcess_(std::move(ownProcess)) {}

    std::optional<std::vector<Entry>> listFolder(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    std::optional<std::string> resolve(const std::string& path) override;
    std::optional<platform::DesktopFile> read(const std::string& path) override;
    std::optional<std::string> locate(const std::string& id) override;
    std::vector<platform::AppInstance> instances(const std::string& id,
                                                 const std::string& desktopFile) override;
    std::string launch(const std::string& desktopFile) override;
    void terminate(int64_t pid) override;
    bool askToQuit(const std::string& id, int64_t pid) override;
    std::vector<uint64_t> windowsOf(int64_t pid) override;

    // The desktop file the app was last asked about with (the app library's, which the host
    // names first, or the desktop's own), else where the desktop names it; "" when unknown.
    // For adapters that meet an app by its id alone (a shared window's owner on Wayland).
    std::string desktopFileOf(const std::string& id);

  private:
    static constexpr size_t kKnownFiles = 256;  // a page names apps; their files stay bounded
    // What is known of a window: the desktop-file id the desktop gives it, and whether it
    // matched each desktop file outside the desktop's folders.
    struct Identity {
        std::string id;
        std::map<std::string, bool> matches;
    };
    // Whether the window (of process `pid`) belongs to the application `id`.
    bool belongs(uint64_t window, int64_t pid, const std::string& id,
                 const std::string& desktopFile);
    // The window list without this application's own windows.
    std::vector<platform::WindowInfo> othersWindows();

    AppWindowSource& windows_;
    std::function<bool(int64_t)> ownProcess_;
    std::mutex mutex_;
    WindowCache<Identity> identities_;
    std::map<std::string, std::set<int64_t>> launched_;  // id -> processes started
    std::map<std::string, std::string> knownFiles_;      // id -> desktop file asked with
};

}  // namespace zuroru::adapters
