#pragma once
// The application as the window system sees it, on GTK 3: builds the main window around the
// chat view, hides and shows the application's windows as a whole, opens links outside.
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "core/MainWindow.h"
#include "linux/shell/app/GtkMainWindow.h"
#include "linux/shell/web/ChatWebView.h"

namespace zuroru::shell {

class GtkAppShell : public AppShell {
  public:
    struct Folders {
        std::string websiteData, websiteCache;
    };
    GtkAppShell(GtkApplication* app, ChatWebView::ControllerFactory makeController,
                platform::Dialogs& dialogs, Folders folders, GtkMainWindow::Events events);

    MainWindow& buildMainWindow(const WindowSpec& spec) override;
    ChatView& chatView() override { return web_->controller(); }
    bool isActive() const override;
    bool isHidden() const override { return hidden_; }
    void hideApplication() override;
    void unhideApplication() override;
    void activate() override {}
    void openURL(const std::string& url) override;

    GtkMainWindow* mainWindow() const { return window_.get(); }
    ChatWebView* webView() const { return web_.get(); }

  private:
    GtkApplication* app_;
    ChatWebView::ControllerFactory makeController_;
    platform::Dialogs& dialogs_;
    Folders folders_;
    GtkMainWindow::Events events_;
    std::unique_ptr<ChatWebView> web_;
    std::unique_ptr<GtkMainWindow> window_;
    bool hidden_ = false;
    std::vector<GtkWindow*> hiddenWindows_;
};

}  // namespace zuroru::shell
