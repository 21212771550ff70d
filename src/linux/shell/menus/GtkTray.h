#pragma once
// The tray item on GTK 3: a StatusNotifier item (libayatana-appindicator, its GtkMenu exported
// over D-Bus) while a StatusNotifier host is registered, else a GtkStatusIcon; it changes over
// when a host comes or goes. The status icon's menu is rebuilt when it opens; the exported menu
// is kept current (see ExportedStatusMenu) and refreshed when the host is about to show it.
// A middle click (the indicator's secondary activation) toggles the main window. Main thread
// only.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Anchor.h"
#include "linux/adapters/GRef.h"
#include "menus/ExportedStatusMenu.h"

typedef struct _AppIndicator AppIndicator;

namespace zuroru::shell {

class GtkTrayMenu;
class IndicatorCalls;
class StatusNotifierWatch;

class GtkTray {
  public:
    struct Options {
        std::string id;           // the indicator's id (the application id)
        std::string iconName;     // a themed icon
        std::string displayName;  // tool tip and title
        std::function<void()> toggleWindow;
    };
    GtkTray(ExportedStatusMenu::Services services, Options options);
    ~GtkTray();

    // Opens the menu at the pointer (the "menu" link). A host opens the exported menu only by
    // itself, so a copy of it is shown then.
    void open();
    bool exported() const { return bool(indicator_); }
    // The menu the last open() showed.
    GtkMenu* openedMenu() const;

  private:
    void useHost(bool registered);
    void teardown();
    void showIndicator();
    void showStatusIcon();
    void popup(GtkTrayMenu& menu);
    void activate(const MenuItem& item);
    static void onIconActivate(GtkStatusIcon*, gpointer self);
    static void onIconPopup(GtkStatusIcon*, guint, guint, gpointer self);
    static gboolean onIconPress(GtkStatusIcon*, GdkEventButton* e, gpointer self);

    ExportedStatusMenu::Services s_;
    StatusItemController& controller_;
    Options options_;
    std::unique_ptr<GtkTrayMenu> menu_;  // the exported menu, or the status icon's
    std::unique_ptr<GtkTrayMenu> copy_;  // shown by open() beside an exported menu
    adapters::GRef<AppIndicator> indicator_;
    std::unique_ptr<ExportedStatusMenu> exportedMenu_;
    std::unique_ptr<IndicatorCalls> calls_;
    adapters::GRef<GtkStatusIcon> icon_;
    std::unique_ptr<StatusNotifierWatch> watch_;
    base::Anchor<GtkTray> anchor_{this};
};

}  // namespace zuroru::shell
