/*
 * Shows the ask panel: a small undecorated window with a question entry and, below it, the
 * exchange with its status line and buttons. Input flows from widget signals into the model and
 * the controller; results come back through model_.onChange, which runs update() to bring the
 * widgets in line with the model. update() finishes with limit(), which fits the window's height
 * range to the content. Escape and a close request hide the panel instead of destroying it, so one
 * instance serves repeated showings and keeps its widgets between them.
 */
#include "linux/shell/ask/GtkAskPanel.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "ask/AskLayout.h"
#include "linux/adapters/GRef.h"

namespace zuroru::shell {

namespace {

// The provider is installed for the whole screen, because child widgets have style contexts of
// their own that a provider on the window's context would not reach. The #vesk-ask prefix is what
// keeps these rules off the application's other windows.
const char* css =
    "#vesk-ask { background-color: rgba(28,29,33,0.97); color: #eee; }"
    "#vesk-ask entry { font-size: 20px; }"
    "#vesk-ask .crown { color: #f5c518; font-size: 22px; }"
    "#vesk-ask .dim { color: #a0a0a8; }"
    "#vesk-ask .small { font-size: 11px; }"
    "#vesk-ask .error { color: #ff5f57; }"
    "#vesk-ask .answer { font-size: 14px; }";

// WORD_CHAR wrapping breaks inside a word when it must, so a long unbroken string folds instead of
// forcing the fixed-width panel wider. A null cls adds no style class.
GtkWidget* label(const char* cls) {
    GtkWidget* l = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
    if (cls) gtk_style_context_add_class(gtk_widget_get_style_context(l), cls);
    return l;
}

void setMarkupOrText(GtkLabel* l, const std::string& markup, const std::string& text) {
    // Text that is not valid markup (invalid UTF-8, for one) is shown as it is.
    if (pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
        gtk_label_set_markup(l, markup.c_str());
    else
        gtk_label_set_text(l, text.c_str());
}

}  // namespace

GtkAskPanel::GtkAskPanel(AskPanelController& controller)
    : controller_(controller),
      model_(controller.model()),
      window_(adapters::GRef<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))) {
    gtk_window_set_title(window_.get(), windowTitle);
    gtk_window_set_type_hint(window_.get(), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_decorated(window_.get(), FALSE);
    // Asked of the window manager; a Wayland compositor keeps its own order and workspaces.
    gtk_window_set_keep_above(window_.get(), TRUE);
    gtk_window_stick(window_.get());
    gtk_window_set_skip_taskbar_hint(window_.get(), TRUE);
    gtk_window_set_skip_pager_hint(window_.get(), TRUE);
    // Resizable in height only: the answer area takes what the user adds (see limit()).
    gtk_window_set_resizable(window_.get(), TRUE);
    gtk_widget_set_size_request(GTK_WIDGET(window_.get()), int(AskLayout::panelWidth), -1);
    gtk_widget_set_name(GTK_WIDGET(window_.get()), "vesk-ask");
    adapters::GRef<GtkCssProvider> provider{gtk_css_provider_new()};
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);  // our own text: it parses
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(column), 18);
    gtk_container_add(GTK_CONTAINER(window_.get()), column);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* crown = gtk_label_new("♛");
    gtk_style_context_add_class(gtk_widget_get_style_context(crown), "crown");
    entry_ = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Ask Vesk…");
    gtk_widget_set_hexpand(entry_, TRUE);
    spinner_ = gtk_spinner_new();
    askButton_ = gtk_button_new_with_label("Ask");
    gtk_box_pack_start(GTK_BOX(row), crown, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), entry_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), spinner_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), askButton_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);

    exchange_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_pack_start(GTK_BOX(exchange_), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    asked_ = label("dim");
    // Together with the ellipsis this cuts a long question after three lines, leaving the height
    // to the answer.
    gtk_label_set_lines(GTK_LABEL(asked_), 3);
    gtk_label_set_ellipsize(GTK_LABEL(asked_), PANGO_ELLIPSIZE_END);
    error_ = label("error");
    gtk_label_set_selectable(GTK_LABEL(error_), TRUE);
    answer_ = label("answer");
    gtk_label_set_selectable(GTK_LABEL(answer_), TRUE);
    gtk_widget_set_valign(answer_, GTK_ALIGN_START);
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    // With horizontal scrolling off, the answer wraps to the panel's width; a vertical bar appears
    // when the text is taller than its area.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroller_), answer_);
    // This smallest height is part of the base that limit() measures while the scroller is
    // visible.
    gtk_widget_set_size_request(scroller_, -1, int(AskLayout::minAnswerHeight));
    GtkWidget* statusRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    status_ = label("dim");
    gtk_style_context_add_class(gtk_widget_get_style_context(status_), "small");
    copy_ = gtk_button_new_with_label("Copy");
    openChat_ = gtk_button_new_with_label("Open chat");
    gtk_box_pack_start(GTK_BOX(statusRow), status_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(statusRow), copy_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(statusRow), openChat_, FALSE, FALSE, 0);
    // The list order is the order on screen. The scroller alone expands and fills, so height the
    // user adds goes to the answer.
    for (GtkWidget* w : {asked_, error_, scroller_, statusRow})
        gtk_box_pack_start(GTK_BOX(exchange_), w, w == scroller_, w == scroller_, 0);
    gtk_box_pack_start(GTK_BOX(column), exchange_, TRUE, TRUE, 0);
    // Shows the children but not the window, which waits for present(). It must come before
    // update(), or it would bring back the parts that update() hides.
    gtk_widget_show_all(column);

    // Copy also answers Shift+Control+C (Command is Control here).
    adapters::GRef<GtkAccelGroup> accels{gtk_accel_group_new()};  // the window holds it
    gtk_window_add_accel_group(window_.get(), accels.get());
    // The shortcut emits the button's own "clicked" signal, so it shares the handler below. GTK
    // skips it while the button is hidden.
    gtk_widget_add_accelerator(copy_, "clicked", accels.get(), GDK_KEY_c,
                               GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK),
                               GTK_ACCEL_VISIBLE);

    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Enter in the entry and the button share it.
    auto ask = +[](GtkWidget*, gpointer self) {
        auto* p = static_cast<GtkAskPanel*>(self);
        p->model_.ask("hotkey");
    };
    g_signal_connect(entry_, "activate", G_CALLBACK(ask), this);
    g_signal_connect(askButton_, "clicked", G_CALLBACK(ask), this);
    g_signal_connect(entry_, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer self) {
                         auto* p = static_cast<GtkAskPanel*>(self);
                         // Text that update() writes came from the model, so it is not written
                         // back.
                         if (p->updating_) return;
                         p->model_.question = gtk_entry_get_text(GTK_ENTRY(e));
                         gtk_widget_set_sensitive(p->askButton_, p->model_.canAsk());
                     }),
                     this);
    g_signal_connect(copy_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<GtkAskPanel*>(self)->model_.copy();
                     }),
                     this);
    g_signal_connect(openChat_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<GtkAskPanel*>(self)->controller_.openChat();
                     }),
                     this);
    g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDelete), this);
    gtk_widget_add_events(GTK_WIDGET(window_.get()), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window_.get(), "button-press-event", G_CALLBACK(onPress), this);

    // Hooked up last because update() touches the widgets made above. The first call brings them
    // to the model's current state.
    model_.onChange = [this] { update(); };
    update();
}

// The model is unhooked first, so a later change cannot call update() on a panel that is going
// away. The handlers go before the destroy, which can still emit signals.
GtkAskPanel::~GtkAskPanel() {
    model_.onChange = nullptr;
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
    window_.reset();
}

void GtkAskPanel::update() {
    updating_ = true;
    if (model_.question != gtk_entry_get_text(GTK_ENTRY(entry_)))
        gtk_entry_set_text(GTK_ENTRY(entry_), model_.question.c_str());
    updating_ = false;
    gtk_widget_set_sensitive(askButton_, model_.canAsk());
    gtk_widget_set_visible(askButton_, !model_.busy());
    gtk_widget_set_visible(spinner_, model_.busy());
    if (model_.busy())
        gtk_spinner_start(GTK_SPINNER(spinner_));
    else
        gtk_spinner_stop(GTK_SPINNER(spinner_));

    gtk_widget_set_visible(exchange_, model_.showsExchange());
    gtk_label_set_text(GTK_LABEL(asked_), model_.asked().c_str());
    // An error wins over an answer: with both set, the error shows and the answer area is hidden.
    // Copy and Open chat depend on the answer alone, so they stay visible then.
    bool failed = !model_.error().empty(), answered = !model_.answer().empty();
    gtk_label_set_text(GTK_LABEL(error_), model_.error().c_str());
    gtk_widget_set_visible(error_, failed);
    gtk_widget_set_visible(scroller_, !failed && answered);
    if (answered)
        setMarkupOrText(GTK_LABEL(answer_), AskLayout::markup(model_.answer()), model_.answer());
    gtk_label_set_text(GTK_LABEL(status_), model_.status().c_str());
    gtk_widget_set_visible(copy_, answered);
    gtk_widget_set_visible(openChat_, answered);
    // The token is compared with the last one seen, so a new value takes the focus once and
    // ordinary updates leave it alone. Position -1 puts the cursor after the last character and
    // drops any selection made by grabbing the focus.
    if (model_.focusToken() != lastFocus_) {
        lastFocus_ = model_.focusToken();
        gtk_widget_grab_focus(entry_);
        gtk_editable_set_position(GTK_EDITABLE(entry_), -1);
    }
    // Runs last, because it measures the widgets and needs their final text and visibility.
    limit();
}

void GtkAskPanel::limit() {
    bool answerShown = gtk_widget_get_visible(exchange_) && gtk_widget_get_visible(scroller_);
    int base = 0;  // with the answer area at its smallest
    gtk_widget_get_preferred_height_for_width(GTK_WIDGET(window_.get()), int(AskLayout::panelWidth),
                                              &base, nullptr);
    auto heights = AskLayout::panelHeights(
        base, answerShown ? std::optional<std::string>(model_.answer()) : std::nullopt);
    GdkGeometry g{};
    // Equal minimum and maximum widths fix the width although the window is resizable; the heights
    // leave a range for the user.
    g.min_width = g.max_width = int(AskLayout::panelWidth);
    g.min_height = int(heights.min);
    g.max_height = int(heights.max);
    gtk_window_set_geometry_hints(window_.get(), nullptr, &g,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    // The window follows its content's height when the content changes; a height the user
    // chose stays until then.
    std::string content = std::to_string(gtk_widget_get_visible(exchange_)) + '\0' +
                          model_.asked() + '\0' + model_.error() + '\0' + model_.answer();
    // The null characters keep the fields apart: an error "ab" with no answer differs from an
    // error "a" with the answer "b". The status line is not part of the key, so a change of status
    // alone keeps the height the user chose.
    if (content == shownContent_) return;
    shownContent_ = content;
    gtk_window_resize(window_.get(), int(AskLayout::panelWidth), int(heights.natural));
}

bool GtkAskPanel::isVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

bool GtkAskPanel::isKey() const {
    return gtk_window_is_active(window_.get());
}

// Takes the primary monitor, or the first one when none is marked primary. The work area leaves
// out space reserved by desktop panels, so the origin is worked out within the usable part.
void GtkAskPanel::place() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;  // no screen: leave it where it is
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(window_.get(), &w, &h);
    auto p = AskLayout::origin(area.x, area.y, area.width, area.height, w, h);
    gtk_window_move(window_.get(), int(p.x), int(p.y));
}

void GtkAskPanel::present(bool position) {
    // Placed before it is shown, so the panel does not appear in one spot and then jump.
    if (position) place();
    // Showing also realises the window, so the GdkWindow needed below exists even on the first
    // showing.
    gtk_widget_show(GTK_WIDGET(window_.get()));
    // Come forward even while another application is active (the hot key's case). An X
    // window manager takes the server's time as proof; a Wayland compositor decides by
    // itself (with the activation token of the desktop's shortcut, when it gave one).
    guint32 time = gtk_get_current_event_time();
    if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window_.get()))) {
#ifdef GDK_WINDOWING_X11
        // Outside event handling GTK reports GDK_CURRENT_TIME, and the server is then asked for a
        // real timestamp. The runtime check is needed because a build with X11 support may be
        // running on Wayland.
        if (time == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(w)) time = gdk_x11_get_server_time(w);
#endif
        gdk_window_focus(w, time);
    }
    gtk_window_present_with_time(window_.get(), time);
}

void GtkAskPanel::hide() {
    gtk_widget_hide(GTK_WIDGET(window_.get()));
}

// Connected to the toplevel, this runs before the focused entry gets the key. Returning FALSE for
// other keys lets typing and shortcuts work as usual.
gboolean GtkAskPanel::onKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkAskPanel*>(self)->hide();
    return TRUE;
}

// Returning FALSE would let GTK's default handler destroy the window while this object still uses
// it.
gboolean GtkAskPanel::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAskPanel*>(self)->hide();
    return TRUE;  // kept for the next showing
}

// A double click also sends a GDK_2BUTTON_PRESS event, which the type test leaves out. Presses
// that a child such as the entry handles do not get this far. Once the drag begins, the window
// manager follows the pointer, so no motion handler is needed.
gboolean GtkAskPanel::onPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // Dragging the background moves the panel.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_window_begin_move_drag(GTK_WINDOW(widget), int(event->button), int(event->x_root),
                               int(event->y_root), event->time);
    return TRUE;
}

}  // namespace zuroru::shell
