/*
 * Runs one web sign-in at a time in its own top-level window. The start step builds the web view
 * and window, then the view's navigation signals look for an address with the callback scheme.
 * Such an address, or the user closing the window, leads to finish(), which clears window_, the
 * mark of a running session, and leaves teardown and answer to the main queue.
 */
#include "linux/shell/account/GtkSignInWindow.h"

#include "base/Url.h"
#include "linux/adapters/gtk/GtkDialogs.h"
#include "linux/shell/web/WebContext.h"

namespace zuroru::shell {

GtkSignInWindow::~GtkSignInWindow() {
    if (window_) {
        // A session cut off here ends without its callback being called. One that has already
        // finished has window_ null, and its posted task destroys the widget instead.
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
}

bool GtkSignInWindow::start(const std::string& url, const std::string& callbackScheme,
                            std::function<void(const platform::WebAuthResult&)> done) {
    // A refused start never calls done, so the caller has to act on the false.
    if (window_ || callbackScheme.empty()) return false;
    scheme_ = base::asciiLower(callbackScheme);
    done_ = std::move(done);

    // Its own view (no page bridge), on the application's website data.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                         webContext(dataDir_, cacheDir_), nullptr));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), ("Sign in to " + displayName_).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), 520, 680);
    if (GtkWindow* anchor = adapters::dialogAnchor();
        anchor && gtk_widget_get_visible(GTK_WIDGET(anchor))) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), anchor);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    // Loaded last, with the handlers already connected, so even the first navigation is checked
    // for the callback scheme.
    webkit_web_view_load_uri(view_, url.c_str());
    return true;
}

bool GtkSignInWindow::isCallback(const char* uri) const {
    if (!uri) return false;
    auto url = base::Url::parse(uri);
    // Both sides are lowered: a start with "MyApp" stores "myapp", so an address with the scheme
    // "MYAPP" matches. A null or unparsable address counts as ordinary navigation.
    return url && base::asciiLower(url->scheme) == scheme_;
}

void GtkSignInWindow::finish(const platform::WebAuthResult& result) {
    if (!window_) return;
    GtkWidget* window = window_;
    // Cleared before anything else, so a second call returns at the check above and the callback
    // runs at most once per session.
    window_ = nullptr;
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
    // Gone from the screen now; destroyed, and the end told, from the main loop once the
    // engine's signal that ended the session has returned.
    gtk_widget_hide(window);
    auto done = std::move(done_);
    done_ = nullptr;
    // Captures the window, callback and a copy of the result but not this, so it still works if
    // this object is gone by then.
    mainQueue_.post([window, done, result] {
        gtk_widget_destroy(window);
        if (done) done(result);
    });
}

gboolean GtkSignInWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
    auto* me = static_cast<GtkSignInWindow*>(self);
    // Response decisions are of another class, which the navigation cast below would not fit.
    // FALSE leaves the decision to WebKit.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!me->isCallback(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    me->finish({std::string(uri), false, std::nullopt});
    return TRUE;
}

GtkWidget* GtkSignInWindow::onCreate(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer self) {
    // The sign-in stays in its one window.
    auto* me = static_cast<GtkSignInWindow*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (me->isCallback(uri))
        me->finish({std::string(uri), false, std::nullopt});
    else if (uri && *uri)
        webkit_web_view_load_uri(view, uri);
    // Null tells WebKit that no new view was made; the address was loaded into the existing view
    // instead.
    return nullptr;
}

gboolean GtkSignInWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkSignInWindow*>(self)->finish(
        {std::nullopt, true, "The sign-in window was closed."});
    // TRUE keeps GTK from destroying the window itself, since the task posted by finish() does
    // that.
    return TRUE;
}

}  // namespace zuroru::shell
