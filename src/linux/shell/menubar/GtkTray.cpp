#include "linux/shell/menubar/GtkTray.h"

#include <libayatana-appindicator/app-indicator.h>

#include "base/Log.h"

namespace zuroru::shell {

bool GtkTray::statusNotifierHostRegistered() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    bool registered = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                      g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}

void GtkTray::onIconActivate(GtkStatusIcon*, gpointer self) {
    static_cast<GtkTray*>(self)->popup();
}

void GtkTray::onIconPopup(GtkStatusIcon*, guint, guint, gpointer self) {
    static_cast<GtkTray*>(self)->popup();
}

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
    g_object_ref_sink(menu_);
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
        rebuild();
        app_indicator_set_menu(indicator_, menu_);
        // The host opens the exported menu by itself: keep it current as the state changes.
        stateObserver_ = state.observe([this] {
            if (pendingRebuild_) return;
            pendingRebuild_ = g_idle_add(
                [](gpointer self) -> gboolean {
                    auto* tray = static_cast<GtkTray*>(self);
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

GtkTray::~GtkTray() {
    if (pendingRebuild_) g_source_remove(pendingRebuild_);
    controller_.onJobsTitle = nullptr;
    controller_.onDesktopApps = nullptr;
    if (indicator_) g_object_unref(indicator_);
    if (icon_) g_object_unref(icon_);
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
}

GtkWidget* GtkTray::widgetFor(const MenuItem& item) {
    GtkWidget* w = nullptr;
    switch (item.kind) {
        case MenuItem::Kind::separator:
            return gtk_separator_menu_item_new();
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
            w = item.checkable ? gtk_check_menu_item_new_with_label(item.title.c_str())
                               : gtk_menu_item_new_with_label(item.title.c_str());
            if (item.checkable)
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
            if (!item.key.empty()) {
                guint key = 0;
                GdkModifierType mods{};
                gtk_accelerator_parse(item.key.c_str(), &key, &mods);
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
                if (GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
            }
            items_.push_back(item);
            using Entry = std::pair<GtkTray*, MenuItem*>;
            g_signal_connect_data(
                w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    auto* entry = static_cast<Entry*>(data);
                    entry->first->controller_.activate(*entry->second);
                }),
                new Entry(this, &items_.back()),
                [](gpointer data, GClosure*) { delete static_cast<Entry*>(data); },
                GConnectFlags(0));
            break;
        }
    }
    if (!item.toolTip.empty()) gtk_widget_set_tooltip_text(w, item.toolTip.c_str());
    return w;
}

void GtkTray::fill(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        GtkWidget* w = widgetFor(item);
        if (item.action == "jobs") jobsItem_ = w;
        if (item.kind == MenuItem::Kind::submenu && !item.submenu.empty() &&
            item.submenu.back().action == StatusMenu::toggleInputMode)
            appsMenu_ = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
        gtk_menu_shell_append(shell, w);
        gtk_widget_show(w);
    }
}

void GtkTray::rebuild() {
    jobsItem_ = appsMenu_ = toggleItem_ = nullptr;
    gtk_container_foreach(
        GTK_CONTAINER(menu_), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
    items_.clear();  // no widget refers to them any more
    fill(GTK_MENU_SHELL(menu_), controller_.menuNeedsUpdate());
    if (indicator_) {
        // The secondary activation (middle click) toggles the window through a hidden item.
        toggleItem_ = gtk_menu_item_new_with_label("Show/Hide Window");
        g_signal_connect(toggleItem_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                             auto* tray = static_cast<GtkTray*>(self);
                             if (tray->options_.toggleWindow) tray->options_.toggleWindow();
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), toggleItem_);
        gtk_widget_set_no_show_all(toggleItem_, TRUE);
        app_indicator_set_secondary_activate_target(indicator_, toggleItem_);
    }
}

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
