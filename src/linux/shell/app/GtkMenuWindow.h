#pragma once
// The main window's operations for the main menu, on GTK 3: full screen, maximised, minimised,
// closed, the About box, and the editing commands on the focused widget (the page's editor
// through WebKit's editing commands). Each does nothing while there is no window.
#include <gtk/gtk.h>

#include <functional>

#include "menus/MainMenuWindow.h"

namespace zuroru::shell {

class GtkMenuWindow : public MainMenuWindow {
  public:
    explicit GtkMenuWindow(std::function<GtkWindow*()> window) : window_(std::move(window)) {}

    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    bool isMaximised() const override;
    void setMaximised(bool on) override;
    void minimise() override;
    void close() override;
    void showAbout(const std::string& name, const std::string& version) override;
    void edit(EditCommand command) override;

  private:
    std::function<GtkWindow*()> window_;
};

}  // namespace zuroru::shell
