#pragma once
// User notifications through the freedesktop notification service, called asynchronously over
// D-Bus (a hung or slow service never stalls the main loop). A click on a notification (its
// default action) calls the click handler on the main thread with the notification's userInfo.
// The body is plain text: escaped when the service reads markup. Without a notification
// service, showing fails: that is logged once and the caller carries on.
#include <memory>
#include <string>

#include "base/MainQueue.h"
#include "platform/Notifier.h"

namespace zuroru::adapters {

class DbusNotifier : public platform::Notifier {
  public:
    // `appName` is the sender's name the service shows; `desktopFileId` (e.g.
    // "ai.vesk.zuroru.desktop") lets the service find the application's icon and entry.
    // Work hops to `mainQueue`.
    // Create and destroy on the main thread.
    DbusNotifier(std::string appName, std::string desktopFileId, base::MainQueue& mainQueue);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    // The service asks no permission; this connects early and learns what the service reads.
    void requestPermission() override;
    void deliver(const platform::UserNotification& notification) override;
    void setClickHandler(ClickHandler handler) override;

    // Notifications shown and not yet closed, whose click is still awaited. Main thread only.
    size_t liveNotifications() const;

    // Kept at most; the oldest is forgotten beyond this (its click is then lost).
    static constexpr size_t maxLive = 64;
    // Notifications waiting for the service's first answer, at most.
    static constexpr size_t maxWaiting = 64;
    // How long one call to the service may take before it counts as failed.
    static constexpr int callTimeoutMs = 10000;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zuroru::adapters
