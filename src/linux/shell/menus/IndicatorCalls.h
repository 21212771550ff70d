#pragma once
// The calls a StatusNotifier host makes on this application's exported item and menu that the
// indicator library keeps to itself: the secondary activation (a middle click on the item; the
// library reports it only for an item shown in the menu) and the menu's "about to show"
// (AboutToShow, AboutToShowGroup, or the "opened" event). They are watched on the session bus
// connection, and reported on the main context. Main thread only.
#include <gio/gio.h>

#include <functional>
#include <memory>

#include "linux/adapters/GRef.h"

namespace zuroru::shell {

class IndicatorCalls {
  public:
    struct Callbacks {
        std::function<void()> secondaryActivate;
        std::function<void()> aboutToShow;
    };
    explicit IndicatorCalls(Callbacks callbacks);
    ~IndicatorCalls();
    IndicatorCalls(const IndicatorCalls&) = delete;
    IndicatorCalls& operator=(const IndicatorCalls&) = delete;

    enum class Call { other, secondaryActivate, aboutToShow };
    // What an incoming message is to the tray.
    static Call kind(GDBusMessage* message);

  private:
    adapters::GRef<GDBusConnection> bus_;
    guint filter_ = 0;
    std::shared_ptr<Callbacks> callbacks_;
};

}  // namespace zuroru::shell
