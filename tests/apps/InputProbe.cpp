// A small GTK 3 window for the desktop-app input tests: a button, a text entry and a scrolled
// text. Each reports what happens to it as one line of the log file named on the command line,
// and once the window is shown it reports where each sits in the window:
//   layout <name> <x> <y> <width> <height>
//   pressed | entry <text> | caret <offset> | scrolled <value>
// With "--unique [ID]" after the log file it is a single-instance application (its id ID, by
// default ai.zuroru.InputProbe): a second start
// presents the first one's window (with the activation token it was started with) and ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

FILE* out = stdout;

void report(const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void reportLayout(GtkWidget* widget, const char* name) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
    report(std::string("layout ") + name + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(gtk_widget_get_allocated_width(widget)) + " " +
           std::to_string(gtk_widget_get_allocated_height(widget)));
}

struct Widgets {
    GtkWidget *button, *entry, *scroller;
};

GtkWidget* makeWindow();

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc > 1) out = std::fopen(argv[1], "a");
    if (!out) return 1;
    if (argc > 2 && std::string(argv[2]) == "--unique") {
        const char* id = argc > 3 ? argv[3] : "ai.zuroru.InputProbe";
        GtkApplication* app = gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS);
        g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a) {
                             static GtkWidget* window = nullptr;
                             if (!window) {
                                 window = makeWindow();
                                 gtk_window_set_application(GTK_WINDOW(window), GTK_APPLICATION(a));
                             }
                             gtk_window_present(GTK_WINDOW(window));
                         }),
                         nullptr);
        return g_application_run(G_APPLICATION(app), 1, argv);  // the arguments are ours
    }
    g_signal_connect(makeWindow(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}

namespace {

GtkWidget* makeWindow() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "ZuroRU-Probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_add(GTK_CONTAINER(window), box);

    static Widgets w;
    w.button = gtk_button_new_with_label("Press me");
    g_signal_connect(w.button, "clicked", G_CALLBACK(+[](GtkButton*) { report("pressed"); }),
                     nullptr);
    gtk_box_pack_start(GTK_BOX(box), w.button, FALSE, FALSE, 0);

    w.entry = gtk_entry_new();
    g_signal_connect(w.entry, "changed", G_CALLBACK(+[](GtkEditable* e) {
                         report(std::string("entry ") + gtk_entry_get_text(GTK_ENTRY(e)));
                     }),
                     nullptr);
    g_signal_connect(w.entry, "notify::cursor-position", G_CALLBACK(+[](GObject* e, GParamSpec*) {
                         int position = 0;
                         g_object_get(e, "cursor-position", &position, nullptr);
                         report("caret " + std::to_string(position));
                     }),
                     nullptr);
    gtk_box_pack_start(GTK_BOX(box), w.entry, FALSE, FALSE, 0);

    w.scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w.scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_ALWAYS);
    std::string lines;
    for (int i = 1; i <= 300; ++i) lines += "line " + std::to_string(i) + "\n";
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), lines.c_str(), -1);
    gtk_container_add(GTK_CONTAINER(w.scroller), text);
    gtk_box_pack_start(GTK_BOX(box), w.scroller, TRUE, TRUE, 0);
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w.scroller)),
                     "value-changed", G_CALLBACK(+[](GtkAdjustment* a) {
                         report("scrolled " + std::to_string(int(gtk_adjustment_get_value(a))));
                     }),
                     nullptr);

    // Once the first frame is drawn every widget has its place.
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                         g_idle_add(
                             +[](gpointer) -> gboolean {
                                 reportLayout(w.button, "button");
                                 reportLayout(w.entry, "entry");
                                 reportLayout(w.scroller, "scroller");
                                 return G_SOURCE_REMOVE;
                             },
                             nullptr);
                         return FALSE;
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    return window;
}

}  // namespace
