/*
 * Puts a new model behind one set of widgets each time the window is shown. Signals from the
 * widgets call the model's setters, and the model's onChange leads back to refresh, which copies
 * the model into the widgets. Setting a widget from code emits the same signals as a user's click,
 * so refreshing_ tells the handlers to ignore what refresh itself causes. Closing only hides the
 * window, which keeps the widget pointers valid for the next opening.
 */
#include "linux/shell/menus/GtkSettingsWindow.h"

#include "menus/SettingsModel.h"

namespace zuroru::shell {

namespace {

// Returns the inner box rather than the frame, so callers pack their rows straight into it; the
// frame belongs to the column.
GtkWidget* section(GtkWidget* column, const char* title) {
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_box_pack_start(GTK_BOX(column), frame, FALSE, FALSE, 0);
    return box;
}

// A small, dimmed, left-aligned label that starts empty. The limit of 52 characters gives the
// wrapping a width to work to; without it a long text would ask for one long line.
GtkWidget* note() {
    GtkWidget* l = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 52);
    GtkStyleContext* style = gtk_widget_get_style_context(l);
    gtk_style_context_add_class(style, "dim-label");
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_scale_new(PANGO_SCALE_SMALL));
    gtk_label_set_attributes(GTK_LABEL(l), attrs);
    // The label holds its own reference to the attributes, so the one from pango_attr_list_new is
    // given up here.
    pango_attr_list_unref(attrs);
    return l;
}

// GTK takes a plain C function pointer, which can carry no captures. The lambda is therefore
// passed for its type alone, and the handler makes a new one with F{} at each click; the assertion
// rejects a lambda that captures anything. What it needs arrives through the self argument.
template <class F>
void onClick(GtkWidget* button, GtkSettingsWindow* self, F) {
    static_assert(std::is_empty_v<F>);
    g_signal_connect(
        button, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer s) { F{}(static_cast<GtkSettingsWindow*>(s)); }), self);
}

}  // namespace

GtkSettingsWindow::GtkSettingsWindow(std::string title, ModelFactory makeModel)
    : title_(std::move(title)), makeModel_(std::move(makeModel)) {}

GtkSettingsWindow::~GtkSettingsWindow() {
    // GTK keeps its own reference to a toplevel window, so dropping ours would not close it; it
    // has to be destroyed explicitly.
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void GtkSettingsWindow::show() {
    // The model must exist before build, which reads the session notice, the hotkey choices and
    // some titles from it. Those are read at the first opening only; whatever may differ from one
    // opening to the next belongs in refresh.
    model_ = makeModel_();  // a fresh form for each opening
    model_->onChange = [this] { refresh(); };
    if (!window_.get()) build();
    model_->refreshSignedIn();
    refresh();
    gtk_window_present(window_.get());
}

void GtkSettingsWindow::build() {
    window_ = adapters::GRef<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    gtk_window_set_title(window_.get(), title_.c_str());
    gtk_window_set_resizable(window_.get(), FALSE);
    gtk_window_set_position(window_.get(), GTK_WIN_POS_CENTER);
    // Only the width is asked for; -1 leaves the height to the content. As the window is not
    // resizable, it follows that height when refresh shows or hides a note.
    gtk_widget_set_size_request(GTK_WIDGET(window_.get()), int(SettingsModel::width), -1);
    // This handler hides the window and returns TRUE, which stops GTK from destroying it on close.
    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(column), 16);
    gtk_container_add(GTK_CONTAINER(window_.get()), column);

    if (const auto& notice = model_->sessionNotice()) {
        GtkWidget* label = note();
        gtk_label_set_text(GTK_LABEL(label), notice->c_str());
        gtk_box_pack_start(GTK_BOX(column), label, FALSE, FALSE, 0);
    }

    GtkWidget* s1 = section(column, "Show / hide Vesk");
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    hotKey_ = gtk_combo_box_text_new();
    for (const auto& [id, title] : model_->hotKeyChoices())
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(hotKey_), id.c_str(), title.c_str());
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Hotkey"), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(row), hotKey_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(s1), row, FALSE, FALSE, 0);
    hotKeyNote_ = note();
    gtk_box_pack_start(GTK_BOX(s1), hotKeyNote_, FALSE, FALSE, 0);
    desktopKey_ = note();
    gtk_box_pack_start(GTK_BOX(s1), desktopKey_, FALSE, FALSE, 0);
    // The signal also fires when refresh selects the row, hence the refreshing_ test. The id is
    // null while no row is active, and nothing is passed on then.
    g_signal_connect(hotKey_, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer s) {
                         auto* self = static_cast<GtkSettingsWindow*>(s);
                         const char* id = gtk_combo_box_get_active_id(c);
                         if (!self->refreshing_ && id) self->model_->setHotKey(id);
                     }),
                     this);

    GtkWidget* s2 = section(column, "General");
    // The label stays empty until refresh sets it from launchTitle.
    launch_ = gtk_check_button_new_with_label("");
    gtk_box_pack_start(GTK_BOX(s2), launch_, FALSE, FALSE, 0);
    loginRow_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    loginNote_ = note();
    openLoginItems_ = gtk_button_new_with_label("Open Login Items");
    gtk_box_pack_start(GTK_BOX(loginRow_), loginNote_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(loginRow_), openLoginItems_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(s2), loginRow_, FALSE, FALSE, 0);
    onClick(openLoginItems_, this, [](GtkSettingsWindow* s) { s->model_->openLoginItems(); });
    notify_ = gtk_check_button_new_with_label(
        "Notify me of new answers and reports when the window is in the background");
    gtk_label_set_line_wrap(GTK_LABEL(gtk_bin_get_child(GTK_BIN(notify_))), TRUE);
    gtk_box_pack_start(GTK_BOX(s2), notify_, FALSE, FALSE, 0);

    GtkWidget* s3 = section(column, model_->sectionTitle().c_str());
    allow_ = gtk_check_button_new_with_label(model_->allowTitle().c_str());
    gtk_box_pack_start(GTK_BOX(s3), allow_, FALSE, FALSE, 0);
    GtkWidget* foot = note();
    gtk_widget_set_name(foot, "ask-footnote");
    gtk_box_pack_start(GTK_BOX(s3), foot, FALSE, FALSE, 0);
    // refresh finds the footnote again under this key. No destroy function is given, because the
    // section's box owns the label.
    g_object_set_data(G_OBJECT(window_.get()), "ask-footnote", foot);

    // If the model lists no desktop apps, allowedApps_ stays null and refreshAllowedApps returns
    // at once.
    if (model_->listsDesktopApps()) {
        allowedApps_ = section(column, SettingsModel::desktopAppsTitle);
        gtk_widget_set_name(allowedApps_, "allowed-apps");
    }

    GtkWidget* s4 = section(column, "Account");
    GtkWidget* accountRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    account_ = gtk_label_new("");
    signOut_ = gtk_button_new_with_label("Sign out");
    code_ = gtk_button_new_with_label("Connect with a setup code…");
    signIn_ = gtk_button_new_with_label("Sign in with Google");
    gtk_box_pack_start(GTK_BOX(accountRow), account_, FALSE, FALSE, 0);
    // Packing from the end puts the first button outermost: sign-in at the right edge, the setup
    // code to its left, then sign-out. refresh shows either the first two or the last.
    for (GtkWidget* b : {signIn_, code_, signOut_})
        gtk_box_pack_end(GTK_BOX(accountRow), b, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(s4), accountRow, FALSE, FALSE, 0);
    onClick(signOut_, this, [](GtkSettingsWindow* s) { s->model_->signOut(); });
    onClick(code_, this, [](GtkSettingsWindow* s) { s->model_->promptForCode(); });
    onClick(signIn_, this, [](GtkSettingsWindow* s) { s->model_->signIn(); });

    // One handler serves the three check boxes and tells them apart by widget pointer. After the
    // setter it runs refresh, so if the model did not take the change, the box springs back to the
    // model's value.
    auto toggled = +[](GtkToggleButton* b, gpointer s) {
        auto* self = static_cast<GtkSettingsWindow*>(s);
        if (self->refreshing_) return;
        bool on = gtk_toggle_button_get_active(b);
        GtkWidget* w = GTK_WIDGET(b);
        if (w == self->launch_) self->model_->setLaunchAtLogin(on);
        if (w == self->notify_) self->model_->setNotify(on);
        if (w == self->allow_) self->model_->setAllowActions(on);
        self->refresh();  // the toggle shows the real state
    };
    for (GtkWidget* t : {launch_, notify_, allow_})
        g_signal_connect(t, "toggled", G_CALLBACK(toggled), this);
    // This makes everything in the column visible, including notes and buttons that should be
    // hidden, so a refresh has to follow, as it does in show. The window itself appears only with
    // gtk_window_present.
    gtk_widget_show_all(column);
}

void GtkSettingsWindow::refresh() {
    // show sets onChange before it builds the window, so a change may be reported while the widget
    // pointers are still null.
    if (!window_.get() || !model_) return;
    refreshing_ = true;
    SettingsModel& m = *model_;
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(hotKey_), m.hotKey.c_str());
    gtk_label_set_text(GTK_LABEL(hotKeyNote_), m.hotKeyNote.c_str());
    // An empty label would still take up a line and the box's spacing, so notes without text are
    // hidden.
    gtk_widget_set_visible(hotKeyNote_, !m.hotKeyNote.empty());
    const std::string desktopKey = m.desktopKeyNote();
    gtk_label_set_text(GTK_LABEL(desktopKey_), desktopKey.c_str());
    gtk_widget_set_visible(desktopKey_, !desktopKey.empty());
    gtk_button_set_label(GTK_BUTTON(launch_), m.launchTitle().c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(launch_), m.launchAtLogin);
    gtk_label_set_text(GTK_LABEL(loginNote_), m.loginNote.c_str());
    // The button sits inside this row, so it is seen only when there is a note and
    // offersLoginItems is true; with an empty note the whole row is gone, whatever
    // offersLoginItems says.
    gtk_widget_set_visible(loginRow_, !m.loginNote.empty());
    gtk_widget_set_visible(openLoginItems_, m.offersLoginItems);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(notify_), m.notify);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(allow_), m.allowActions);
    auto* foot =
        static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window_.get()), "ask-footnote"));
    gtk_label_set_text(GTK_LABEL(foot), m.askFootnote().c_str());
    gtk_label_set_text(GTK_LABEL(account_), m.accountText().c_str());
    gtk_widget_set_visible(signOut_, m.signedIn);
    gtk_widget_set_visible(code_, !m.signedIn);
    gtk_widget_set_visible(signIn_, !m.signedIn);
    refreshAllowedApps();
    refreshing_ = false;
}

// Rebuilds the rows from nothing on each refresh, so no row has to be matched with an entry of the
// model.
void GtkSettingsWindow::refreshAllowedApps() {
    if (!allowedApps_) return;
    // This list is a copy of the children, so destroying them while walking it is fine.
    // g_list_free releases the list's nodes, not the widgets.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(allowedApps_));
    for (GList* r = rows; r; r = r->next) gtk_widget_destroy(GTK_WIDGET(r->data));
    g_list_free(rows);
    if (model_->allowedApps.empty()) {
        GtkWidget* none = note();
        gtk_label_set_text(GTK_LABEL(none), SettingsModel::noAllowedApps);
        gtk_box_pack_start(GTK_BOX(allowedApps_), none, FALSE, FALSE, 0);
    }
    for (const auto& allowed : model_->allowedApps) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* label = gtk_label_new(allowed.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        GtkWidget* remove = gtk_button_new_with_label("Remove");
        // The button owns a copy of the app's id, freed along with it, as the model's entry may be
        // gone by the time of the click.
        g_object_set_data_full(G_OBJECT(remove), "app", g_strdup(allowed.app.c_str()), g_free);
        g_signal_connect(remove, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer s) {
                             auto* self = static_cast<GtkSettingsWindow*>(s);
                             const auto* app =
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(b), "app"));
                             // The list is rebuilt at once; GTK holds the button
                             // until its signal has run.
                             if (app && self->model_) self->model_->removeAllowedApp(app);
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(row), remove, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(allowedApps_), row, FALSE, FALSE, 0);
    }
    // New GTK 3 widgets start hidden, so the rows just added must be shown.
    gtk_widget_show_all(allowedApps_);
}

}  // namespace zuroru::shell
