#pragma once
// What the tray and the main menu build alike for an action item: its widget (a check item
// showing its state when it can be checked, else a plain one) and its key equivalent.
#include <gtk/gtk.h>

#include "menus/MenuItem.h"

namespace zuroru::shell {

inline GtkWidget* actionItemWidget(const MenuItem& item) {
    if (!item.checkable) return gtk_menu_item_new_with_label(item.title.c_str());
    GtkWidget* w = gtk_check_menu_item_new_with_label(item.title.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
    return w;
}

// The item's key equivalent; a key of 0 when it has none.
struct ItemKey {
    guint key = 0;
    GdkModifierType mods{};
};
inline ItemKey keyEquivalent(const MenuItem& item) {
    ItemKey k;
    if (!item.key.empty()) gtk_accelerator_parse(item.key.c_str(), &k.key, &k.mods);
    return k;
}

}  // namespace zuroru::shell
