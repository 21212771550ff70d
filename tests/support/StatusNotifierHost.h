#pragma once
// A StatusNotifier watcher with a registered host on the session bus, for the tray's gui tests:
// it records the items that register and reads and drives their exported menus
// (com.canonical.dbusmenu) the way a panel does. Runs its own main loop on a thread.
#include <gio/gio.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "support/StatusNotifierItems.h"

namespace zuroru::testsupport {

class StatusNotifierHost {
  public:
    StatusNotifierHost();
    ~StatusNotifierHost();
    bool owned() const { return owned_; }

    // The items registered so far ("<bus name><object path>" as the item sent them).
    std::vector<std::string> items();

    using MenuEntry = testsupport::MenuEntry;
    // The layout of the first registered item's menu; absent when it cannot be read.
    std::optional<MenuEntry> menu();
    // Sends "clicked" to the entry `id` of the first item's menu.
    bool click(int id);
    // The first item's SecondaryActivate (a middle click).
    bool secondaryActivate();

    static const MenuEntry* find(const MenuEntry& root, const std::string& label) {
        return findEntry(root, label);
    }

  private:
    std::optional<std::string> firstItem();

    adapters::GMainContextRef context_;
    adapters::GMainLoopRef loop_;
    adapters::GRef<GDBusConnection> bus_;
    guint ownID_ = 0, objectID_ = 0;
    std::atomic<bool> owned_ = false, lost_ = false;
    std::mutex mutex_;
    std::vector<std::string> items_;
    std::thread thread_;
};

}  // namespace zuroru::testsupport
