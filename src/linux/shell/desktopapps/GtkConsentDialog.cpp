/*
 * Asks a yes-or-no question in a GTK message dialog and reports the answer through a callback,
 * without blocking the caller. The callback travels in a heap-allocated Open attached to the
 * dialog's response signal, so several questions can be open at once without sharing state. The
 * response handler ends the exchange: it frees the Open, destroys the dialog and then calls back.
 */
#include "linux/shell/desktopapps/GtkConsentDialog.h"

#include "desktopapps/DesktopAppConsent.h"
#include "linux/adapters/gtk/GtkKeyGuard.h"

namespace zuroru::shell {
namespace {

struct Open {
    std::function<void(const platform::ConsentAnswer&)> done;
};

// The callback is moved out before its holder is deleted and runs last, when the dialog is gone
// and nothing here is touched afterwards, so it may itself ask the next question.
void responded(GtkDialog* dialog, gint response, gpointer data) {
    auto* open = static_cast<Open*>(data);
    auto done = std::move(open->done);
    delete open;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // "Don't Allow", the close button and Escape all decline.
    if (done) done({response == GTK_RESPONSE_ACCEPT, ""});
}

}  // namespace

void GtkConsentDialog::ask(const platform::ConsentQuestion& question,
                           std::function<void(const platform::ConsentAnswer&)> done) {
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    const std::string title = DesktopAppConsent::questionTitle(displayName_, question);
    // Names come from desktop files: shown as plain text, never as markup or a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             DesktopAppConsent::questionDetail(question).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), DesktopAppConsent::declineLabel, GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), DesktopAppConsent::allowLabel, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    gtk_window_set_position(GTK_WINDOW(dialog),
                            parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // From here the Open belongs to the response handler, which deletes it.
    g_signal_connect(dialog, "response", G_CALLBACK(responded), new Open{std::move(done)});
    adapters::ignoreKeysAtFirst(dialog, clock_);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace zuroru::shell
