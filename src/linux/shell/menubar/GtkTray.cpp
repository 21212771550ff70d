/*
 * Shows the controller's menu in the system tray, either exported through an app indicator or
 * popped up from a status icon; the constructor picks one for the object's lifetime. Rebuilding
 * fetches the items and either refreshes the existing widgets in place or destroys and refills
 * them. Action widgets carry a pointer into items_, which a click passes to the controller, so an
 * item must outlive its widget. The exported menu is also rebuilt from an idle callback after
 * state changes, and D-Bus calls seen on another thread are handed to the main one.
 */
#include "linux/shell/menubar/GtkTray.h"

#include <libayatana-appindicator/app-indicator.h>

#include "base/Log.h"
#include "linux/adapters/DbusProperty.h"
#include "linux/shell/menubar/MenuItemWidget.h"

namespace zuroru::shell {

namespace {
// Where each widget keeps the data behind it: its item (actions) and its shape.
constexpr const char* itemKey = "zuroru-menu-item";
// The shape is stored as an integer in the pointer itself, so there is nothing to free.
constexpr const char* shapeKey = "zuroru-menu-shape";
}  // namespace

// A failed query counts as no host, which leads the constructor to the status icon.
bool GtkTray::statusNotifierHostRegistered() {
    return adapters::booleanProperty(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                                     "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                     "IsStatusNotifierHostRegistered", 2000)
        .value_or(false);
}

void GtkTray::onIconActivate(GtkStatusIcon*, gpointer self) {
    static_cast<GtkTray*>(self)->popup();
}

void GtkTray::onIconPopup(GtkStatusIcon*, guint, guint, gpointer self) {
    static_cast<GtkTray*>(self)->popup();
}

// TRUE stops the event here; FALSE lets the icon go on to its usual activation or popup signals.
// Control with Alt therefore still opens the menu.
gboolean GtkTray::onIconPress(GtkStatusIcon*, GdkEventButton* e, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    bool alt = e->state & GDK_MOD1_MASK;
    bool ctrl = e->state & GDK_CONTROL_MASK;
    // A middle click, or Alt-click without Control, toggles the window instead of the menu.
    if (e->button == 2 || (e->button == 1 && alt && !ctrl)) {
        if (tray->options_.toggleWindow) tray->options_.toggleWindow();
        return TRUE;
    }
    return FALSE;
}

GtkTray::GtkTray(StatusItemController& controller, VeskState& state, Options options)
    : controller_(controller), options_(std::move(options)) {
    menu_ = GTK_MENU(gtk_menu_new());
    // A new menu has a floating reference; sinking it makes this object an owner, and the
    // destructor gives the reference back.
    g_object_ref_sink(menu_);
    // Both callbacks can come when the menu has no such entry, as the pointers are null until fill
    // finds one. They capture this, so the destructor clears them.
    controller_.onJobsTitle = [this](const std::string& title) {
        if (jobsItem_) gtk_menu_item_set_label(GTK_MENU_ITEM(jobsItem_), title.c_str());
    };
    controller_.onDesktopApps = [this](const std::vector<MenuItem>& items) {
        if (!appsMenu_) return;
        gtk_container_foreach(
            GTK_CONTAINER(appsMenu_), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); },
            nullptr);
        fill(GTK_MENU_SHELL(appsMenu_), items);
    };

    if (statusNotifierHostRegistered()) {
        indicator_ = app_indicator_new(options_.id.c_str(), options_.iconName.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        app_indicator_set_title(indicator_, options_.displayName.c_str());
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        // Filled before it is handed over, so the indicator starts with a complete menu.
        rebuild();
        app_indicator_set_menu(indicator_, menu_);
        watchSecondaryActivation();
        // The host opens the exported menu by itself: keep it current as the state changes.
        stateObserver_ = state.observe([this] {
            // Changes that come before the idle callback runs share one rebuild: three in a row
            // schedule it once.
            if (pendingRebuild_) return;
            pendingRebuild_ = g_idle_add(
                [](gpointer self) -> gboolean {
                    auto* tray = static_cast<GtkTray*>(self);
                    // Cleared before the rebuild, so a change during it can schedule another, and
                    // the destructor doesn't remove a source that has already ended.
                    tray->pendingRebuild_ = 0;
                    tray->rebuild();
                    return G_SOURCE_REMOVE;
                },
                this);
        });
        base::log("ZuroRU: tray item exported to the StatusNotifier host");
    } else {
        // GtkStatusIcon is deprecated in GTK 3 but is what a desktop without a StatusNotifier
        // host (an XEmbed system tray) shows.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        icon_ = gtk_status_icon_new_from_icon_name(options_.iconName.c_str());
        gtk_status_icon_set_tooltip_text(icon_, options_.displayName.c_str());
        gtk_status_icon_set_title(icon_, options_.displayName.c_str());
        gtk_status_icon_set_visible(icon_, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(icon_, "activate", G_CALLBACK(onIconActivate), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(onIconPopup), this);
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(onIconPress), this);
        rebuild();
        base::log("ZuroRU: no StatusNotifier host; tray item shown as a status icon");
    }
}

void GtkTray::watchSecondaryActivation() {
    // The indicator activates its secondary target only when that item is shown in the menu,
    // and the menu has no place for a show/hide item: the call itself is watched instead.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Without a session bus only the secondary click goes unwatched; the tray itself still works.
    if (!bus_) return;
    // The filter can run while the tray is being destroyed on the main thread, so it holds a weak
    // pointer instead of this. The filter owns this copy and frees it through its destroy
    // function.
    auto* weak = new std::weak_ptr<GtkTray*>(alive_);
    filter_ = g_dbus_connection_add_filter(
        bus_,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) -> GDBusMessage* {
            // The filter only listens: each path returns the message unchanged, so the indicator
            // still receives its calls.
            if (!incoming ||
                g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
                return message;
            const char* interface = g_dbus_message_get_interface(message);
            const char* member = g_dbus_message_get_member(message);
            if (g_strcmp0(interface, "org.kde.StatusNotifierItem") != 0 ||
                (g_strcmp0(member, "SecondaryActivate") != 0 &&
                 g_strcmp0(member, "XAyatanaSecondaryActivate") != 0))
                return message;
            // Filters run on the bus's own thread.
            auto* target =
                new std::weak_ptr<GtkTray*>(*static_cast<std::weak_ptr<GtkTray*>*>(data));
            // A null context means the default one, which the main thread runs. Each call takes
            // its own copy of the weak pointer, since the filter's copy may be freed before the
            // callback runs; the destroy function deletes it.
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer p) -> gboolean {
                    // The destructor resets alive_ on this same thread, so a lock that succeeds
                    // here stays valid through the call.
                    if (auto alive = static_cast<std::weak_ptr<GtkTray*>*>(p)->lock();
                        alive && (*alive)->options_.toggleWindow)
                        (*alive)->options_.toggleWindow();
                    return G_SOURCE_REMOVE;
                },
                target, [](gpointer p) { delete static_cast<std::weak_ptr<GtkTray*>*>(p); });
            return message;
        },
        weak, [](gpointer p) { delete static_cast<std::weak_ptr<GtkTray*>*>(p); });
}

GtkTray::~GtkTray() {
    // Reset first, so that a toggle already queued for the main loop finds no tray and does
    // nothing.
    alive_.reset();
    if (bus_) {
        if (filter_) g_dbus_connection_remove_filter(bus_, filter_);
        g_object_unref(bus_);
    }
    // The idle callback holds a bare pointer to this object and must not run after it is gone.
    if (pendingRebuild_) g_source_remove(pendingRebuild_);
    controller_.onJobsTitle = nullptr;
    controller_.onDesktopApps = nullptr;
    if (indicator_) g_object_unref(indicator_);
    if (icon_) g_object_unref(icon_);
    // Destroying the menu takes its entries with it while items_ still exists, as members go only
    // after this body.
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
}

// Builds the widget for one item, and for a submenu everything beneath it, by calling fill in
// turn. Only action items get data and a handler; headers and infos are insensitive labels. The
// shape is recorded on every widget, for sameShape to compare later.
GtkWidget* GtkTray::widgetFor(const MenuItem& item) {
    GtkWidget* w = nullptr;
    switch (item.kind) {
        case MenuItem::Kind::separator:
            w = gtk_separator_menu_item_new();
            break;
        case MenuItem::Kind::header:
        case MenuItem::Kind::info:
            w = gtk_menu_item_new_with_label(item.title.c_str());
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
            // This only draws the key beside the label; no accelerator is registered here, so
            // pressing the key does nothing through this menu.
            if (!item.key.empty()) {
                auto k = keyEquivalent(item);
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
                if (GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), k.key, k.mods);
            }
            // The widget stores the address of the copy, which the list keeps stable as more items
            // are added.
            items_.push_back(item);
            g_object_set_data(G_OBJECT(w), itemKey, &items_.back());
            g_signal_connect(w, "activate", G_CALLBACK(onActivate), this);
            break;
        }
    }
    if (!item.toolTip.empty()) gtk_widget_set_tooltip_text(w, item.toolTip.c_str());
    g_object_set_data(G_OBJECT(w), shapeKey, GINT_TO_POINTER(shape(item)));
    return w;
}

// The item is looked up at the time of the click, so it is the one update stored last.
void GtkTray::onActivate(GtkMenuItem* w, gpointer self) {
    if (auto* item = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), itemKey)))
        static_cast<GtkTray*>(self)->controller_.activate(*item);
}

// Packs kind and checkability into one number: a kind of value 2 gives 5, or 6 when checkable. The
// added 1 keeps it above 0, which is what a widget without a stored shape reads as.
int GtkTray::shape(const MenuItem& item) {
    return 1 + static_cast<int>(item.kind) * 2 + (item.checkable ? 1 : 0);
}

std::vector<GtkWidget*> GtkTray::entries(GtkMenuShell* shell) const {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    // GTK returns a new list, freed here; the widgets in it still belong to the menu.
    g_list_free(children);
    return out;
}

// Tells whether the existing widgets can show the items by changing only texts, tool tips and
// marks. Count, order, kinds, checkability and keys must agree at each level: five widgets for six
// items already means a full rebuild.
bool GtkTray::sameShape(GtkMenuShell* shell, const std::vector<MenuItem>& items) const {
    auto widgets = entries(shell);
    if (widgets.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widgets[i]), shapeKey)) != shape(items[i]))
            return false;
        auto* data = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(widgets[i]), itemKey));
        if (data && data->key != items[i].key) return false;  // the accelerator is drawn once
        if (items[i].kind != MenuItem::Kind::submenu) continue;
        auto* sub = GTK_MENU_SHELL(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])));
        // The desktop-apps submenu is filled by its own listing.
        if (GTK_WIDGET(sub) != appsMenu_ && !sameShape(sub, items[i].submenu)) return false;
    }
    return true;
}

// Call only after sameShape has returned true for the same menu and items: widgets are matched by
// index, with no bounds check, and cast according to the item's kind.
void GtkTray::update(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    auto widgets = entries(shell);
    for (size_t i = 0; i < items.size(); ++i) {
        GtkWidget* w = widgets[i];
        const MenuItem& item = items[i];
        if (item.kind == MenuItem::Kind::separator) continue;
        if (gtk_menu_item_get_label(GTK_MENU_ITEM(w)) != item.title)
            gtk_menu_item_set_label(GTK_MENU_ITEM(w), item.title.c_str());
        gtk_widget_set_tooltip_text(w, item.toolTip.empty() ? nullptr : item.toolTip.c_str());
        // Overwritten in place, so the address the widget holds stays valid and the next click
        // passes on the new item.
        if (auto* data = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), itemKey)))
            *data = item;
        if (item.checkable &&
            gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) != item.checked) {
            // Setting the mark activates the item: not a choice of the user's.
            g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(onActivate), this);
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
            g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(onActivate), this);
        }
        if (item.kind == MenuItem::Kind::submenu) {
            auto* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
            if (sub != appsMenu_) update(GTK_MENU_SHELL(sub), item.submenu);
        }
    }
}

// Appends the items and notes the two entries that are updated on their own. The jobs entry is
// known by its action, the desktop-apps submenu by its last item being the input-mode toggle, so
// reordering that submenu would lose it.
void GtkTray::fill(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        GtkWidget* w = widgetFor(item);
        if (item.action == "jobs") jobsItem_ = w;
        if (item.kind == MenuItem::Kind::submenu && !item.submenu.empty() &&
            item.submenu.back().action == StatusMenu::toggleInputMode)
            appsMenu_ = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
        gtk_menu_shell_append(shell, w);
        // Shown one by one, as nothing calls show_all on the menu.
        gtk_widget_show(w);
    }
}

void GtkTray::rebuild() {
    auto items = controller_.menuNeedsUpdate();
    // A host refers to the exported items by their ids, which live as long as their widgets:
    // when only texts and marks changed, the widgets stay, so a click on a menu the host
    // opened before the change still reaches its item.
    if (indicator_ && sameShape(GTK_MENU_SHELL(menu_), items)) {
        update(GTK_MENU_SHELL(menu_), items);
        return;
    }
    // Both point into the menu about to be emptied. They are cleared first, so no callback can
    // reach a destroyed widget, and fill sets them again if their entries are still there.
    jobsItem_ = appsMenu_ = nullptr;
    gtk_container_foreach(
        GTK_CONTAINER(menu_), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
    items_.clear();  // no widget refers to them any more
    fill(GTK_MENU_SHELL(menu_), items);
}

// Reached only with a status icon, so rebuild skips the in-place path and makes fresh widgets
// before the menu appears.
void GtkTray::popup() {
    rebuild();
    gtk_menu_popup_at_pointer(menu_, nullptr);
}

void GtkTray::open() {
    if (icon_)
        popup();
    else
        rebuild();
}

}  // namespace zuroru::shell
