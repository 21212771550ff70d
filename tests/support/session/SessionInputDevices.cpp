// A keyboard and a pointer for the headless Wayland session, plugged in by the tests that need
// the keyboard focus (tests/support/SessionKeyboard.h): the headless compositor starts with no
// input device, and
// a seat without a keyboard gives no Wayland client the keyboard focus, so no native window
// ever becomes the active one. The compositor's own remote-desktop interface makes virtual
// devices; it makes them on their first event, so this sends a Shift press and release and a
// pointer motion of nothing, says "ready" and keeps the session (and so the devices) open
// until it is stopped. Each SIGUSR1 presses and releases Shift, a person's key press in the
// window that has the focus, and says "tapped <n>".
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr guint32 kShiftL = 0xffe1;

bool call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
          GVariant* parameters, GVariant** reply = nullptr) {
    GError* error = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(bus, kName, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!answer) {
        g_printerr("session input devices: %s: %s\n", method, error->message);
        g_error_free(error);
        return false;
    }
    if (reply)
        *reply = answer;
    else
        g_variant_unref(answer);
    return true;
}

// A press and release of Shift on the session's keyboard.
bool tapShift(GDBusConnection* bus, const char* path) {
    return call(bus, path, kSession, "NotifyKeyboardKeysym",
                g_variant_new("(ub)", kShiftL, TRUE)) &&
           call(bus, path, kSession, "NotifyKeyboardKeysym", g_variant_new("(ub)", kShiftL, FALSE));
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_printerr("session input devices: %s\n", error->message);
        return 1;
    }
    GVariant* created = nullptr;
    if (!call(bus, "/org/gnome/Mutter/RemoteDesktop", kName, "CreateSession", nullptr, &created))
        return 1;
    const char* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    bool ok =
        call(bus, path, kSession, "Start", nullptr) && tapShift(bus, path) &&
        call(bus, path, kSession, "NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
    if (!ok) return 1;
    g_print("session input devices: ready (%s)\n", path);
    fflush(stdout);
    // The compositor closes the session, and removes the devices, when this connection goes.
    g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
                         g_printerr("session input devices: the session bus closed\n");
                         exit(1);
                     }),
                     nullptr);
    struct Tap {
        GDBusConnection* bus;
        std::string path;
        int count = 0;
    };
    static Tap tap{bus, path};
    g_unix_signal_add(
        SIGUSR1,
        +[](gpointer) -> gboolean {
            if (tapShift(tap.bus, tap.path.c_str()))
                g_print("session input devices: tapped %d\n", ++tap.count);
            fflush(stdout);
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    // Stopped before it goes: the compositor then ends this session alone, where a client that
    // vanishes has it tidy up after it, and the desktop's portal loses its own sessions then.
    static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        +[](gpointer) -> gboolean {
            call(tap.bus, tap.path.c_str(), kSession, "Stop", nullptr);
            g_main_loop_quit(loop);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    g_main_loop_run(loop);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}
