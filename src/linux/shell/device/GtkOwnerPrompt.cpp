/*
 * Asks the owner a question in a dialog and calls back with the typed text, a dismissal or a
 * timeout. A heap-allocated Question is shared by the response handler and the timer. Buttons,
 * closing and the timer all go through the dialog's response signal, where the kind of reply is
 * chosen, and a single function then releases everything and calls back.
 */
#include "linux/shell/device/GtkOwnerPrompt.h"

#include <gtk/gtk.h>

#include <cmath>

#include "linux/adapters/gtk/GtkKeyGuard.h"

namespace zuroru::shell {
namespace {

// Positive, since GTK keeps the negative response ids for its own, so a timeout can't be taken for
// a button or for closing the dialog.
constexpr int timedOutResponse = 1;

// One open question: its dialog, field, timer and completion.
struct Question {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;
    guint timer = 0;
    std::function<void(const platform::OwnerReply&)> done;
};

// The timer goes first because it holds q, which is freed here. The callback is moved out and runs
// last, so it may open another question.
void finish(Question* q, platform::OwnerReply reply) {
    if (q->timer) g_source_remove(q->timer);
    q->timer = 0;
    auto done = std::move(q->done);
    gtk_widget_destroy(q->dialog);
    delete q;
    if (done) done(reply);
}

void responded(GtkDialog*, gint response, gpointer data) {
    auto* q = static_cast<Question*>(data);
    if (response == timedOutResponse) return finish(q, {platform::OwnerReply::Kind::timedOut, ""});
    // The text is read while the entry still exists; finish destroys it with the dialog.
    if (response == GTK_RESPONSE_ACCEPT)
        return finish(q,
                      {platform::OwnerReply::Kind::sent, gtk_entry_get_text(GTK_ENTRY(q->entry))});
    // "Dismiss", the close button, Escape.
    finish(q, {platform::OwnerReply::Kind::dismissed, ""});
}

gboolean timedOut(gpointer data) {
    auto* q = static_cast<Question*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to keep finish from
    // removing it as well. The response below runs finish before it returns: q is freed by then
    // and must not be used after it.
    q->timer = 0;
    gtk_dialog_response(GTK_DIALOG(q->dialog), timedOutResponse);
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkOwnerPrompt::ask(const std::string& question, double timeoutSeconds,
                         std::function<void(const platform::OwnerReply&)> done) {
    auto* q = new Question;
    q->done = std::move(done);
    // The question is shown as plain text, never as markup or a format.
    q->dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                       GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(q->dialog), "%s", question.c_str());
    gtk_window_set_title(GTK_WINDOW(q->dialog), title);
    gtk_dialog_add_button(GTK_DIALOG(q->dialog), sendLabel, GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(q->dialog), dismissLabel, GTK_RESPONSE_REJECT);
    gtk_dialog_set_default_response(GTK_DIALOG(q->dialog), GTK_RESPONSE_ACCEPT);

    q->entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(q->entry), placeholder);
    gtk_entry_set_activates_default(GTK_ENTRY(q->entry), TRUE);  // Return sends
    gtk_widget_set_size_request(q->entry, 320, 24);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(q->dialog));
    gtk_box_pack_start(GTK_BOX(area), q->entry, FALSE, FALSE, 0);

    gtk_window_set_keep_above(GTK_WINDOW(q->dialog), TRUE);
    gtk_window_set_urgency_hint(GTK_WINDOW(q->dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(q->dialog), GTK_WIN_POS_CENTER);
    g_signal_connect(q->dialog, "response", G_CALLBACK(responded), q);

    // Limits are held between zero and a day: 2.5 s gives 2500 ms, -5 gives 0, and 100000 s is cut
    // to 86400 s, or 86400000 ms, which fits a guint. Finiteness is tested first because clamp
    // lets NaN through, and converting that to an integer is undefined.
    double ms = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.0, 86400.0) * 1000 : 0;
    q->timer = g_timeout_add(guint(ms), timedOut, q);

    adapters::ignoreKeysAtFirst(q->dialog, clock_);
    gtk_widget_show_all(q->dialog);
    gtk_widget_grab_focus(q->entry);
    // Take the focus from whatever application is in front, so the person can type at once.
    gtk_window_present_with_time(GTK_WINDOW(q->dialog), GDK_CURRENT_TIME);
}

}  // namespace zuroru::shell
