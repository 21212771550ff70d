#pragma once
// Follows whether a StatusNotifier host is registered on the session bus, as its watcher
// (org.kde.StatusNotifierWatcher) tells: the watcher's name coming and going, its
// StatusNotifierHostRegistered and StatusNotifierHostUnregistered signals, and its
// IsStatusNotifierHostRegistered property. A panel started after the application (an autostart
// race at login) is noticed that way. Main thread only.
#include <gio/gio.h>

#include <functional>

#include "base/Anchor.h"
#include "linux/adapters/GRef.h"

namespace zuroru::shell {

class StatusNotifierWatch {
  public:
    // Reads the state once, waiting a little for the watcher; `onChange` is called with each
    // change after that.
    explicit StatusNotifierWatch(std::function<void(bool hostRegistered)> onChange);
    ~StatusNotifierWatch();
    StatusNotifierWatch(const StatusNotifierWatch&) = delete;
    StatusNotifierWatch& operator=(const StatusNotifierWatch&) = delete;

    bool hostRegistered() const { return registered_; }

  private:
    void set(bool registered);
    void ask();  // reads the property again, without waiting

    std::function<void(bool)> onChange_;
    bool registered_ = false;
    adapters::GRef<GDBusConnection> bus_;
    guint nameWatch_ = 0, signals_ = 0;
    adapters::GRef<GCancellable> cancel_;
    base::Anchor<StatusNotifierWatch> anchor_{this};
};

}  // namespace zuroru::shell
