/*
 * Builds a web view whose website data lives in the given folders and starts loading the chat page
 * at once. Page actions run as small scripts in the page or as loads of chatURL_. WebKit answers
 * through the main loop, so results arrive after the starting call has returned.
 */
#include "platform/linux/web/ChatWebView.h"

#include "base/Log.h"

ChatWebView::ChatWebView(const std::string& chatURL, const std::string& dataDir,
                         const std::string& cacheDir, const double background[3])
    : chatURL_(chatURL) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    std::string cookies = dataDir + "/cookies.sqlite";
    // WebKitGTK keeps cookies in memory unless given a file, so without this call a sign-in held
    // in cookies would end with the process.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    // A new widget's reference is floating; sinking it makes it this object's own, released in the
    // destructor.
    g_object_ref_sink(view_);
    GdkRGBA rgba{background[0], background[1], background[2], 1.0};
    webkit_web_view_set_background_color(view_, &rgba);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);

    reloadObserver_ = base::NotificationCenter::defaultCenter().observe(
        base::veskReload, [this] { reloadPage(); });
    webkit_web_view_load_uri(view_, chatURL_.c_str());
}

ChatWebView::~ChatWebView() {
    // A container may still hold the view after this object is gone, and a later load-changed
    // would then call into freed memory.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    g_object_unref(context_);
}

void ChatWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    // A failed load ends with this event too, so onLoaded also runs then.
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (me->onLoaded) me->onLoaded(uri ? uri : "");
}

double ChatWebView::zoom() const { return webkit_web_view_get_zoom_level(view_); }
void ChatWebView::setZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

void ChatWebView::reloadPage() {
    const char* uri = webkit_web_view_get_uri(view_);
    // A view that has loaded nothing has no address to reload. Otherwise the current page is
    // reloaded, even if it is not chatURL_.
    if (uri && *uri) webkit_web_view_reload(view_);
    else webkit_web_view_load_uri(view_, chatURL_.c_str());
}

void ChatWebView::runScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void ChatWebView::newChat() {
    // Click the page's new-chat control; without one, load the chat page afresh.
    const char* script =
        "(function(){var b=document.getElementById('newChat');"
        "if(b){b.click();return true;}return false;})()";
    webkit_web_view_evaluate_javascript(
        view_, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
            auto* me = static_cast<ChatWebView*>(self);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // A script error leaves value null, which counts as not clicked and leads to the load
            // below.
            bool clicked = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            if (!clicked) webkit_web_view_load_uri(me->view_, me->chatURL_.c_str());
            me->focusComposer();
        },
        this);
}

void ChatWebView::focusComposer() {
    // Typing reaches the page only while the widget has GTK's keyboard focus, so focusing the
    // textarea alone would not do.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    runScript(
        "(function(){var t=document.querySelector('textarea');if(t){t.focus();}})()");
}
