#pragma once
// The main menu's actions as the application's actions: every row of MainMenuActions added
// to the GtkApplication under its name, a toggling row as a boolean action whose state follows
// what the row answers. Removed again when this goes. Main thread only.
#include <gtk/gtk.h>

#include "menus/MainMenuActions.h"

namespace zuroru::shell {

class GtkMainMenuActions {
  public:
    // `checked`: the first state of the toggling rows' actions, by name.
    GtkMainMenuActions(GtkApplication* app, MainMenuActions& actions,
                       const std::function<bool(const std::string& name)>& checked);
    ~GtkMainMenuActions();
    GtkMainMenuActions(const GtkMainMenuActions&) = delete;
    GtkMainMenuActions& operator=(const GtkMainMenuActions&) = delete;

  private:
    static void activate(GSimpleAction* action, GVariant*, gpointer self);

    GtkApplication* app_;
    MainMenuActions& actions_;
};

}  // namespace zuroru::shell
