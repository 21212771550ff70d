/*
 * Keeps the tray item in the form the desktop can show and swaps it when StatusNotifierWatch
 * reports a change: useHost tears down the old form, then builds an indicator or a status icon
 * with a new menu. Choices from any of the menus pass through activate, while the controller's
 * news come in through two callbacks set in the constructor. The tray, the pending idle calls and
 * the menus refer to each other, so the order of destruction matters.
 */
#include "linux/shell/menus/GtkTray.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libayatana-appindicator/app-indicator.h>

#include "base/Log.h"
#include "linux/shell/menus/GtkTrayMenu.h"
#include "linux/shell/menus/IndicatorCalls.h"
#include "linux/shell/menus/StatusNotifierWatch.h"

namespace zuroru::shell {

void GtkTray::onIconActivate(GtkStatusIcon*, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    tray->popup(*tray->menu_);
}

void GtkTray::onIconPopup(GtkStatusIcon*, guint, guint, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    tray->popup(*tray->menu_);
}

// TRUE ends the handling of the click, so no menu opens. FALSE lets the status icon go on to its
// own signals: button 1 with both Alt and Control held counts as an ordinary click and opens the
// menu.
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

GtkTray::GtkTray(ExportedStatusMenu::Services services, Options options)
    : s_(services), controller_(services.controller), options_(std::move(options)) {
    // A refresh's news go to whichever menu may be open.
    controller_.onJobsTitle = [this](const std::string& title) {
        // Either menu may be null: copy_ until open() first needs it, both after a teardown.
        for (auto* m : {menu_.get(), copy_.get()})
            if (m) m->setJobsTitle(title);
    };
    controller_.onDesktopApps = [this](const std::vector<MenuItem>& items) {
        for (auto* m : {menu_.get(), copy_.get()})
            if (m) m->setDesktopApps(items);
    };
    watch_ = std::make_unique<StatusNotifierWatch>([this](bool) {
        // Not from inside the bus's callback: the change destroys what it may be using.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer p) -> gboolean {
                // The tray may be gone before the idle call runs, so it holds a weak reference,
                // freed by the destroy function below. It asks for the host's state anew instead
                // of using the reported one; if a host goes and returns before the first call
                // runs, each call sees "registered" and useHost changes nothing.
                auto* weak = static_cast<base::WeakRef<GtkTray>*>(p);
                if (GtkTray* self = weak->get()) self->useHost(self->watch_->hostRegistered());
                return G_SOURCE_REMOVE;
            },
            new base::WeakRef<GtkTray>(anchor_.weak()),
            [](gpointer p) { delete static_cast<base::WeakRef<GtkTray>*>(p); });
    });
    useHost(watch_->hostRegistered());
}

GtkTray::~GtkTray() {
    // The anchor goes first so that an idle call still queued finds no tray. The controller is
    // only referenced here, so its callbacks, which capture this, are cleared before the menus
    // they use are destroyed.
    anchor_.release();
    watch_.reset();
    controller_.onJobsTitle = nullptr;
    controller_.onDesktopApps = nullptr;
    teardown();
}

// Users of the menu go before the menu: the callbacks of calls_ and exportedMenu_, and the icon's
// signal handlers, all reach menu_. Members that are already null are passed over, so this also
// works before the first form is built.
void GtkTray::teardown() {
    calls_.reset();
    exportedMenu_.reset();
    indicator_.reset();
    if (icon_) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(icon_.get(), FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        icon_.reset();
    }
    copy_.reset();
    menu_.reset();
}

void GtkTray::useHost(bool registered) {
    // Nothing to do if the wanted form is already up: the indicator with a host, the icon without
    // one.
    if (registered ? indicator_.get() != nullptr : icon_.get() != nullptr) return;
    // Either way the menu is made anew: a menu once exported stays tied to its indicator.
    teardown();
    if (registered)
        showIndicator();
    else
        showStatusIcon();
}

// While the menu is exported, choices go through ExportedStatusMenu, those made in the copy from
// open() included; otherwise they go straight to the controller.
void GtkTray::activate(const MenuItem& item) {
    if (exportedMenu_)
        exportedMenu_->activate(item);
    else
        controller_.activate(item);
}

void GtkTray::showIndicator() {
    menu_ = std::make_unique<GtkTrayMenu>([this](const MenuItem& item) { activate(item); });
    indicator_.reset(app_indicator_new(options_.id.c_str(), options_.iconName.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    app_indicator_set_title(indicator_.get(), options_.displayName.c_str());
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    // The callback writes into menu_, which must therefore exist before this object does.
    exportedMenu_ = std::make_unique<ExportedStatusMenu>(
        s_, [this](const std::vector<MenuItem>& items) { menu_->show(items); });
    app_indicator_set_menu(indicator_.get(), menu_->widget());
    calls_ = std::make_unique<IndicatorCalls>(
        IndicatorCalls::Callbacks{options_.toggleWindow, [this] {
                                      if (exportedMenu_) exportedMenu_->aboutToShow();
                                  }});
    base::log("tray item exported to the StatusNotifier host");
}

void GtkTray::showStatusIcon() {
    menu_ = std::make_unique<GtkTrayMenu>([this](const MenuItem& item) { activate(item); });
    menu_->show(controller_.items());
#ifdef GDK_WINDOWING_X11
    // A GDK built with X11 support may still be running on Wayland, so the display in use is
    // checked at run time as well.
    const bool xembed = GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
    const bool xembed = false;
#endif
    if (!xembed) {
        // A system tray embeds X windows: a Wayland desktop has only StatusNotifier hosts.
        base::log("no StatusNotifier host; the tray item waits for one");
        return;
    }
    // GtkStatusIcon is deprecated in GTK 3 but is what a desktop without a StatusNotifier
    // host (an XEmbed system tray) shows.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    icon_.reset(gtk_status_icon_new_from_icon_name(options_.iconName.c_str()));
    gtk_status_icon_set_tooltip_text(icon_.get(), options_.displayName.c_str());
    gtk_status_icon_set_title(icon_.get(), options_.displayName.c_str());
    gtk_status_icon_set_visible(icon_.get(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(icon_.get(), "activate", G_CALLBACK(onIconActivate), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(onIconPopup), this);
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(onIconPress), this);
    base::log("no StatusNotifier host; tray item shown as a status icon");
}

void GtkTray::popup(GtkTrayMenu& menu) {
    menu.show(controller_.menuNeedsUpdate());
    // GTK returns a copy of the event, to be freed here, or null when no event is being handled.
    if (GdkEvent* event = gtk_get_current_event()) {
        gtk_menu_popup_at_pointer(menu.widget(), event);
        gdk_event_free(event);
        return;
    }
    // Opened by a link, not a click: at the pointer all the same.
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkScreen* screen = nullptr;
    // A rectangle of one pixel stands for the pointer. With the pointer at 300, 200 it becomes
    // {300, 200, 1, 1}, and the two north-west gravities put the menu's top left corner there.
    GdkRectangle at{0, 0, 1, 1};
    gdk_device_get_position(pointer, &screen, &at.x, &at.y);
    gtk_menu_popup_at_rect(menu.widget(), gdk_screen_get_root_window(screen), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

void GtkTray::open() {
    if (icon_.get()) return popup(*menu_);
    // A fresh copy each time: the one shown before may still be open.
    copy_ = std::make_unique<GtkTrayMenu>([this](const MenuItem& item) { activate(item); });
    popup(*copy_);
}

// Follows the same choice as open(): the icon's own menu if there is an icon, else the copy, which
// is null until one has been made.
GtkMenu* GtkTray::openedMenu() const {
    if (icon_.get()) return menu_ ? menu_->widget() : nullptr;
    return copy_ ? copy_->widget() : nullptr;
}

}  // namespace zuroru::shell
