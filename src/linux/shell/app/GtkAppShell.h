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
    // The chat view is made from `web`; the page's dialogs show through `dialogs`;
    // `macApps` (may be null): the page's bridge to the desktop apps.
    GtkAppShell(GtkApplication* app, std::string chatURL, Folders folders,
                GtkMainWindow::Events events, const ChatViewParts& web, platform::Dialogs& dialogs,
                MacAppsBridge* macApps = nullptr);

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
    std::string chatURL_;
    Folders folders_;
    GtkMainWindow::Events events_;
    const ChatViewParts& webParts_;
    platform::Dialogs& dialogs_;
    MacAppsBridge* macApps_ = nullptr;
    std::unique_ptr<ChatWebView> web_;
    std::unique_ptr<GtkMainWindow> window_;
    bool hidden_ = false;
    std::vector<GtkWindow*> hiddenWindows_;
};

}  // namespace zuroru::shell
