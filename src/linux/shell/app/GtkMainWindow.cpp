/*
 * Wraps one GTK toplevel: it answers the application core's questions about the window and passes
 * window-system events on through the callbacks in Events. The constructor connects static
 * handlers with this object as user data. Some of them store what they learn in state_ and
 * fullyObscured_, which the query methods read, so those answers are as fresh as the last event
 * delivered. Moves and resizes wait on a timer before the frame is reported. orderOut and setFrame
 * record lastShownFrame_, and present uses it to put a hidden window back.
 */
#include "linux/shell/app/GtkMainWindow.h"

#include "linux/adapters/GRef.h"
#include "linux/shell/app/WindowFocus.h"

namespace zuroru::shell {

namespace {
// Channels are fractions from 0 to 1. Adding 0.5 before the cast rounds to the nearest integer:
// 0.5 becomes 127.5 + 0.5 = 128, where a bare cast would give 127.
std::string cssColour(const double rgb[3]) {
    char buf[64];
    g_snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", int(rgb[0] * 255 + 0.5), int(rgb[1] * 255 + 0.5),
               int(rgb[2] * 255 + 0.5));
    return buf;
}
}  // namespace

GtkMainWindow::GtkMainWindow(GtkApplication* app, const AppShell::WindowSpec& spec,
                             GtkWidget* content, Events events)
    : window_(adapters::GRef<GtkWindow>::sink(GTK_WINDOW(gtk_application_window_new(app)))),
      events_(std::move(events)) {
    gtk_window_set_title(window_.get(), spec.title.c_str());
    gtk_window_set_default_size(window_.get(), int(spec.width), int(spec.height));
    GdkGeometry hints{};
    hints.min_width = int(spec.minWidth);
    hints.min_height = int(spec.minHeight);
    gtk_window_set_geometry_hints(window_.get(), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The CSS rule below selects the window by this name, so the two must change together or the
    // background colour is lost.
    gtk_widget_set_name(GTK_WIDGET(window_.get()), "vesk-main-window");

    adapters::GRef<GtkCssProvider> css{gtk_css_provider_new()};
    std::string rule =
        "#vesk-main-window { background-color: " + cssColour(spec.background) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);  // our own rule
    // The provider sits on this widget's own style context, so the rule does not reach the
    // content. The context keeps its own reference, which lets css go at the end of the
    // constructor.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_.get())),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_container_add(GTK_CONTAINER(window_.get()), content);
    gtk_widget_show(content);
    gtk_widget_add_events(GTK_WIDGET(window_.get()),
                          GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_.get(), "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window_.get(), "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(window_.get(), "visibility-notify-event", G_CALLBACK(onVisibility), this);
    g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(onActiveChanged), this);
}

// The timer and the handlers hold a raw pointer to this object. Both are removed before the window
// is destroyed, because destroying can still emit signals.
GtkMainWindow::~GtkMainWindow() {
    if (saveSource_) g_source_remove(saveSource_);
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
    window_.reset();  // the last reference, before the handlers' state goes
}

// With no shouldClose callback the close goes ahead, and GTK's default handler destroys the
// window.
gboolean GtkMainWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkMainWindow*>(self);
    bool allow = w->events_.shouldClose ? w->events_.shouldClose() : true;
    return allow ? FALSE : TRUE;  // TRUE stops the close
}

gboolean GtkMainWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    static_cast<GtkMainWindow*>(self)->scheduleFrameSave();
    return FALSE;
}

// A nonzero saveSource_ means a save is pending, and a new event restarts its wait. Events at 0,
// 100 and 200 ms lead to one report at about 500 ms.
void GtkMainWindow::scheduleFrameSave() {
    // Moves and resizes come in bursts; save once they settle.
    if (saveSource_) g_source_remove(saveSource_);
    saveSource_ = g_timeout_add(
        300,
        [](gpointer self) -> gboolean {
            auto* w = static_cast<GtkMainWindow*>(self);
            // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first and cannot be
            // removed a second time.
            w->saveSource_ = 0;
            if (w->isVisible() && !w->isMiniaturized() && !w->isNativeFullScreen() &&
                w->events_.frameChanged)
                w->events_.frameChanged(w->frame());
            return G_SOURCE_REMOVE;
        },
        this);
}

gboolean GtkMainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<GtkMainWindow*>(self);
    bool enteringFullScreen = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
                              (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    // Stored before the callback runs, so code called from it already sees isNativeFullScreen() as
    // true. The mask test above ignores other changes made while in full screen, such as
    // minimising.
    w->state_ = event->new_window_state;
    if (enteringFullScreen && w->events_.willEnterFullScreen) w->events_.willEnterFullScreen();
    return FALSE;
}

gboolean GtkMainWindow::onVisibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
    static_cast<GtkMainWindow*>(self)->fullyObscured_ =
        event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    return FALSE;
}

void GtkMainWindow::onActiveChanged(GObject*, GParamSpec*, gpointer self) {
    auto* w = static_cast<GtkMainWindow*>(self);
    if (gtk_window_is_active(w->window_.get()) && w->events_.becameActive)
        w->events_.becameActive();
}

bool GtkMainWindow::isVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}
bool GtkMainWindow::isKey() const {
    return hasFocus(window_.get());
}
bool GtkMainWindow::isMiniaturized() const {
    return state_ & GDK_WINDOW_STATE_ICONIFIED;
}
// A partly covered window counts as on screen. Where no visibility events arrive, fullyObscured_
// keeps its initial false.
bool GtkMainWindow::isOnScreen() const {
    return isVisible() && !isMiniaturized() && !fullyObscured_;
}
bool GtkMainWindow::isNativeFullScreen() const {
    return state_ & GDK_WINDOW_STATE_FULLSCREEN;
}

void GtkMainWindow::present() {
    bool wasHidden = !isVisible();
    gtk_window_deiconify(window_.get());
    if (wasHidden && lastShownFrame_) {
        // Window managers place a re-shown window anew; put it back where the user had it.
        gtk_window_move(window_.get(), int(lastShownFrame_->x), int(lastShownFrame_->y));
    }
    gtk_widget_show(GTK_WIDGET(window_.get()));
    gtk_window_present_with_time(window_.get(), GDK_CURRENT_TIME);
}

// The frame is read before hiding. The early return keeps a second call from replacing it with the
// position of an already hidden window.
void GtkMainWindow::orderOut() {
    if (!isVisible()) return;
    lastShownFrame_ = frame();
    gtk_widget_hide(GTK_WIDGET(window_.get()));
}

WindowFrame GtkMainWindow::frame() const {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    gtk_window_get_size(window_.get(), &w, &h);
    return {double(x), double(y), double(w), double(h)};
}

// Recorded as well as requested, so a frame set while the window is hidden still decides where
// present() puts it.
void GtkMainWindow::setFrame(const WindowFrame& f) {
    gtk_window_move(window_.get(), int(f.x), int(f.y));
    gtk_window_resize(window_.get(), int(f.width), int(f.height));
    lastShownFrame_ = f;
}

// A hidden window leaves the centring to GTK. A visible one is moved within its monitor: with the
// monitor at x 1920 and 1920 wide, a width of 800 gives 1920 + (1920 - 800) / 2 = 2480.
void GtkMainWindow::setContentSizeCentered(double width, double height) {
    gtk_window_resize(window_.get(), int(width), int(height));
    if (!isVisible()) {
        gtk_window_set_position(window_.get(), GTK_WIN_POS_CENTER);
        return;
    }
    if (auto screen = screenFrame())
        gtk_window_move(window_.get(), int(screen->x + (screen->width - width) / 2),
                        int(screen->y + (screen->height - height) / 2));
}

// An unrealised window has no GdkWindow, so the primary monitor stands in, then the first one if
// no primary is named. The result is the full monitor area, desktop panels included.
std::optional<WindowFrame> GtkMainWindow::screenFrame() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow)
                                    : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    return WindowFrame{double(r.x), double(r.y), double(r.width), double(r.height)};
}

void GtkMainWindow::setChromeHidden(bool hidden) {
    gtk_window_set_decorated(window_.get(), !hidden);
}
bool GtkMainWindow::chromeHidden() const {
    return !gtk_window_get_decorated(window_.get());
}

}  // namespace zuroru::shell
