#pragma once
// The launcher badge through the com.canonical.Unity.LauncherEntry D-Bus signal, which docks
// and panels on the session bus listen to. The current state can also be asked for with the
// interface's Query method, for a dock that starts later. Without a session bus nothing
// happens.
#include <cstdint>
#include <mutex>
#include <string>

#include <gio/gio.h>

#include "linux/adapters/GRef.h"
#include "platform/Notifier.h"

namespace zuroru::adapters {

class UnityLauncherBadge : public platform::DockBadge {
  public:
    static constexpr const char* defaultObjectPath = "/ai/vesk/zuroru/launcher";

    // `desktopFileId` names the application's entry, e.g. "ai.vesk.zuroru.desktop".
    // Create and destroy on the main thread (Query is answered there).
    explicit UnityLauncherBadge(std::string desktopFileId,
                                std::string objectPath = defaultObjectPath);
    ~UnityLauncherBadge() override;
    UnityLauncherBadge(const UnityLauncherBadge&) = delete;
    UnityLauncherBadge& operator=(const UnityLauncherBadge&) = delete;

    // Safe from any thread. Text that is not a decimal count hides the badge.
    void setBadge(const std::optional<std::string>& text) override;

    // "application://<desktop-file id>"
    const std::string& appUri() const { return appUri_; }
    // {"count": int64, "count-visible": bool} of the current state (floating reference).
    GVariant* properties() const;

  private:
    std::string appUri_;
    std::string objectPath_;
    GRef<GDBusConnection> bus_;
    guint registration_ = 0;
    mutable std::mutex mutex_;
    int64_t count_ = 0;
    bool visible_ = false;
};

}  // namespace zuroru::adapters
