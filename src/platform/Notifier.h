#pragma once
// User notifications (banners) and the launcher badge.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zuroru::platform {

struct UserNotification {
    std::string identifier;  // a fresh UUID text
    std::string title;
    std::string body;
    bool sound = true;
    std::map<std::string, std::string> userInfo;  // e.g. {"session": id}
    std::optional<std::string> threadID;          // groups notifications of one session
};

class Notifier {
  public:
    using ClickHandler = std::function<void(const std::map<std::string, std::string>& userInfo)>;
    virtual ~Notifier() = default;
    // Asks for permission to show notifications; the answer is never examined.
    virtual void requestPermission() = 0;
    // Shows the notification at once. Fails silently (the caller carries on) when it cannot.
    // Safe from any thread.
    virtual void deliver(const UserNotification& notification) = 0;
    // Called on the main thread when the user clicks a delivered notification.
    virtual void setClickHandler(ClickHandler handler) = 0;
};

class DockBadge {
  public:
    virtual ~DockBadge() = default;
    // Shows `text` (a decimal count) on the launcher entry, or removes the badge when absent.
    virtual void setBadge(const std::optional<std::string>& text) = 0;
};

}  // namespace zuroru::platform
