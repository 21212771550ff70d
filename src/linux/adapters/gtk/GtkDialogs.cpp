/*
 * Builds a message dialog from an alert, shows it without blocking, and reports the answer through
 * a callback. show() picks the parent from a file-wide anchor window, adds the buttons and the
 * optional text field, then hands a heap-allocated Open to the response handler. That handler
 * collects the answer, destroys the dialog and calls back. The anchor is plain shared state
 * without a lock, so it belongs to the GTK main thread.
 */
#include "linux/adapters/gtk/GtkDialogs.h"

#include <memory>

#include "linux/adapters/gtk/GtkKeyGuard.h"

namespace zuroru::adapters {
namespace {

GtkWindow* anchor = nullptr;

// What the response handler needs after show() has returned; the handler deletes it. The entry
// pointer is borrowed from the dialog and stays null when the alert has no field.
struct Open {
    std::function<void(const platform::AlertAnswer&)> done;
    GtkWidget* entry = nullptr;
    int buttons = 0;
};

}  // namespace

// GObject sets the anchor to null when the window goes away. The old registration is removed
// first, or the old window's end would clear the new anchor; setting the same window again returns
// early, so it is not registered twice.
void setDialogAnchor(GtkWindow* window) {
    if (anchor == window) return;
    if (anchor)
        g_object_remove_weak_pointer(G_OBJECT(anchor), reinterpret_cast<gpointer*>(&anchor));
    anchor = window;
    if (anchor) g_object_add_weak_pointer(G_OBJECT(anchor), reinterpret_cast<gpointer*>(&anchor));
}

GtkWindow* dialogAnchor() {
    return anchor;
}

void GtkDialogs::show(const platform::Alert& alert,
                      std::function<void(const platform::AlertAnswer&)> done) {
    GtkWindow* parent = nullptr;
    if (!alert.standalone && anchor && gtk_widget_get_visible(GTK_WIDGET(anchor))) parent = anchor;
    // The text goes through "%s", so a percent sign in a message is shown and not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        alert.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
        alert.message.c_str());
    if (!alert.informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.informative.c_str());
    // Window lists and window managers name the alert by its message.
    gtk_window_set_title(GTK_WINDOW(dialog), alert.message.c_str());
    if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    // Buttons keep their order from the left; the first is the default. The response id is the
    // button's index.
    auto* open = new Open{std::move(done), nullptr, int(alert.buttons.size())};
    // Three buttons are added with ids 2, 1, 0, so each response is already an index into
    // alert.buttons.
    for (int i = int(alert.buttons.size()) - 1; i >= 0; --i) {
        GtkWidget* b = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(), i);
        if (i == 0 && alert.firstIsDestructive)
            gtk_style_context_add_class(gtk_widget_get_style_context(b), "destructive-action");
    }
    if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

    if (alert.field) {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), alert.field->text.c_str());
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), alert.field->placeholder.c_str());
        // Return in the field gives the default response, button 0.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_widget_set_size_request(entry, alert.field->width, alert.field->height);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
        gtk_widget_show(entry);
        open->entry = entry;
    }

    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<Open> o(static_cast<Open*>(data));
                         platform::AlertAnswer answer;
                         // GTK's own responses are negative: closing the window gives -4, which
                         // becomes -1. With two buttons only 0 and 1 pass through.
                         answer.button = response >= 0 && response < o->buttons ? response : -1;
                         // Read before the destroy below, which takes the entry with it.
                         if (o->entry) answer.text = gtk_entry_get_text(GTK_ENTRY(o->entry));
                         gtk_widget_destroy(GTK_WIDGET(d));
                         if (o->done) o->done(answer);
                     }),
                     open);
    // Connected before the dialog is shown, so its first key press already meets the guard.
    ignoreKeysAtFirst(dialog, clock_);
    gtk_widget_show(dialog);
    if (open->entry) gtk_widget_grab_focus(open->entry);
    if (alert.activate) gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace zuroru::adapters
