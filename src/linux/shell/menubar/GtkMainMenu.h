#pragma once
// The main window's menu bar on GTK 3, built from MainMenu's data, with its key equivalents as
// accelerators of the window. Items call `perform` with their data; the editing items act on
// the focused widget (the page's editor through WebKit's editing commands). Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <list>

#include "menubar/MainMenu.h"

namespace zuroru::shell {

class GtkMainMenu {
  public:
    using Perform = std::function<void(const MenuItem& item, GtkCheckMenuItem* check)>;
    GtkMainMenu(GtkWindow* window, const std::vector<MainMenu::Menu>& menus, Perform perform);
    GtkWidget* widget() const { return bar_; }

    // The standard editing commands on the window's focused widget.
    static void edit(GtkWindow* window, const std::string& action);

  private:
    GtkWidget* bar_;
    GtkAccelGroup* accels_;
    Perform perform_;
    std::list<MenuItem> items_;
};

}  // namespace zuroru::shell
