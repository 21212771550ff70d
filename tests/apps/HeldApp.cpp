// A single-instance GTK 3 application for the desktop-app tests. It stays running when its last
// window closes (it holds itself, as apps with a tray icon or a background task do), opens a
// window each time it is activated (a second start activates the running instance) and
// exports a "quit" action on the session bus. Its id is the first argument.
#include <gtk/gtk.h>

namespace {

void openWindow(GtkApplication* app) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "ZuroRU-Held");
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
    gtk_widget_show_all(window);
}

void quit(GSimpleAction*, GVariant*, gpointer app) {
    g_application_quit(G_APPLICATION(app));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !g_application_id_is_valid(argv[1])) {
        g_printerr("usage: zuroru-held-app <application id>\n");
        return 2;
    }
    GtkApplication* app = gtk_application_new(argv[1], G_APPLICATION_DEFAULT_FLAGS);
    const GActionEntry actions[] = {{"quit", quit, nullptr, nullptr, nullptr, {}}};
    g_action_map_add_action_entries(G_ACTION_MAP(app), actions, 1, app);
    g_signal_connect(app, "startup",
                     G_CALLBACK(+[](GApplication* a, gpointer) { g_application_hold(a); }),
                     nullptr);
    g_signal_connect(app, "activate",
                     G_CALLBACK(+[](GtkApplication* a, gpointer) { openWindow(a); }), nullptr);
    // The id is for this program alone; GApplication reads no arguments of its own.
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
