/*
 * Carries out the main menu's window and editing commands on whatever window the window_ callback
 * returns at that moment. The pointer is not kept between calls, so the window may come and go.
 * Editing depends on the focused widget: a WebKit view gets a named editing command, while other
 * widgets get a clipboard signal or a GtkEditable call.
 */
#include "linux/shell/app/GtkMenuWindow.h"

#include <webkit2/webkit2.h>

namespace zuroru::shell {

namespace {

// The switch has no default, so a compiler can warn when a new EditCommand has no case. The remove
// command leaves the switch and takes the literal name below it.
const char* webKitCommand(EditCommand command) {
    switch (command) {
        case EditCommand::undo:
            return WEBKIT_EDITING_COMMAND_UNDO;
        case EditCommand::redo:
            return WEBKIT_EDITING_COMMAND_REDO;
        case EditCommand::cut:
            return WEBKIT_EDITING_COMMAND_CUT;
        case EditCommand::copy:
            return WEBKIT_EDITING_COMMAND_COPY;
        case EditCommand::paste:
            return WEBKIT_EDITING_COMMAND_PASTE;
        case EditCommand::pasteAsPlainText:
            return WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT;
        case EditCommand::selectAll:
            return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        case EditCommand::remove:
            break;
    }
    return "Delete";
}

// The clipboard signal of a text widget for the command; none for the others.
const char* clipboardSignal(EditCommand command) {
    switch (command) {
        case EditCommand::cut:
            return "cut-clipboard";
        case EditCommand::copy:
            return "copy-clipboard";
        case EditCommand::paste:
        case EditCommand::pasteAsPlainText:
            return "paste-clipboard";
        default:
            return nullptr;
    }
}

}  // namespace

// The state belongs to the GdkWindow, which exists once the widget is realised; before that the
// answer is false.
bool GtkMenuWindow::isFullScreen() const {
    GtkWindow* window = window_();
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

void GtkMenuWindow::setFullScreen(bool on) {
    if (GtkWindow* window = window_())
        on ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
}

bool GtkMenuWindow::isMaximised() const {
    GtkWindow* window = window_();
    return window && gtk_window_is_maximized(window);
}

void GtkMenuWindow::setMaximised(bool on) {
    if (GtkWindow* window = window_())
        on ? gtk_window_maximize(window) : gtk_window_unmaximize(window);
}

void GtkMenuWindow::minimise() {
    if (GtkWindow* window = window_()) gtk_window_iconify(window);
}

void GtkMenuWindow::close() {
    if (GtkWindow* window = window_()) gtk_window_close(window);  // the main window hides instead
}

// Without a window the dialog still opens, just with no parent. The closing nullptr ends the
// property list.
void GtkMenuWindow::showAbout(const std::string& name, const std::string& version) {
    gtk_show_about_dialog(window_(), "program-name", name.c_str(), "version", version.c_str(),
                          nullptr);
}

void GtkMenuWindow::edit(EditCommand command) {
    GtkWindow* window = window_();
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    if (!focus) return;
    if (WEBKIT_IS_WEB_VIEW(focus)) {
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), webKitCommand(command));
        return;
    }
    const char* signal = clipboardSignal(command);
    // The lookup comes first because emitting a signal the widget's type lacks makes GLib warn. A
    // focused button has no "cut-clipboard", so a cut there is dropped. Undo and redo match no
    // branch and do nothing outside a web view.
    if (signal && g_signal_lookup(signal, G_OBJECT_TYPE(focus))) {
        g_signal_emit_by_name(focus, signal);
    } else if (command == EditCommand::selectAll && GTK_IS_EDITABLE(focus)) {
        // An end of -1 means the end of the text.
        gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
    } else if (command == EditCommand::remove && GTK_IS_EDITABLE(focus)) {
        gtk_editable_delete_selection(GTK_EDITABLE(focus));
    }
}

}  // namespace zuroru::shell
