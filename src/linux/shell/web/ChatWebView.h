#pragma once
// The chat page in a WebKitGTK web view: the glue between the web engine and the web view
// controller. It configures the view (media, windows opened by script, full screen, the user
// agent's application name, the bridge scripts in the main frame), carries the engine's events
// (loads, policies, script messages, dialogs, file chooser, permissions, new windows, downloads)
// to the controller and carries out what the controller asks (WebPage). The decisions are the
// controller's; nothing is decided here.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Anchor.h"
#include "desktopapps/MacAppsBridge.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/web/PagePanels.h"
#include "platform/Dialogs.h"
#include "web/WeakMessageHandler.h"
#include "web/WebPage.h"
#include "web/WebViewController.h"

namespace zuroru::shell {

// What the chat view takes from the composition root: the trust rule and the client's identity
// (for its handlers and page scripts), and its controller, made on the view's page.
struct ChatViewParts {
    const AppConfig& config;
    const ClientIdentity& identity;
    std::function<std::shared_ptr<WebViewController>(WebPage&)> makeController;
};

class ChatWebView : public WebPage {
  public:
    // `dataDir`/`cacheDir`: the application's website data folders. The chat page address is
    // the controller's; `chatURL` is kept for the callers that name it. The page's own dialogs
    // (alert, confirm, prompt) show through `dialogs`. `macApps` (may be null): the bridge that
    // answers the page's "veskMac" messages.
    ChatWebView(const std::string& chatURL, const std::string& dataDir, const std::string& cacheDir,
                const double background[3], const ChatViewParts& parts, platform::Dialogs& dialogs,
                MacAppsBridge* macApps = nullptr);
    ~ChatWebView() override;
    ChatWebView(const ChatWebView&) = delete;
    ChatWebView& operator=(const ChatWebView&) = delete;

    GtkWidget* widget() const { return panels_.root(); }
    WebKitWebView* webView() const { return view_.get(); }
    WebViewController& controller() { return *controller_; }

    // Called once for every completed main-frame load (tests and the run script watch it).
    std::function<void(const std::string& uri)> onLoaded;

    // WebPage.
    void load(const std::string& url) override;
    void reload() override;
    std::optional<std::string> currentURL() const override;
    double zoom() const override;
    void setZoom(double zoom) override;
    void evaluate(const std::string& script, ScriptDone done) override;
    void callAsync(const std::string& body, const nlohmann::json& arguments,
                   ScriptDone done) override;
    void allCookies(std::function<void(std::vector<Cookie>)> done) override;
    void setCookie(const Cookie& cookie, Done done) override;
    void clearWebsiteData(bool all, Done done) override;
    void focus() override;
    void removeToolTips() override;
    void nudgePointer() override;
    bool hasWindow() const override;
    void hideSplash(bool animated) override { panels_.hideSplash(animated); }
    void showError(const std::string& text) override { panels_.showError(text); }
    void hideError() override { panels_.hideError(); }
    void openExternally(const std::string& url) override;

  private:
    void configure(WebKitSettings* settings);
    void connectSignals();
    void connectDownloads(WebKitWebContext* context);

    // Engine events (ChatWebView*.cpp by subject).
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer self);
    void receiveMacApps(WebKitUserMessage* message, const char* body, const char* uri,
                        bool mainFrame);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer self);
    static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static void onMapped(GtkWidget*, gpointer self);
    static void onDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer self);

    // The guard that async completions check, so none runs after the view is gone.
    base::Anchor<ChatWebView> anchor_{this};
    adapters::GRef<WebKitWebContext> context_;
    adapters::GRef<WebKitWebView> view_;
    PagePanels panels_;
    const ClientIdentity& identity_;
    platform::Dialogs& dialogs_;
    std::shared_ptr<WebViewController> controller_;
    std::vector<WeakMessageHandler> handlers_;
    MacAppsBridge* macApps_ = nullptr;
    bool loadFailed_ = false;
    std::string committedURI_;  // of the main frame's current document
};

}  // namespace zuroru::shell
