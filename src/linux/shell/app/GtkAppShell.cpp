/*
 * Builds the chat view and main window on request, then treats the application's GTK windows as
 * one group for focus and hiding. Hiding records which windows were visible, and unhiding uses
 * that record to bring back the secondary ones. The chat view exists only after buildMainWindow(),
 * so that call has to come before chatView().
 */
#include "linux/shell/app/GtkAppShell.h"

#include "linux/adapters/process/ChildEnvironment.h"
#include "linux/shell/app/WindowFocus.h"

namespace zuroru::shell {

GtkAppShell::GtkAppShell(GtkApplication* app, std::string chatURL, Folders folders,
                         GtkMainWindow::Events events, const ChatViewParts& web,
                         platform::Dialogs& dialogs, MacAppsBridge* macApps)
    : app_(app),
      chatURL_(std::move(chatURL)),
      folders_(std::move(folders)),
      events_(std::move(events)),
      webParts_(web),
      dialogs_(dialogs),
      macApps_(macApps) {}

MainWindow& GtkAppShell::buildMainWindow(const WindowSpec& spec) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    web_ = std::make_unique<ChatWebView>(chatURL_, folders_.websiteData, folders_.websiteCache,
                                         spec.background, webParts_, dialogs_, macApps_);
    // The view comes first because the window takes its widget.
    window_ = std::make_unique<GtkMainWindow>(app_, spec, web_->widget(), events_);
    return *window_;
}

bool GtkAppShell::isActive() const {
    for (GList* l = gtk_application_get_windows(app_); l; l = l->next)
        if (hasFocus(GTK_WINDOW(l->data))) return true;
    return false;
}

void GtkAppShell::hideApplication() {
    hiddenWindows_.clear();
    for (GList* l = gtk_application_get_windows(app_); l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        // Windows already hidden are not recorded, so unhiding does not bring them up.
        if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
        if (window_ && w == window_->gtkWindow())
            window_->orderOut();
        else
            gtk_widget_hide(GTK_WIDGET(w));
        hiddenWindows_.push_back(w);
    }
    hidden_ = true;
}

void GtkAppShell::unhideApplication() {
    hidden_ = false;
    for (GtkWindow* w : hiddenWindows_) {
        if (window_ && w == window_->gtkWindow()) continue;  // shown by present()
        // A recorded window may have been destroyed meanwhile, so its pointer is only compared
        // with the current list and used on a match.
        for (GList* l = gtk_application_get_windows(app_); l; l = l->next)
            if (l->data == w) gtk_widget_show(GTK_WIDGET(w));
    }
    hiddenWindows_.clear();
}

void GtkAppShell::openURL(const std::string& url) {
    adapters::ChildEnvironment::openWithDefaultApp(url);
}

}  // namespace zuroru::shell
