/*
 * Stacks the page's content, a splash and an error box in one GtkOverlay and switches the two
 * upper layers on and off. build creates the widgets and has to run before the splash is hidden or
 * the error panel is used. The splash goes away once, either directly or through a per-frame
 * callback that fades it, and a flag makes later requests do nothing. The error box can come and
 * go repeatedly, and its button runs the stored retry callback.
 */
#include "linux/shell/web/PagePanels.h"

#include <cmath>

#include "base/Log.h"
#include "linux/adapters/GRef.h"
#include "web/WebViewController.h"

namespace zuroru::shell {

namespace {

constexpr int kSplashSize = 128;
constexpr double kFadeSeconds = 0.25;

// The application's mark: a gold disc with a dark "V".
gboolean drawMark(GtkWidget* widget, cairo_t* cr, gpointer) {
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    // Half the shorter side, so the disc fits the allocation. At 128 × 128 r is 64: the stroke is
    // 10.24 wide and the V runs from (37.12, 39.68) down to (64, 90.88) and up to (90.88, 39.68).
    const double r = std::min(w, h) / 2;
    const auto* gold = WebViewController::gold;
    const auto* dark = WebViewController::background;
    cairo_set_source_rgb(cr, gold[0], gold[1], gold[2]);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, dark[0], dark[1], dark[2]);
    cairo_set_line_width(cr, r * 0.16);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, w / 2 - r * 0.42, h / 2 - r * 0.38);
    cairo_line_to(cr, w / 2, h / 2 + r * 0.42);
    cairo_line_to(cr, w / 2 + r * 0.42, h / 2 - r * 0.38);
    cairo_stroke(cr);
    return TRUE;
}

// The provider applies to the whole screen, so one is enough however many panels are built; the
// flag keeps later calls from stacking copies.
void addStyle() {
    static bool added = false;
    if (added) return;
    added = true;
    const auto* g = WebViewController::gold;
    char css[512];
    g_snprintf(css, sizeof css,
               ".zuroru-error-label { color: rgba(255,255,255,0.75); font-size: 14pt; }\n"
               ".zuroru-retry { background-image: none; background-color: rgb(%d,%d,%d); "
               "color: rgb(7,8,11); border-radius: 6px; }\n",
               int(g[0] * 255), int(g[1] * 255), int(g[2] * 255));
    adapters::GRef<GtkCssProvider> provider{gtk_css_provider_new()};
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);  // our own text: it parses
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// The fade callback holds a raw pointer to this object and the widget may outlive it, so a running
// fade is stopped here. fadeTick_ is zero when none runs.
PagePanels::~PagePanels() {
    // Then the splash's reference goes, and the overlay's after it.
    if (splash_ && fadeTick_) gtk_widget_remove_tick_callback(splash_.get(), fadeTick_);
}

void PagePanels::build(GtkWidget* content, const double background[3],
                       std::function<void()> retry) {
    addStyle();
    retry_ = std::move(retry);
    root_ = adapters::GRef<GtkWidget>::sink(gtk_overlay_new());
    gtk_container_add(GTK_CONTAINER(root_.get()), content);

    // A reference of our own besides the overlay's: its fade may still run when the window goes.
    splash_ = adapters::GRef<GtkWidget>::retain(gtk_drawing_area_new());
    gtk_widget_set_size_request(splash_.get(), kSplashSize, kSplashSize);
    gtk_widget_set_halign(splash_.get(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(splash_.get(), GTK_ALIGN_CENTER);
    g_signal_connect(splash_.get(), "draw", G_CALLBACK(drawMark), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(root_.get()), splash_.get());
    // Clicks on the splash reach the page below it.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(root_.get()), splash_.get(), TRUE);

    errorBox_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(errorBox_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(errorBox_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(errorBox_, 32);
    // Keeps a gtk_widget_show_all on an enclosing widget from revealing the panel. The label and
    // the button are therefore shown one by one below.
    gtk_widget_set_no_show_all(errorBox_, TRUE);
    errorLabel_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(errorLabel_), TRUE);
    gtk_label_set_justify(GTK_LABEL(errorLabel_), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(errorLabel_), 48);  // about 420 px at 14 pt
    gtk_style_context_add_class(gtk_widget_get_style_context(errorLabel_), "zuroru-error-label");
    GtkWidget* button = gtk_button_new_with_label("Try again");
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "zuroru-retry");
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         auto* me = static_cast<PagePanels*>(self);
                         if (me->retry_) me->retry_();
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(errorBox_), errorLabel_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(errorBox_), button, FALSE, FALSE, 0);
    gtk_widget_show(errorLabel_);
    gtk_widget_show(button);
    gtk_overlay_add_overlay(GTK_OVERLAY(root_.get()), errorBox_);
    (void)background;  // the web view paints it under the page
    gtk_widget_show(content);
    gtk_widget_show(splash_.get());
    gtk_widget_show(root_.get());
}

void PagePanels::hideSplash(bool animated) {
    if (splashHidden_) return;
    splashHidden_ = true;
    // An unmapped widget may get no frame ticks, and a fade that never ticks would never hide the
    // splash.
    if (!animated || !gtk_widget_get_mapped(splash_.get())) {
        gtk_widget_hide(splash_.get());
        base::log("splash hidden");
        return;
    }
    // Zero stands for not started: the first tick stores its own time, so a delay before it does
    // not shorten the fade.
    fadeStart_ = 0;
    fadeTick_ = gtk_widget_add_tick_callback(splash_.get(), fadeStep, this, nullptr);
}

gboolean PagePanels::fadeStep(GtkWidget* widget, GdkFrameClock* clock, gpointer self) {
    auto* me = static_cast<PagePanels*>(self);
    gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (!me->fadeStart_) me->fadeStart_ = now;
    // Frame times are in microseconds: 125,000 after the first tick t is 0.5 and the splash is
    // half transparent; from 250,000 on it is hidden.
    double t = (now - me->fadeStart_) / (kFadeSeconds * 1e6);
    if (t >= 1) {
        gtk_widget_hide(widget);
        gtk_widget_set_opacity(widget, 1);
        // Returning G_SOURCE_REMOVE drops the callback, so the id is cleared; otherwise the
        // destructor would try to remove it again.
        me->fadeTick_ = 0;
        base::log("splash hidden");  // the page is what the window shows now
        return G_SOURCE_REMOVE;
    }
    gtk_widget_set_opacity(widget, 1 - t);
    return G_SOURCE_CONTINUE;
}

// Stays true during the fade, since the widget is hidden only at its end; false before build.
bool PagePanels::splashVisible() const {
    return splash_.get() && gtk_widget_get_visible(splash_.get());
}

void PagePanels::showError(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(errorLabel_), text.c_str());
    gtk_widget_show(errorBox_);
}

void PagePanels::hideError() {
    gtk_widget_hide(errorBox_);
}

bool PagePanels::errorVisible() const {
    return gtk_widget_get_visible(errorBox_);
}

// Still returns the last message after hideError, which only hides the box.
std::string PagePanels::errorText() const {
    return gtk_label_get_text(GTK_LABEL(errorLabel_));
}

}  // namespace zuroru::shell
