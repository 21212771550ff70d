/*
 * Keeps a GtkMenu in step with a list of MenuItems while replacing as few widgets as possible.
 * show compares the list with the widgets through sameShape: if they match, update changes texts
 * and marks in place, otherwise clear and fill build the entries anew. Each widget carries a
 * number for its shape, and an action also a copy of its item, which is what a choice hands to
 * activate_. fill notes two widgets on the way, so that setJobsTitle and setDesktopApps can change
 * them without a full list.
 */
#include "linux/shell/menus/GtkTrayMenu.h"

#include "linux/adapters/GOwned.h"
#include "linux/shell/menus/MenuItemWidget.h"
#include "menus/StatusMenu.h"

namespace zuroru::shell {

namespace {
// Where each widget keeps the data behind it: its item (actions) and its shape.
constexpr const char* itemKey = "zuroru-menu-item";
constexpr const char* shapeKey = "zuroru-menu-shape";

// Null for separators, headers, infos and submenus: only actions are given an item in widgetFor.
MenuItem* itemOf(GtkWidget* w) {
    return static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), itemKey));
}

// GTK reports a missing tool tip as null, so an empty text is compared as null too, and the tool
// tip is set only when it differs.
void setToolTip(GtkWidget* w, const std::string& text) {
    adapters::GChars now{gtk_widget_get_tooltip_text(w)};
    if (g_strcmp0(now.get(), text.empty() ? nullptr : text.c_str()) != 0)
        gtk_widget_set_tooltip_text(w, text.empty() ? nullptr : text.c_str());
}
}  // namespace

GtkTrayMenu::GtkTrayMenu(Activate activate)
    : activate_(std::move(activate)),
      menu_(adapters::GRef<GtkMenu>::sink(GTK_MENU(gtk_menu_new()))) {}

GtkTrayMenu::~GtkTrayMenu() {
    // Destroying the menu takes its entries along, whose handlers point to this object. Dropping
    // the reference alone would leave them alive if the menu were still held elsewhere.
    gtk_widget_destroy(GTK_WIDGET(menu_.get()));
    menu_.reset();
}

GtkWidget* GtkTrayMenu::widgetFor(const MenuItem& item) {
    GtkWidget* w = nullptr;
    switch (item.kind) {
        case MenuItem::Kind::separator:
            w = gtk_separator_menu_item_new();
            break;
        case MenuItem::Kind::header:
        case MenuItem::Kind::info:
            w = gtk_menu_item_new_with_label(item.title.c_str());
            // Headers and infos are there to be read; insensitive, they cannot be chosen.
            gtk_widget_set_sensitive(w, FALSE);
            break;
        case MenuItem::Kind::submenu: {
            w = gtk_menu_item_new_with_label(item.title.c_str());
            GtkWidget* sub = gtk_menu_new();
            fill(GTK_MENU_SHELL(sub), item.submenu);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
            break;
        }
        case MenuItem::Kind::action: {
            w = actionItemWidget(item);
            if (!item.key.empty()) {
                auto k = keyEquivalent(item);
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
                if (GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), k.key, k.mods);
            }
            // The widget owns this copy and deletes it when it goes, so the caller's list need not
            // outlive the call.
            g_object_set_data_full(G_OBJECT(w), itemKey, new MenuItem(item),
                                   [](gpointer p) { delete static_cast<MenuItem*>(p); });
            g_signal_connect(w, "activate", G_CALLBACK(onActivate), this);
            break;
        }
    }
    if (!item.toolTip.empty()) gtk_widget_set_tooltip_text(w, item.toolTip.c_str());
    g_object_set_data(G_OBJECT(w), shapeKey, GINT_TO_POINTER(shape(item)));
    return w;
}

void GtkTrayMenu::onActivate(GtkMenuItem* w, gpointer self) {
    auto* menu = static_cast<GtkTrayMenu*>(self);
    // A copy: the choice may rebuild the menu, and the item with it.
    if (MenuItem* item = itemOf(GTK_WIDGET(w)); item && menu->activate_)
        menu->activate_(MenuItem(*item));
}

// Packs the kind and the checkable flag into one number: a kind of value 3 gives 7, or 8 if
// checkable. The added 1 keeps the result above 0, which is what a widget without the data would
// read as.
int GtkTrayMenu::shape(const MenuItem& item) {
    return 1 + static_cast<int>(item.kind) * 2 + (item.checkable ? 1 : 0);
}

std::vector<GtkWidget*> GtkTrayMenu::entries(GtkMenuShell* shell) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    return out;
}

// True if update can turn the present widgets into these items: same count, kinds, checkable flags
// and keys, in submenus too. Titles, tool tips and marks may differ. Five widgets against six
// items fail at once, whatever they are.
bool GtkTrayMenu::sameShape(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    auto widgets = entries(shell);
    if (widgets.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widgets[i]), shapeKey)) != shape(items[i]))
            return false;
        auto* data = itemOf(widgets[i]);
        if (data && data->key != items[i].key) return false;  // the accelerator is drawn once
        if (items[i].kind != MenuItem::Kind::submenu) continue;
        auto* sub = GTK_MENU_SHELL(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])));
        if (!sameShape(sub, items[i].submenu)) return false;
    }
    return true;
}

// Call this only after sameShape has returned true: it indexes the widgets by the items' positions
// and casts them by the items' kinds without checking.
void GtkTrayMenu::update(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    auto widgets = entries(shell);
    for (size_t i = 0; i < items.size(); ++i) {
        GtkWidget* w = widgets[i];
        const MenuItem& item = items[i];
        if (item.kind == MenuItem::Kind::separator) continue;
        if (gtk_menu_item_get_label(GTK_MENU_ITEM(w)) != item.title)
            gtk_menu_item_set_label(GTK_MENU_ITEM(w), item.title.c_str());
        setToolTip(w, item.toolTip);
        // onActivate hands out this stored item, so it must be replaced along with the visible
        // texts.
        if (auto* data = itemOf(w)) *data = item;
        if (item.checkable &&
            gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) != item.checked) {
            // Setting the mark activates the item: not a choice of the user's.
            g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(onActivate), this);
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
            g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(onActivate), this);
        }
        if (item.kind == MenuItem::Kind::submenu)
            update(GTK_MENU_SHELL(gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))), item.submenu);
    }
}

void GtkTrayMenu::clear(GtkMenuShell* shell) {
    gtk_container_foreach(
        GTK_CONTAINER(shell), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
}

void GtkTrayMenu::fill(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        GtkWidget* w = widgetFor(item);
        // Submenus are filled through widgetFor, which calls back here, so an entry is found at
        // any depth.
        if (item.action == "jobs") jobsItem_ = w;
        // The desktop apps' submenu is known by its last entry's action; the test for an empty
        // submenu must come before back().
        if (item.kind == MenuItem::Kind::submenu && !item.submenu.empty() &&
            item.submenu.back().action == StatusMenu::toggleInputMode)
            appsMenu_ = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
        gtk_menu_shell_append(shell, w);
        // Each entry is shown singly, as new GTK 3 widgets start hidden.
        gtk_widget_show(w);
    }
}

void GtkTrayMenu::show(const std::vector<MenuItem>& items) {
    if (sameShape(GTK_MENU_SHELL(menu_.get()), items))
        return update(GTK_MENU_SHELL(menu_.get()), items);
    // Both pointers lead to widgets that clear is about to destroy; fill sets them again if the
    // new items include such entries.
    jobsItem_ = appsMenu_ = nullptr;
    clear(GTK_MENU_SHELL(menu_.get()));
    fill(GTK_MENU_SHELL(menu_.get()), items);
}

void GtkTrayMenu::setJobsTitle(const std::string& title) {
    if (jobsItem_ && gtk_menu_item_get_label(GTK_MENU_ITEM(jobsItem_)) != title)
        gtk_menu_item_set_label(GTK_MENU_ITEM(jobsItem_), title.c_str());
}

void GtkTrayMenu::setDesktopApps(const std::vector<MenuItem>& items) {
    if (!appsMenu_) return;
    auto* shell = GTK_MENU_SHELL(appsMenu_);
    if (sameShape(shell, items)) return update(shell, items);
    // Only the entries are replaced. The submenu itself stays, so appsMenu_ remains valid for the
    // next call.
    clear(shell);
    fill(shell, items);
}

}  // namespace zuroru::shell
