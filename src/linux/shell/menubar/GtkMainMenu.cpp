/*
 * Turns menu data into a GTK menu bar and routes each chosen action item to the perform callback;
 * a separate static function carries out editing commands on the focused widget. The constructor
 * walks the menus recursively and puts the key equivalents in one accelerator group, owned by the
 * window. Handlers point to this object and to copies of the items it keeps, so it must stay at
 * its address and outlive the widgets.
 */
#include "linux/shell/menubar/GtkMainMenu.h"

#include <webkit2/webkit2.h>

#include "linux/adapters/GRef.h"
#include "linux/shell/menubar/MenuItemWidget.h"

namespace zuroru::shell {

GtkMainMenu::GtkMainMenu(GtkWindow* window, const std::vector<MainMenu::Menu>& menus,
                         Perform perform)
    : bar_(gtk_menu_bar_new()), perform_(std::move(perform)) {
    adapters::GRef<GtkAccelGroup> accels{gtk_accel_group_new()};
    gtk_window_add_accel_group(window, accels.get());
    accels_ = accels.get();  // the window holds it
    using Entry = std::pair<GtkMainMenu*, MenuItem*>;
    // A std::function rather than a plain lambda, because it calls itself for submenus. Capturing
    // by reference is enough, as it runs only inside the constructor.
    std::function<void(GtkWidget*, const std::vector<MenuItem>&)> fill =
        [&](GtkWidget* menu, const std::vector<MenuItem>& items) {
            gtk_menu_set_accel_group(GTK_MENU(menu), accels_);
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
                    // A key of 0 means no key equivalent. The accelerator emits the same
                    // "activate" as a click, so both reach the handler below.
                    if (auto k = keyEquivalent(item); k.key)
                        gtk_widget_add_accelerator(w, "activate", accels_, k.key, k.mods,
                                                   GTK_ACCEL_VISIBLE);
                    // The handler keeps the address of this copy. A list leaves it in place as
                    // later items are added, where a vector could move it.
                    items_.push_back(item);
                    // The Entry is freed together with the closure, once the signal connection
                    // ends. perform gets the check item so it can work with the mark, or null for
                    // a plain item.
                    g_signal_connect_data(
                        w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
                            auto* e = static_cast<Entry*>(data);
                            e->first->perform_(*e->second, GTK_IS_CHECK_MENU_ITEM(mi)
                                                               ? GTK_CHECK_MENU_ITEM(mi)
                                                               : nullptr);
                        }),
                        new Entry(this, &items_.back()),
                        [](gpointer data, GClosure*) { delete static_cast<Entry*>(data); },
                        GConnectFlags(0));
                }
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
            }
        };
    for (const auto& menu : menus) {
        GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
        GtkWidget* sub = gtk_menu_new();
        fill(sub, menu.items);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar_), top);
    }
    gtk_widget_show_all(bar_);
}

void GtkMainMenu::edit(GtkWindow* window, const std::string& action) {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus) return;
    if (WEBKIT_IS_WEB_VIEW(focus)) {
        auto* view = WEBKIT_WEB_VIEW(focus);
        // A name that matches none of the others, "delete" among them, ends as Delete, so callers
        // must pass only known names.
        const char* command = action == "cut"         ? WEBKIT_EDITING_COMMAND_CUT
                              : action == "copy"      ? WEBKIT_EDITING_COMMAND_COPY
                              : action == "paste"     ? WEBKIT_EDITING_COMMAND_PASTE
                              : action == "undo"      ? WEBKIT_EDITING_COMMAND_UNDO
                              : action == "redo"      ? WEBKIT_EDITING_COMMAND_REDO
                              : action == "selectAll" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                              : action == "pasteAsPlainText"
                                  ? WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT
                                  : "Delete";
        webkit_web_view_execute_editing_command(view, command);
        return;
    }
    // Outside the web view, pasteAsPlainText is an ordinary paste, while undo and redo match
    // nothing below and do nothing.
    const char* signal = action == "cut"                                     ? "cut-clipboard"
                         : action == "copy"                                  ? "copy-clipboard"
                         : action == "paste" || action == "pasteAsPlainText" ? "paste-clipboard"
                                                                             : nullptr;
    // Emitting a signal that the widget's type lacks makes GLib warn, so it is looked up first:
    // with a button focused, "cut" simply does nothing.
    if (signal && g_signal_lookup(signal, G_OBJECT_TYPE(focus))) {
        g_signal_emit_by_name(focus, signal);
    } else if (action == "selectAll" && GTK_IS_EDITABLE(focus)) {
        // An end of -1 means the end of the text.
        gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
    } else if (action == "delete" && GTK_IS_EDITABLE(focus)) {
        gtk_editable_delete_selection(GTK_EDITABLE(focus));
    }
}

}  // namespace zuroru::shell
