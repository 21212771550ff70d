// The device agent's desktop adapters against the real display (the test session's Xvfb and
// window manager): the active application and the window list, the clipboard, the owner
// question dialog and image decoding.
#include <gtest/gtest.h>
// X11 headers define macros (None, Bool) that must come after the test framework.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "base/Clock.h"
#include "base/VirtualClock.h"
#include "device/DeviceTools.h"
#include "linux/adapters/glib/DesktopWorkspace.h"
#include "linux/adapters/gtk/GtkKeyGuard.h"
#include "linux/adapters/gtk/GtkSelectionClipboard.h"
#include "linux/adapters/gtk/PixbufImageDecoder.h"
#include "linux/adapters/process/Proc.h"
#include "linux/adapters/x11/X11WindowServer.h"
#include "linux/adapters/x11/X11Windows.h"
#include "linux/shell/device/GtkOwnerPrompt.h"
#include "platform/ImageDecoder.h"
#include "platform/OwnerPrompt.h"
#include "platform/ProcessRunner.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "support/MainLoop.h"

using namespace zuroru;

namespace {

using testsupport::runMainLoopUntil;

// Gives each test a working GTK and X11 display and cleans up the windows it opened. The helpers
// wait for the window manager, which acts on its own time, by turning the main loop until the
// expected state shows.
class DesktopAdaptersTest : public testing::Test {
  protected:
    void SetUp() override {
        // gtk_init_check reports a missing display where gtk_init would end the process, so the
        // tests can be skipped there.
        if (!gtk_init_check(nullptr, nullptr) || !adapters::x11::display())
            GTEST_SKIP() << "needs an X11 display";
    }
    void TearDown() override {
        // GTK owns its toplevel windows and the vector only borrows them, so destroying is what
        // closes them. The loop is then drained so that leftover events do not reach the next
        // test.
        for (GtkWidget* w : windows) gtk_widget_destroy(w);
        runMainLoopUntil([] { return !g_main_context_pending(nullptr); });
    }
    // A window of this process, shown and made active.
    Window showWindow(const char* title) {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(w), title);
        gtk_window_set_default_size(GTK_WINDOW(w), 300, 200);
        gtk_widget_show_all(w);
        gtk_window_present_with_time(GTK_WINDOW(w), GDK_CURRENT_TIME);
        windows.push_back(w);
        // The X window exists only once the widget is realized, which showing it has done.
        Window xid = GDK_WINDOW_XID(gtk_widget_get_window(w));
        // Waiting until this window is active fixes the stacking order before the next one opens.
        // It is an EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(runMainLoopUntil([xid] { return adapters::x11::activeWindow() == xid; }))
            << title;
        return xid;
    }
    // Keeps only this process's windows, in the order the window server lists them, so other
    // programs on the display do not disturb the comparisons.
    std::vector<platform::WindowEntry> ours() {
        std::vector<platform::WindowEntry> mine;
        for (const auto& e : adapters::X11WindowServer().onScreenWindows())
            if (e.pid == getpid()) mine.push_back(e);
        return mine;
    }
    // In the order of showWindow() calls, so index 1 is the second window shown.
    std::vector<GtkWidget*> windows;
};

TEST_F(DesktopAdaptersTest, FrontmostApplicationAndWindowListFollowTheActiveWindow) {
    showWindow("Probe one \u2713");
    showWindow("Probe two");
    auto app = adapters::DesktopWorkspace().frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, getpid());
    EXPECT_FALSE(app->name.empty());

    // Front to back, with UTF-8 titles.
    EXPECT_EQ(ours(), (std::vector<platform::WindowEntry>{{getpid(), 0, "Probe two"},
                                                          {getpid(), 0, "Probe one \u2713"}}));
    // A minimised window is not on screen.
    gtk_window_iconify(GTK_WINDOW(windows[1]));
    // The window manager minimises at a later moment, so the list is polled until it drops from
    // two entries to one.
    EXPECT_TRUE(runMainLoopUntil([this] { return ours().size() == 1; }));
    EXPECT_EQ(ours().at(0).title, "Probe one \u2713");
}

TEST_F(DesktopAdaptersTest, DesktopFileIdentifiesAnApplicationByItsWindowClass) {
    // Desktop files of the session's data folder are found by StartupWMClass or by their id.
    if (!g_getenv("ZURORU_SESSION_DIR")) GTEST_SKIP() << "writes desktop files: test session only";
    std::string apps = std::string(g_get_user_data_dir()) + "/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    g_file_set_contents((apps + "/org.example.Probe.desktop").c_str(),
                        "[Desktop Entry]\nType=Application\nName=Probe Editor\nExec=sh "
                        "%U\nStartupWMClass=ProbeWM\n",
                        -1, nullptr);
    // This file has no StartupWMClass, so it can be matched by its id alone; the one above has an
    // id unlike its window class and so tests the other route.
    g_file_set_contents((apps + "/probeclass.desktop").c_str(),
                        "[Desktop Entry]\nType=Application\nName=Probe Class\nExec=true\n", -1,
                        nullptr);
    // The desktop-file index notices new files a moment later.
    runMainLoopUntil([] {
        return adapters::DesktopWorkspace::identify({7, "", "x", "ProbeClass"}).bundleID ==
               "probeclass";
    });
    // The class differs from StartupWMClass=ProbeWM in case only and must still match; the pid is
    // passed through unchanged.
    auto byWMClass = adapters::DesktopWorkspace::identify({123, "", "probe", "probewm"});
    EXPECT_EQ(byWMClass, (platform::RunningApp{"Probe Editor", "org.example.Probe", 123}));
    // The class ProbeClass finds the id probeclass, again regardless of case.
    auto byID = adapters::DesktopWorkspace::identify({7, "", "x", "ProbeClass"});
    EXPECT_EQ(byID, (platform::RunningApp{"Probe Class", "probeclass", 7}));
    // Both class names are empty, so the application id alone has to lead to the desktop file.
    auto byGtkID = adapters::DesktopWorkspace::identify({8, "org.example.Probe", "", ""});
    EXPECT_EQ(byGtkID.bundleID, "org.example.Probe");
    // With no desktop file to match, the class ZzNone serves as the name and the bundle id stays
    // empty.
    auto none = adapters::DesktopWorkspace::identify({9, "", "zz-none", "ZzNone"});
    EXPECT_EQ(none, (platform::RunningApp{"ZzNone", "", 9}));
    // The checks above are EXPECTs, which carry on after a failure, so the files are removed even
    // then.
    unlink((apps + "/org.example.Probe.desktop").c_str());
    unlink((apps + "/probeclass.desktop").c_str());
}

TEST_F(DesktopAdaptersTest, ClipboardRoundTripsText) {
    adapters::GtkSelectionClipboard clipboard;
    clipboard.setText("h\u00e9llo \U0001F600");
    // The outer optional tells whether the callback has run, the inner one whether there was text.
    // An empty clipboard would thus end the wait and fail the comparison, not run into the
    // time-out.
    std::optional<std::optional<std::string>> got;
    clipboard.requestText([&](std::optional<std::string> text) { got = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "h\u00e9llo \U0001F600");
}

// The first widget at or inside `root` (depth first) that `matches`.
template <class Match>
GtkWidget* findWidget(GtkWidget* root, const Match& matches) {
    // The root is tested before its children, so a match higher up wins over one inside it.
    if (matches(root)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next)
        found = findWidget(GTK_WIDGET(l->data), matches);
    // The list is a new one but the widgets in it are borrowed, so only the list is freed.
    g_list_free(children);
    return found;
}

GtkWidget* findChild(GtkWidget* root, GType type) {
    // The type check accepts subclasses too.
    return findWidget(root, [type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
}

// The button with this label anywhere inside `widget` (the dialog's action area included).
GtkWidget* buttonLabelled(GtkWidget* widget, const char* label) {
    // A button without a text label returns null here, which g_strcmp0 compares as unequal without
    // crashing.
    return findWidget(widget, [label](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), label) == 0;
    });
}

// The owner dialogs open now, newest last.
std::vector<GtkWidget*> ownerDialogs() {
    // Picks out visible message dialogs among all toplevels of the process, so a dialog that is
    // hidden or closed no longer counts.
    std::vector<GtkWidget*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    return found;
}

TEST_F(DesktopAdaptersTest, OwnerQuestionDialogSendsDismissesAndTimesOut) {
    using Kind = platform::OwnerReply::Kind;
    base::SteadyClock clock;
    shell::GtkOwnerPrompt prompt(clock);
    std::vector<platform::OwnerReply> replies;
    auto record = [&](const platform::OwnerReply& r) { replies.push_back(r); };

    // The tags would vanish if the text were read as markup, and the %s would be replaced if it
    // were used as a format string.
    prompt.ask("Lunch at <b>noon</b>? %s", 60, record);
    prompt.ask("Second question", 60, record);
    ASSERT_TRUE(runMainLoopUntil([] { return ownerDialogs().size() == 2; }));
    for (GtkWidget* d : ownerDialogs()) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Vesk asks");
        GtkWidget* entry = findChild(d, GTK_TYPE_ENTRY);
        ASSERT_TRUE(entry);
        EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "Your answer");
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(d)), entry);
        EXPECT_TRUE(buttonLabelled(d, "Send"));
        EXPECT_TRUE(buttonLabelled(d, "Dismiss"));
    }
    // Each question has its own dialog; the question is shown as plain text: a label shows it
    // as written (markup would show "Lunch at noon?"), and markup is off.
    const std::string question = "Lunch at <b>noon</b>? %s";
    int shown = 0;
    for (GtkWidget* d : ownerDialogs()) {
        // Starts as TRUE, so the check below fails if the property is never read.
        gboolean markup = TRUE;
        g_object_get(d, "secondary-use-markup", &markup, nullptr);
        GtkWidget* label = findWidget(d, [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && question == gtk_label_get_text(GTK_LABEL(w));
        });
        // The dialog with the other question has no such label and is passed over; exactly one of
        // the two must match, hence the count of 1.
        if (!label) continue;
        ++shown;
        EXPECT_FALSE(markup);
        EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(label)));
    }
    EXPECT_EQ(shown, 1);

    // Typing and Return sends the text exactly as typed.
    GtkWidget* first = ownerDialogs()[0];
    GtkWidget* entry = findChild(first, GTK_TYPE_ENTRY);
    gtk_entry_set_text(GTK_ENTRY(entry), "  yes ");
    // Activating the entry triggers the same signal as Return in it, without going through a key
    // event.
    gtk_widget_activate(entry);
    ASSERT_TRUE(runMainLoopUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0], (platform::OwnerReply{Kind::sent, "  yes "}));

    // The first dialog has been answered, so index 0 is now the second question. at() throws if no
    // dialog is left, where [] would read past the end.
    gtk_button_clicked(GTK_BUTTON(buttonLabelled(ownerDialogs().at(0), "Dismiss")));
    ASSERT_TRUE(runMainLoopUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[1].kind, Kind::dismissed);

    // This prompt runs on a real clock, so the 0.2 s pass while the loop turns and nobody answers.
    prompt.ask("Anyone?", 0.2, record);
    ASSERT_TRUE(runMainLoopUntil([&] { return replies.size() == 3; }));
    EXPECT_EQ(replies[2].kind, Kind::timedOut);
    EXPECT_TRUE(runMainLoopUntil([] { return ownerDialogs().empty(); }));
}

// A key press as the keyboard would send it to `window`.
bool press(GtkWidget* window, guint keyval) {
    // Builds the event by hand and passes it straight to the widget, so it is handled before this
    // returns and does not depend on which window has the keyboard focus. The result tells whether
    // something consumed the key.
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops its reference to the window, so it must be given one of its own.
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // Looks up a physical key for the symbol in the current keymap; if there is none, the hardware
    // code stays 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0)
        e->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    bool handled = gtk_widget_event(window, e);
    gdk_event_free(e);
    return handled;
}

// A question that comes up while the person types elsewhere: Return and space of its first
// half second are dropped (other keys reach the field), later ones answer it.
TEST_F(DesktopAdaptersTest, OwnerQuestionDropsTheActivatingKeysOfItsFirstHalfSecond) {
    // Time moves only when the test advances it, so both sides of the limit can be tested to the
    // millisecond.
    base::VirtualClock clock;
    shell::GtkOwnerPrompt prompt(clock);
    std::vector<platform::OwnerReply> replies;
    prompt.ask("Still there?", 60, [&](const platform::OwnerReply& r) { replies.push_back(r); });
    ASSERT_TRUE(runMainLoopUntil([] { return ownerDialogs().size() == 1; }));
    GtkWidget* dialog = ownerDialogs()[0];
    GtkWidget* entry = findChild(dialog, GTK_TYPE_ENTRY);

    press(dialog, GDK_KEY_p);
    // A dropped key must be reported as handled, or it would travel on to the entry or the default
    // button.
    for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_space})
        EXPECT_TRUE(press(dialog, key)) << key;
    // One millisecond before the span ends Return is still dropped. The entry then holds only p,
    // which shows that the letter got through and the space did not.
    clock.advance(adapters::keyGuardSpan - std::chrono::milliseconds(1));
    EXPECT_TRUE(press(dialog, GDK_KEY_Return));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "p");
    EXPECT_TRUE(replies.empty());

    // Now exactly the whole span has passed, and the keys count from this moment: space is typed
    // after the p and Return sends both.
    clock.advance(std::chrono::milliseconds(1));
    press(dialog, GDK_KEY_space);
    press(dialog, GDK_KEY_Return);
    ASSERT_TRUE(runMainLoopUntil([&] { return !replies.empty(); }));
    EXPECT_EQ(replies[0], (platform::OwnerReply{platform::OwnerReply::Kind::sent, "p "}));
}

TEST_F(DesktopAdaptersTest, ImagesDecodeToTheirSize) {
    // An opaque picture 3 pixels wide and 2 high; unequal sides would expose swapped dimensions.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    gchar* png = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    // PNG data contains zero bytes, so the length has to be given.
    std::string bytes(png, size);
    g_free(png);

    adapters::PixbufImageDecoder decoder;
    EXPECT_EQ(decoder.decodedSize(bytes), (platform::PixelSize{3, 2}));
    // PNG stores its dimensions in bytes 16 to 23, so the first half still holds them; no size
    // here means that a readable header alone is not enough.
    EXPECT_EQ(decoder.decodedSize(bytes.substr(0, bytes.size() / 2)), std::nullopt);
    EXPECT_EQ(decoder.decodedSize("not an image"), std::nullopt);
    EXPECT_EQ(decoder.decodedSize(""), std::nullopt);
}

TEST_F(DesktopAdaptersTest, ScreenshotThroughTheImageTools) {
    // Declared before the runner that is built on it, so it is destroyed after it.
    adapters::ChildGroups children;
    adapters::ProcRunner processes(children);
    adapters::PixbufImageDecoder images;
    DeviceTools tools(processes, images,
                      {DeviceTools::installedShortcutsTool(), g_get_tmp_dir(), "Vesk Test"});

    Display* x = adapters::x11::display();
    int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    // The longer side is limited to 1600 and small screens are not enlarged: 1920x1080 gives 0.833
    // and so 1600x900, while 1280x800 keeps its size.
    double scale = std::min(1.0, 1600.0 / std::max(width, height));
    auto outcome = tools.screenshot();
    ASSERT_TRUE(outcome.ok) << outcome.error.value_or("");
    ASSERT_TRUE(outcome.attachment);
    EXPECT_EQ(outcome.output, "screenshot " + std::to_string(int(std::lround(width * scale))) +
                                  "x" + std::to_string(int(std::lround(height * scale))) + ", " +
                                  std::to_string(outcome.attachment->size()) + " bytes");
    EXPECT_EQ(outcome.mime, "image/jpeg");
    // A JPEG file begins with the bytes FF D8, so this checks the data itself and not just the
    // declared type.
    EXPECT_EQ(outcome.attachment->substr(0, 2), "\xFF\xD8");
    // The screenshot must leave no file of its own behind: rfind with position 0 returns 0 only
    // for names that begin with vesk-.
    for (const auto& e : std::filesystem::directory_iterator(g_get_tmp_dir()))
        EXPECT_NE(e.path().filename().string().rfind("vesk-", 0), 0u) << e.path();
}

}  // namespace
