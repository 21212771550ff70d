#pragma once
// User notifications through libnotify (the freedesktop notification service). A click on a
// notification (its default action) calls the click handler on the main thread with the
// notification's userInfo. Without a notification service, showing fails: that is logged once
// and the caller carries on.
#include <memory>
#include <string>

#include "base/MainQueue.h"
#include "platform/Notifier.h"

namespace zuroru::adapters {

class LibnotifyNotifier : public platform::Notifier {
  public:
    // `appName` is the sender's name the service shows; `desktopFileId` (e.g.
    // "ai.vesk.zuroru.desktop") lets the service find the application's icon and entry.
    // Work hops to `mainQueue`.
    // Create and destroy on the main thread.
    LibnotifyNotifier(std::string appName, std::string desktopFileId, base::MainQueue& mainQueue);
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    // The service asks no permission; this only makes sure libnotify is set up.
    void requestPermission() override;
    void deliver(const platform::UserNotification& notification) override;
    void setClickHandler(ClickHandler handler) override;

    // Notifications kept alive to receive their click (until the service closes them). Main
    // thread only.
    size_t liveNotifications() const;

    // Kept alive at most; the oldest is let go beyond this (its click is then lost).
    static constexpr size_t maxLive = 64;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zuroru::adapters
