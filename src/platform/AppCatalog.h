#pragma once
// Desktop applications as the Mac app host sees them: desktop files (an application's
// identifier is its desktop-file id, the file name without ".desktop"), their running
// instances, starting and ending them. Safe to call from any one thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::platform {

struct DesktopFile {
    std::string id;       // the desktop-file id
    std::string name;     // Name
    std::string version;  // X-Vesk-Version or Version; "" when neither is given
};

struct AppInstance {
    int64_t pid = 0;
    bool hidden = false;  // every window of it is minimised
    bool operator==(const AppInstance&) const = default;
};

class AppCatalog {
  public:
    virtual ~AppCatalog() = default;
    // The entries of a folder: (name, is a folder) in the order the file system gives them;
    // absent when it cannot be listed.
    struct Entry {
        std::string name;
        bool isFolder = false;
    };
    virtual std::optional<std::vector<Entry>> listFolder(const std::string& path) = 0;
    // Whether a regular file is there (a link counts as what it leads to).
    virtual bool fileExists(const std::string& path) = 0;
    // Where a path really leads: absolute, every link followed, no "." or ".."; absent when
    // nothing is there.
    virtual std::optional<std::string> resolve(const std::string& path) = 0;
    // The desktop file at a path; absent when it is not a readable application entry.
    virtual std::optional<DesktopFile> read(const std::string& path) = 0;
    // Where the desktop names an installed application with this id; absent when unknown.
    virtual std::optional<std::string> locate(const std::string& id) = 0;
    // The processes running this application (their windows or their launch tell it), in a
    // stable order, without those that have ended. Never this process or one it started: the
    // application's own windows are not the page's to see or drive. `desktopFile` (may be "") helps
    // match windows of applications not installed in the desktop's own folders.
    virtual std::vector<AppInstance> instances(const std::string& id,
                                               const std::string& desktopFile) = 0;
    // Starts the application of the desktop file (with startup notification); "" on success,
    // else the reason.
    virtual std::string launch(const std::string& desktopFile) = 0;
    // Ends a process: SIGTERM.
    virtual void terminate(int64_t pid) = 0;
    // Asks the application to quit through its own "quit" action, where process `pid` exports
    // one under the id (a GApplication on the session bus); whether it was asked.
    virtual bool askToQuit(const std::string& id, int64_t pid) = 0;
    // The window ids of a process (managed windows only); none for this process or one it
    // started.
    virtual std::vector<uint64_t> windowsOf(int64_t pid) = 0;
};

}  // namespace zuroru::platform
