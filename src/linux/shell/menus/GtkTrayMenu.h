#pragma once
// A GtkMenu showing the tray's items. Shown again, it keeps its widgets when only texts and
// marks changed: a StatusNotifier host refers to the exported items by ids that live as long as
// their widgets, so a click on a menu it opened before the change still reaches its item, and
// nothing tells the host of a new layout when nothing changed. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "linux/adapters/GRef.h"
#include "menus/MenuItem.h"

namespace zuroru::shell {

class GtkTrayMenu {
  public:
    using Activate = std::function<void(const MenuItem& item)>;
    explicit GtkTrayMenu(Activate activate);
    ~GtkTrayMenu();
    GtkTrayMenu(const GtkTrayMenu&) = delete;
    GtkTrayMenu& operator=(const GtkTrayMenu&) = delete;

    GtkMenu* widget() const { return menu_.get(); }
    void show(const std::vector<MenuItem>& items);
    // A refresh's news for the jobs line and the desktop-apps submenu.
    void setJobsTitle(const std::string& title);
    void setDesktopApps(const std::vector<MenuItem>& items);

  private:
    void fill(GtkMenuShell* shell, const std::vector<MenuItem>& items);
    GtkWidget* widgetFor(const MenuItem& item);
    static std::vector<GtkWidget*> entries(GtkMenuShell* shell);
    static bool sameShape(GtkMenuShell* shell, const std::vector<MenuItem>& items);
    void update(GtkMenuShell* shell, const std::vector<MenuItem>& items);
    static void clear(GtkMenuShell* shell);
    static int shape(const MenuItem& item);
    static void onActivate(GtkMenuItem* w, gpointer self);

    Activate activate_;
    adapters::GRef<GtkMenu> menu_;  // sunk: ours, not its attach widget's
    GtkWidget* jobsItem_ = nullptr;
    GtkWidget* appsMenu_ = nullptr;
};

}  // namespace zuroru::shell
