// A stand-in for the login manager on a private system bus, for the headless Wayland session
// of scripts/lib/session.sh: the desktop shell will not start unless someone owns
// org.freedesktop.login1, and these machines run no login manager. It answers that there are
// no sessions, seats or users, and that the machine can neither sleep nor power off; an
// inhibitor lock is a pipe whose other end it keeps.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// GDBus checks calls against this description and refuses undeclared methods itself. A method
// added here without its own branch in call() would get the string reply of the last branch,
// whatever type it declares.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetUser"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetUserByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSeat"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="ListSessions"><arg type="a(susso)" direction="out"/></method>
    <method name="ListSeats"><arg type="a(so)" direction="out"/></method>
    <method name="ListUsers"><arg type="a(uso)" direction="out"/></method>
    <method name="ListInhibitors"><arg type="a(ssssuu)" direction="out"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <method name="CanPowerOff"><arg type="s" direction="out"/></method>
    <method name="CanReboot"><arg type="s" direction="out"/></method>
    <method name="CanSuspend"><arg type="s" direction="out"/></method>
    <method name="CanHibernate"><arg type="s" direction="out"/></method>
    <method name="CanHybridSleep"><arg type="s" direction="out"/></method>
    <method name="CanSuspendThenHibernate"><arg type="s" direction="out"/></method>
    <method name="CanRebootToBootLoaderMenu"><arg type="s" direction="out"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
    <signal name="PrepareForShutdown"><arg type="b"/></signal>
    <signal name="SessionNew"><arg type="s"/><arg type="o"/></signal>
    <signal name="SessionRemoved"><arg type="s"/><arg type="o"/></signal>
    <property name="PreparingForSleep" type="b" access="read"/>
    <property name="PreparingForShutdown" type="b" access="read"/>
  </interface>
</node>)xml";

// Answers Inhibit with the read end of a new pipe and keeps the write end open. If the pipe cannot
// be made, the caller gets the system's reason as an error and no descriptor.
void inhibit(GDBusMethodInvocation* invocation) {
    int ends[2];
    // Close-on-exec is set as the pipe is made, so a program started from this process would not
    // inherit either end.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "pipe: %s",
                                              strerror(errno));
        return;
    }
    // The caller holds the lock while it keeps its end; this end stays open for as long as
    // the stand-in runs, which is the session's lifetime.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[0], 1);
    // The 0 is not a descriptor but an index into the list sent along with the reply: its first
    // and only entry.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                            fds);
    // Drops only this function's reference; the reply holds its own for as long as it needs the
    // list.
    g_object_unref(fds);
}

// Picks the answer by method name alone and ignores the arguments, since no session, user or seat
// exists whatever is asked for. Each branch answers the invocation exactly once.
void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
          GDBusMethodInvocation* invocation, gpointer) {
    auto is = [&](const char* name) { return std::strcmp(method, name) == 0; };
    if (is("GetSession") || is("GetSessionByPID")) {
        // The two lookups fail under different error names, by id and by process, so that a caller
        // testing for the login manager's own error recognises it.
        g_dbus_method_invocation_return_dbus_error(invocation,
                                                   is("GetSession")
                                                       ? "org.freedesktop.login1.NoSuchSession"
                                                       : "org.freedesktop.login1.NoSessionForPID",
                                                   "this session runs without a login manager");
    } else if (is("GetUser") || is("GetUserByPID")) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchUser",
                                                   "this session runs without a login manager");
    } else if (is("GetSeat")) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchSeat",
                                                   "this session runs without a login manager");
    } else if (is("ListSessions")) {
        // An empty array has no element to take a type from, so the text states it. The comma
        // before the closing bracket makes a tuple of one, the form a reply needs; the three lists
        // below work the same way.
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@a(susso) [],)"));
    } else if (is("ListSeats")) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@a(so) [],)"));
    } else if (is("ListUsers")) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@a(uso) [],)"));
    } else if (is("ListInhibitors")) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@a(ssssuu) [],)"));
    } else if (is("Inhibit")) {
        inhibit(invocation);
    } else {  // the Can... questions
        // Every method left over returns a single string, so one answer fits them all. "na" is the
        // login manager's word for an action that is not available.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", "na"));
    }
}

// Both declared properties are booleans that ask whether the machine is about to sleep or shut
// down. The answer is no for either, so the name is not checked.
GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                   gpointer) {
    return g_variant_new_boolean(FALSE);
}

// Runs once the bus is connected but before the name is requested. Exporting the object here means
// that whoever sees the name appear can call it at once.
void acquired(GDBusConnection* bus, const char*, gpointer data) {
    // The parsed description from main(), passed as user data. It is only borrowed here and stays
    // alive for the whole run.
    auto* info = static_cast<GDBusNodeInfo*>(data);
    static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
    GError* error = nullptr;
    if (!g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0],
                                           &vtable, nullptr, nullptr, &error)) {
        g_printerr("logind stand-in: %s\n", error->message);
        // Without its object the name would be owned but answer nothing, so the process ends
        // before it gets that far.
        exit(1);
    }
}

void named(GDBusConnection*, const char* name, gpointer) {
    g_print("logind stand-in: owns %s\n", name);
}

// Called when the system bus cannot be reached as well as when the name is taken or lost. The
// connection may be null in the first case, so only the name is used.
void lost(GDBusConnection*, const char* name, gpointer) {
    g_printerr("logind stand-in: could not own %s on the system bus\n", name);
    exit(1);
}

}  // namespace

int main() {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Returns at once. The connection, the export in acquired() and the name request follow in
    // that order from the main loop below, so nothing is served until it runs.
    g_bus_own_name(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
                   acquired, named, lost, info, nullptr);
    // Nothing here quits the loop, so the process, and with it the pipe ends kept by inhibit(),
    // lasts until lost(), a failed export or something outside ends it.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
