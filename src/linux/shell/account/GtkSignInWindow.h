#pragma once
// The web sign-in session on this desktop: a window of its own with a web view that shares the
// application's website data (so the service's sign-in cookies carry over), opened on the
// sign-in page. A navigation to a link of the callback scheme ends it with that link; closing
// the window ends it as a cancel.
#include <webkit2/webkit2.h>

#include <string>

#include "base/MainQueue.h"
#include "platform/WebAuthSession.h"

namespace zuroru::shell {

class GtkSignInWindow : public platform::WebAuthSession {
  public:
    // `displayName` names the application in the window's title; the end of a session is told
    // from `mainQueue`.
    GtkSignInWindow(std::string dataDir, std::string cacheDir, std::string displayName,
                    base::MainQueue& mainQueue)
        : dataDir_(std::move(dataDir)),
          cacheDir_(std::move(cacheDir)),
          displayName_(std::move(displayName)),
          mainQueue_(mainQueue) {}
    ~GtkSignInWindow() override;

    bool start(const std::string& url, const std::string& callbackScheme,
               std::function<void(const platform::WebAuthResult&)> done) override;

    // The window while a session runs (tests look at it), else null.
    GtkWindow* window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

  private:
    void finish(const platform::WebAuthResult& result);
    bool isCallback(const char* uri) const;
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);

    std::string dataDir_, cacheDir_;
    std::string displayName_;
    base::MainQueue& mainQueue_;
    std::string scheme_;
    std::function<void(const platform::WebAuthResult&)> done_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace zuroru::shell
