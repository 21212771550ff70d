#pragma once
// The StatusNotifier items on the session bus as a panel sees them, whichever program is the
// watcher: the items it lists, and their exported menus (com.canonical.dbusmenu) read and
// driven the way a panel does.
#include <optional>
#include <string>
#include <vector>

namespace zuroru::testsupport {

struct MenuEntry {
    int id = 0;
    std::string label;
    bool enabled = true, visible = true;
    int toggleState = -1;  // -1 when not a check item
    std::vector<MenuEntry> children;
};

// The first entry labelled `label` in the tree under `root`, or null.
const MenuEntry* findEntry(const MenuEntry& root, const std::string& label);

// The items the watcher (org.kde.StatusNotifierWatcher) lists, "<bus name><object path>".
std::vector<std::string> watchedItems();

// The layout of `item`'s menu; absent when it cannot be read. With `aboutToShow`, the menu is
// told first, as a panel does before it shows it.
std::optional<MenuEntry> itemMenu(const std::string& item, bool aboutToShow = true);
// Sends "clicked" to the entry `id` of `item`'s menu.
bool clickItemMenu(const std::string& item, int id);
// The item's SecondaryActivate (a middle click).
bool secondaryActivateItem(const std::string& item);

}  // namespace zuroru::testsupport
