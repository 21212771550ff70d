#pragma once
// Keeps the tray menu that a StatusNotifier host shows current. The host holds a copy of the
// menu (exported over D-Bus) and opens it without the application's help, so the menu is
// rebuilt whenever what it shows changes: the state, the sign-in, launch at login, the hot-key
// choice, the apps the person allowed, or a choice made in the menu itself. Those rebuilds start no
// refresh (a refresh changes the state, which would rebuild the menu again without end); the jobs
// count and the desktop-apps list are refreshed when the host is about to show the menu. Main
// thread only.
#include <functional>
#include <utility>
#include <vector>

#include "base/Anchor.h"
#include "base/NotificationCenter.h"
#include "menus/StatusItemController.h"

namespace zuroru {

class ExportedStatusMenu {
  public:
    struct Services {
        StatusItemController& controller;
        VeskState& state;
        HotKeyCenter& hotKeys;  // its onChange is this object's while it lives
        LoginItem& loginItem;   // its onChange is this object's while it lives
        base::NotificationCenter& notifications;
        base::MainQueue& mainQueue;
    };
    using Show = std::function<void(const std::vector<MenuItem>& items)>;

    // Shows the menu once at once.
    ExportedStatusMenu(Services services, Show show);
    ~ExportedStatusMenu();
    ExportedStatusMenu(const ExportedStatusMenu&) = delete;
    ExportedStatusMenu& operator=(const ExportedStatusMenu&) = delete;

    // The host is about to show the menu or one of its submenus.
    void aboutToShow();
    // The user chose an item of the menu.
    void activate(const MenuItem& item);
    // Something the menu shows may have changed: it is rebuilt soon, once for many calls.
    void changed();

  private:
    Services s_;
    Show show_;
    bool pending_ = false;
    base::NotificationCenter::Token stateObserver_, authObserver_, sessionObserver_,
        grantsObserver_;
    base::Anchor<ExportedStatusMenu> anchor_{this};
};

}  // namespace zuroru
