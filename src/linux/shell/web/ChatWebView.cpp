/*
 * Builds the web view and wires it to its controller in both directions. Engine signals arrive in
 * static handlers that get this object as their data and pass the event to the controller; the
 * controller acts on the page through the WebPage methods, which are thin calls on the view. The
 * constructor's order matters: scripts and settings, then view and panels, then the controller
 * that may use them, then the signals, and the start last. The destructor undoes the links before
 * it lets the view go.
 */
#include "linux/shell/web/ChatWebView.h"

#include "linux/adapters/GOwned.h"
#include "linux/adapters/gtk/GtkDialogs.h"
#include "linux/adapters/process/ChildEnvironment.h"
#include "linux/shell/web/PageScripts.h"
#include "linux/shell/web/WebContext.h"

namespace zuroru::shell {

ChatWebView::ChatWebView(const std::string&, const std::string& dataDir,
                         const std::string& cacheDir, const double background[3],
                         const ChatViewParts& parts, platform::Dialogs& dialogs,
                         MacAppsBridge* macApps)
    : identity_(parts.identity), dialogs_(dialogs), macApps_(macApps) {
    context_ = adapters::GRef<WebKitWebContext>::retain(shell::webContext(dataDir, cacheDir));

    // The bridge scripts, at document start, in the main frame only.
    adapters::GRef<WebKitUserContentManager> content{webkit_user_content_manager_new()};
    auto scripts = WebViewController::userScripts(identity_);
    if (macApps_) scripts.push_back(MacAppsBridge::script());  // after the bridge it extends
    // The scripts are added in list order. The content manager takes its own reference to each, so
    // ours is dropped at the end of every round.
    for (const auto& script : scripts) {
        std::unique_ptr<WebKitUserScript, adapters::GFreeWith<webkit_user_script_unref>> s{
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)};
        webkit_user_content_manager_add_script(content.get(), s.get());
    }

    adapters::GRef<WebKitSettings> settings{webkit_settings_new()};
    configure(settings.get());
    // Ours beyond the window that shows it: the floating reference is sunk.
    view_ = adapters::GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                     content.get(), "settings", settings.get(), nullptr)));
    // The three components are fractions from 0 to 1, as GdkRGBA takes them, and the alpha of 1.0
    // makes the colour opaque. It shows until the page paints its own background.
    GdkRGBA rgba{background[0], background[1], background[2], 1.0};
    webkit_web_view_set_background_color(view_.get(), &rgba);

    // The retry callback reads controller_ when it runs, not now: the controller does not exist
    // yet, and the callback must not run before it does.
    panels_.build(GTK_WIDGET(view_.get()), background, [this] { controller_->retryTapped(); });

    // The controller gets this object as its page, so the view and the panels have to exist by
    // now.
    controller_ = parts.makeController(*this);
    // The bridge is captured as a plain pointer and must outlive every use of this function.
    if (macApps_) controller_->macAppStatus = [macApps] { return macApps->hostStatus(); };
    // onUserMessage looks a handler up by these names, so they must match what the page posts to.
    handlers_.emplace_back("vesk", controller_, parts.config);
    handlers_.emplace_back("veskAuth", controller_, parts.config);
    connectSignals();
    connectDownloads(context_.get());
    // Comes last, so that the signal handlers are in place for any load it begins.
    controller_->start();
}

ChatWebView::~ChatWebView() {
    anchor_.release();  // no completion reaches this view from here on
    controller_.reset();
    // The handlers use controller_, which is null by now, so they are disconnected before the view
    // is released and can emit anything more.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    // Others may hold the context too, and it can live on after this object; a handler left on it
    // would be called with a dangling pointer.
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    // The view goes before the rest of this object, and before its context.
    view_.reset();
    context_.reset();
}

void ChatWebView::configure(WebKitSettings* settings) {
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Without this the engine blocks window.open calls that do not come from a user's action.
    // Those let through arrive at onCreate.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // The engine's own user agent followed by the application's name.
    std::string agent = webkit_settings_get_user_agent(settings);
    // The space keeps the name a separate token: an engine agent "A/1 B/2" and a name "C" give
    // "A/1 B/2 C".
    agent += " " + WebViewController::userAgentApplicationName(identity_);
    webkit_settings_set_user_agent(settings, agent.c_str());
}

void ChatWebView::connectSignals() {
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(onUserMessage), this);
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_.get(), "run-file-chooser", G_CALLBACK(onFileChooser), this);
    g_signal_connect(view_.get(), "permission-request", G_CALLBACK(onPermission), this);
    g_signal_connect(view_.get(), "map", G_CALLBACK(onMapped), this);
}

// Load events

void ChatWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    // WebKit also emits the finished event after a failed load. The flag, set in onLoadFailed and
    // cleared when the next load starts, keeps such an end from being reported as a success.
    if (event == WEBKIT_LOAD_STARTED) me->loadFailed_ = false;
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        // onUserMessage judges the address a message claims against this one, so it changes at the
        // commit, when the new document replaces the old, and not when a load merely starts.
        me->committedURI_ = uri ? uri : "";
    }
    if (event != WEBKIT_LOAD_FINISHED || me->loadFailed_) return;
    me->controller_->didFinishLoad();
    const char* uri = webkit_web_view_get_uri(view);
    if (me->onLoaded) me->onLoaded(uri ? uri : "");
}

gboolean ChatWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                   gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    me->loadFailed_ = true;
    // The error belongs to the engine and lasts only for this signal. Its domain, a number within
    // this process, is handed over as its registered name.
    me->controller_->didFailLoad(g_quark_to_string(error->domain), error->code, error->message);
    return TRUE;  // the error panel, not the engine's error page
}

void ChatWebView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer self) {
    static_cast<ChatWebView*>(self)->controller_->webContentProcessTerminated();
}

void ChatWebView::onMapped(GtkWidget* widget, gpointer) {
    // Alerts about the page and the account attach to the window showing it.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // For a widget outside any window, GTK returns the topmost ancestor, which need not be a
    // window; hence the test, here and in hasWindow().
    if (GTK_IS_WINDOW(top)) adapters::setDialogAnchor(GTK_WINDOW(top));
}

// WebPage

void ChatWebView::load(const std::string& url) {
    webkit_web_view_load_uri(view_.get(), url.c_str());
}

void ChatWebView::reload() {
    webkit_web_view_reload(view_.get());
}

std::optional<std::string> ChatWebView::currentURL() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    // Before the first load the engine has no address; null and empty both read as none.
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

double ChatWebView::zoom() const {
    return webkit_web_view_get_zoom_level(view_.get());
}
void ChatWebView::setZoom(double zoom) {
    webkit_web_view_set_zoom_level(view_.get(), zoom);
}

void ChatWebView::evaluate(const std::string& script, ScriptDone done) {
    // The weak reference goes along because the script's result comes later, when this view may be
    // gone.
    runPageScript(view_.get(), script, anchor_.weak(), std::move(done));
}

void ChatWebView::callAsync(const std::string& body, const nlohmann::json& arguments,
                            ScriptDone done) {
    callPageFunction(view_.get(), body, arguments, anchor_.weak(), std::move(done));
}

void ChatWebView::focus() {
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

void ChatWebView::removeToolTips() {
    gtk_widget_set_tooltip_text(GTK_WIDGET(view_.get()), nullptr);
    // Clearing the text changes the widget's own tip; the query makes GTK decide anew what to show
    // under the pointer.
    gtk_widget_trigger_tooltip_query(GTK_WIDGET(view_.get()));
}

void ChatWebView::nudgePointer() {
    // A motion event where the pointer already is, so the engine re-evaluates what lies under
    // it and drops a tool tip it left behind.
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_.get()));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view_.get())));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // There is no GDK window until the widget is realized, and a seat may lack a pointer; either
    // way there is nothing to nudge.
    if (!window || !pointer) return;
    gint x = 0, y = 0;
    gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    // Freeing the event drops a reference to its window, so the event must be given one of its
    // own.
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    gdk_event_set_device(event, pointer);
    // Delivered to the widget directly and handled before the call returns, so the event can be
    // freed right after.
    gtk_widget_event(GTK_WIDGET(view_.get()), event);
    gdk_event_free(event);
}

bool ChatWebView::hasWindow() const {
    return GTK_IS_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view_.get())));
}

void ChatWebView::openExternally(const std::string& url) {
    adapters::ChildEnvironment::openWithDefaultApp(url);
}

}  // namespace zuroru::shell
