#pragma once
// The main window's menu bar on GTK 3, built from MainMenu's data: each item is bound to the
// application's action of its name (`app.<name>`, added by GtkMainMenuActions) and shows the
// key equivalent, which the application holds as that action's accelerator. Main thread only.
#include <gtk/gtk.h>

#include <vector>

#include "menus/MainMenu.h"

namespace zuroru::shell {

class GtkMainMenu {
  public:
    GtkMainMenu(GtkApplication* app, const std::vector<MainMenu::Menu>& menus);
    GtkWidget* widget() const { return bar_; }

  private:
    void fill(GtkWidget* menu, const std::vector<MenuItem>& items);

    GtkApplication* app_;
    GtkWidget* bar_;
};

}  // namespace zuroru::shell
