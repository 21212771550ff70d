#pragma once
// The chat page in a WebKitGTK web view: loads the service's chat page, keeps the website data
// (cookies, storage) in the application's own folders, and carries out the page actions.
#include <webkit2/webkit2.h>

#include <string>

#include "app/MainWindow.h"
#include "base/NotificationCenter.h"

class ChatWebView : public ChatView {
public:
    // `dataDir`/`cacheDir`: the application's website data folders.
    ChatWebView(const std::string& chatURL, const std::string& dataDir,
                const std::string& cacheDir, const double background[3]);
    ~ChatWebView() override;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    WebKitWebView* webView() const { return view_; }

    double zoom() const override;
    void setZoom(double zoom) override;
    void reloadPage() override;
    void newChat() override;
    void focusComposer() override;

    // Called once for every completed main-frame load (tests and the run script watch it).
    std::function<void(const std::string& uri)> onLoaded;

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    void runScript(const std::string& script);

    std::string chatURL_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    base::NotificationCenter::Token reloadObserver_;
};
