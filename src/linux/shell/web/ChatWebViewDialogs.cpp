// The page's script dialogs, its file chooser and its camera and microphone requests. Dialogs
// attach to the main window when it is on screen, else stand on their own.
#include "base/Log.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/gtk/GtkDialogs.h"
#include "linux/shell/web/ChatWebView.h"

namespace zuroru::shell {

// Turns the engine's dialog into an alert in which button 0 means yes, so the answer handler only
// has to test for that index. A plain alert has no result and is merely closed. Returning TRUE
// tells WebKit that the dialog is handled here, so it shows none of its own.
gboolean ChatWebView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    platform::Alert alert;
    alert.message = webkit_script_dialog_get_message(dialog);
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            alert.buttons = {"OK"};
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
            // The labels depend on the message. Their order matters: whatever comes first is
            // reported as button 0 and counts as consent below.
            auto buttons = WebPolicy::confirmButtons(alert.message);
            alert.buttons = {buttons.first, buttons.second};
            alert.warning = buttons.destructive;
            alert.firstIsDestructive = buttons.destructive;
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
            alert.buttons = {"OK", "Cancel"};
            alert.field = platform::Alert::TextField{text ? text : "", "", 280, 24};
            break;
        }
    }
    // Answered when the alert closes; the engine waits for it.
    webkit_script_dialog_ref(dialog);
    // The handler captures the dialog and its type but not the view, so it touches no member of
    // this object when it runs.
    static_cast<ChatWebView*>(self)->dialogs_.show(
        alert, [dialog, type](const platform::AlertAnswer& a) {
            // The second button of a confirmation gives index 1 and so sets false. A cancelled
            // prompt sets no text at all, which the page receives as null rather than as an empty
            // string.
            if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
                type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
                webkit_script_dialog_confirm_set_confirmed(dialog, a.button == 0);
            else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && a.button == 0)
                webkit_script_dialog_prompt_set_text(dialog, a.text.c_str());
            // Closing lets the waiting page script go on, so it comes after the result is set and
            // before our reference is dropped.
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        });
    return TRUE;
}

gboolean ChatWebView::onFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                    gpointer) {
    // For a view outside a window GTK returns the topmost ancestor, possibly the view itself, so
    // the type is checked before the cast.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent =
        GTK_IS_WINDOW(top) && gtk_widget_get_visible(top) ? GTK_WINDOW(top) : nullptr;
    // The chooser and the request are held until the answer, whose handler releases them.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                         webkit_file_chooser_request_get_select_multiple(request));
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         // Both guards adopt references made in the enclosing function, one from
                         // creating the chooser and one retained for the request, and release them
                         // when this handler returns, on either branch.
                         adapters::GRef<GtkNativeDialog> dialog{d};
                         adapters::GRef<WebKitFileChooserRequest> held{
                             static_cast<WebKitFileChooserRequest*>(data)};
                         auto* req = held.get();
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                             std::vector<const char*> paths;
                             for (GSList* f = files; f; f = f->next)
                                 paths.push_back(static_cast<const char*>(f->data));
                             // The engine reads up to a null entry: two chosen files make an array
                             // of three.
                             paths.push_back(nullptr);
                             webkit_file_chooser_request_select_files(req, paths.data());
                             // The paths array only borrows these strings, so they are freed after
                             // the engine's call.
                             g_slist_free_full(files, g_free);
                         } else {
                             webkit_file_chooser_request_cancel(req);
                         }
                     }),
                     adapters::GRef<WebKitFileChooserRequest>::retain(request).release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

// Answers at once from the controller's verdict: anything other than grant is denied.
gboolean ChatWebView::onPermission(WebKitWebView*, WebKitPermissionRequest* request,
                                   gpointer self) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;  // the engine's default
    // The engine names no requesting document: the main frame's committed one is judged (its
    // current address may already be a navigation's target).
    auto* me = static_cast<ChatWebView*>(self);
    const std::string& document = me->committedURI_;
    if (me->controller_->mediaPermission(document) == WebPolicy::MediaAnswer::grant) {
        webkit_permission_request_allow(request);
    } else {
        base::log("refused the camera and microphone to " + WebPolicy::addressForLog(document));
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

}  // namespace zuroru::shell
