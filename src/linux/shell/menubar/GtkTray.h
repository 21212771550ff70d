#pragma once
// The tray item on GTK 3: a StatusNotifier item (libayatana-appindicator, its GtkMenu exported
// over D-Bus) when a StatusNotifier host is registered, else a GtkStatusIcon. The menu shows
// what the controller builds; it is rebuilt when it opens (and, for the exported menu, when
// the state it shows changes, since the host opens it without telling the application; then
// the widgets are updated in place when only texts and marks changed).
// A middle click (the indicator's secondary activation) toggles the main window. Main thread
// only.
#include <gtk/gtk.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "menubar/StatusItemController.h"

typedef struct _AppIndicator AppIndicator;

namespace zuroru::shell {

class GtkTray {
  public:
    struct Options {
        std::string id;           // the indicator's id (the application id)
        std::string iconName;     // a themed icon
        std::string displayName;  // tool tip and title
        std::function<void()> toggleWindow;
    };
    GtkTray(StatusItemController& controller, VeskState& state, Options options);
    ~GtkTray();

    // Opens the menu (the "menu" link). With an exported menu only the host can open it, so
    // the menu is refreshed instead.
    void open();
    void rebuild();
    bool exported() const { return indicator_ != nullptr; }
    GtkMenu* menu() const { return menu_; }

    // Whether a StatusNotifier host is registered on the session bus.
    static bool statusNotifierHostRegistered();

  private:
    void fill(GtkMenuShell* shell, const std::vector<MenuItem>& items);
    GtkWidget* widgetFor(const MenuItem& item);
    void watchSecondaryActivation();
    // The entries of a menu.
    std::vector<GtkWidget*> entries(GtkMenuShell* shell) const;
    bool sameShape(GtkMenuShell* shell, const std::vector<MenuItem>& items) const;
    void update(GtkMenuShell* shell, const std::vector<MenuItem>& items);
    static int shape(const MenuItem& item);
    static void onActivate(GtkMenuItem* w, gpointer self);
    void popup();
    static void onIconActivate(GtkStatusIcon*, gpointer self);
    static void onIconPopup(GtkStatusIcon*, guint, guint, gpointer self);
    static gboolean onIconPress(GtkStatusIcon*, GdkEventButton* e, gpointer self);

    StatusItemController& controller_;
    Options options_;
    GtkMenu* menu_ = nullptr;
    AppIndicator* indicator_ = nullptr;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* jobsItem_ = nullptr;
    GtkWidget* appsMenu_ = nullptr;
    std::list<MenuItem> items_;  // the data behind the widgets' "activate" handlers
    base::NotificationCenter::Token stateObserver_;
    guint pendingRebuild_ = 0;
    GDBusConnection* bus_ = nullptr;
    guint filter_ = 0;
    std::shared_ptr<GtkTray*> alive_ = std::make_shared<GtkTray*>(this);
};

}  // namespace zuroru::shell
