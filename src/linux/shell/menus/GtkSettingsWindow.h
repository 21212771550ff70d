#pragma once
// The settings window on GTK 3: made on first use and kept; each opening gets a fresh form
// (a new SettingsModel) in it. 460 pixels wide, four sections (five with the desktop apps the
// page may use); every control takes effect at once. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "linux/adapters/GRef.h"
#include "menus/SettingsModel.h"

namespace zuroru::shell {

class GtkSettingsWindow {
  public:
    using ModelFactory = std::function<std::unique_ptr<SettingsModel>()>;
    GtkSettingsWindow(std::string title, ModelFactory makeModel);
    ~GtkSettingsWindow();

    void show();
    GtkWindow* window() const { return window_.get(); }

  private:
    void build();
    void refresh();
    void refreshAllowedApps();

    std::string title_;
    ModelFactory makeModel_;
    std::unique_ptr<SettingsModel> model_;
    adapters::GRef<GtkWindow> window_;  // sunk: ours until destroyed
    GtkWidget *hotKey_ = nullptr, *hotKeyNote_ = nullptr, *desktopKey_ = nullptr,
              *launch_ = nullptr, *loginRow_ = nullptr, *loginNote_ = nullptr,
              *openLoginItems_ = nullptr, *notify_ = nullptr, *allow_ = nullptr,
              *account_ = nullptr, *signOut_ = nullptr, *code_ = nullptr, *signIn_ = nullptr,
              *allowedApps_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zuroru::shell
