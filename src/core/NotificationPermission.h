#pragma once
// The one request for permission to show notifications: asked at most once per installation
// (the preferences remember it), unless the page asks again itself. Main thread.
#include "platform/Notifier.h"
#include "platform/Preferences.h"

namespace zuroru {

class NotificationPermission {
  public:
    static constexpr const char* askedKey = "vesk.notificationsAsked";

    NotificationPermission(platform::Preferences& preferences, platform::Notifier& notifier)
        : preferences_(preferences), notifier_(notifier) {}

    bool asked() const { return preferences_.boolean(askedKey).value_or(false); }
    // Asks unless it was asked before.
    void requestOnce() {
        if (!asked()) request();
    }
    // Asks now and remembers that it did.
    void request() {
        preferences_.set(askedKey, true);
        notifier_.requestPermission();
    }

  private:
    platform::Preferences& preferences_;
    platform::Notifier& notifier_;
};

}  // namespace zuroru
