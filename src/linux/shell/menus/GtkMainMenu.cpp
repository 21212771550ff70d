/*
 * Builds the whole menu bar once, in the constructor, by turning menu descriptions into GTK
 * widgets; fill calls itself for submenus. Choosing an item runs no code here: its widget carries
 * only an action name, which GTK looks up on the application.
 */
#include "linux/shell/menus/GtkMainMenu.h"

#include <string>

#include "linux/shell/menus/MenuItemWidget.h"

namespace zuroru::shell {

GtkMainMenu::GtkMainMenu(GtkApplication* app, const std::vector<MainMenu::Menu>& menus)
    : app_(app), bar_(gtk_menu_bar_new()) {
    for (const auto& menu : menus) {
        GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
        GtkWidget* sub = gtk_menu_new();
        fill(sub, menu.items);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar_), top);
    }
    gtk_widget_show_all(bar_);
}

void GtkMainMenu::fill(GtkWidget* menu, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        GtkWidget* w;
        if (item.kind == MenuItem::Kind::separator) {
            w = gtk_separator_menu_item_new();
        } else if (item.kind == MenuItem::Kind::submenu) {
            w = gtk_menu_item_new_with_label(item.title.c_str());
            GtkWidget* sub = gtk_menu_new();
            fill(sub, item.submenu);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
        } else {
            w = actionItemWidget(item);
            // GTK exposes a GtkApplication's actions under the "app" group, so an item whose
            // action is "jobs" is bound as "app.jobs".
            const std::string action = "app." + item.action;
            gtk_actionable_set_action_name(GTK_ACTIONABLE(w), action.c_str());
            // A zero k.key means the item has no key equivalent; the action's accelerators are
            // then left alone.
            if (auto k = keyEquivalent(item); k.key) {
                // GTK reads this array up to the null entry, so the terminator must stay last.
                const char* accels[] = {item.key.c_str(), nullptr};
                gtk_application_set_accels_for_action(app_, action.c_str(), accels);
                // The label shows the key; the application's accelerator acts on it.
                if (auto* label = gtk_bin_get_child(GTK_BIN(w)); GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), k.key, k.mods);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
}

}  // namespace zuroru::shell
