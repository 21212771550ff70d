// A GlobalShortcuts backend for the real portal frontend of the headless Wayland session
// (GNOME 43 has none): the frontend finds it through the session's XDG_DESKTOP_PORTAL_DIR
// (scripts/lib/wayland-session.sh) and the application talks to the frontend, as it does on
// desktops whose backends offer the interface.
//
// It binds every shortcut the application asks for, with a trigger description made from the
// shortcut's preferred trigger ("CTRL+ALT+space" -> "Ctrl+Alt+Space"; none without one), and
// lists them. A test drives it through its own name (tests/support/GlobalShortcutsBackend.h):
//   Activate(s id) -> (u sessions)       Activated then Deactivated, as a key press and release
//   SetTrigger(s id, s description) -> (u sessions)   the person chose another key:
//                                        ShortcutsChanged with the new description
//   Bound() -> (a(ssss))                 (session, app id, shortcut id, trigger description)
#include <gio/gio.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.zurorutest";
constexpr const char* kControlName = "org.zuroru.GlobalShortcutsTest";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kControlPath = "/org/zuroru/GlobalShortcutsTest";
constexpr const char* kInterface = "org.freedesktop.impl.portal.GlobalShortcuts";

// The order of the interfaces matters: the code picks them by index, 0 for the portal, 1 for a
// session and 2 for the test's control. GDBus also checks incoming calls against this description,
// so a handler sees only the methods and argument types declared here.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.zuroru.GlobalShortcutsTest">
    <method name="Activate"><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
    <method name="SetTrigger">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="Bound"><arg type="a(ssss)" direction="out"/></method>
  </interface>
</node>)xml";

// One bound shortcut. The trigger is the text shown to a person, not a key combination to parse,
// and is empty when the application preferred none.
struct Shortcut {
    std::string id, description, trigger;
};

struct Session {
    std::string appId;
    std::vector<Shortcut> shortcuts;
    // GDBus's id for the exported session object, which closeSession() needs to take it off the
    // bus. 0 is never a valid id.
    guint registration = 0;
};

GDBusConnection* bus = nullptr;
GDBusNodeInfo* info = nullptr;
// An entry exists exactly while its session object is exported: createSession() adds it only after
// registering, and closeSession() removes both. The handlers run one at a time on the main loop,
// so there is no lock.
std::map<std::string, Session> sessions;  // by session object path

// "CTRL+ALT+space" as a desktop shows it: "Ctrl+Alt+Space".
std::string describe(const std::string& trigger) {
    // The match is exact and in capitals. A part not found here is taken as a key name and only
    // has its first letter raised, so "space" becomes "Space" and "F5" stays as it is.
    static const std::map<std::string, std::string> modifiers = {
        {"CTRL", "Ctrl"}, {"ALT", "Alt"}, {"SHIFT", "Shift"}, {"LOGO", "Super"}, {"NUM", "Num"}};
    std::string out, part;
    std::istringstream parts(trigger);
    while (std::getline(parts, part, '+')) {
        // Skips empty parts, which also keeps shown[0] below on a real character. An empty trigger
        // yields no parts at all and so an empty description.
        if (part.empty()) continue;
        auto m = modifiers.find(part);
        std::string shown = m != modifiers.end() ? m->second : part;
        if (m == modifiers.end())
            shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
        out += (out.empty() ? "" : "+") + shown;
    }
    return out;
}

// Builds the list in the portal's form, each id with its two descriptions. The result is a
// floating reference, so it has to be handed to a call that takes it over, such as a builder or
// g_variant_new() with "@".
GVariant* shortcutList(const Session& session) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& s : session.shortcuts) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(s.description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "trigger_description",
                              g_variant_new_string(s.trigger.c_str()));
        g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(), g_variant_builder_end(&properties));
    }
    return g_variant_builder_end(&list);
}

// The shared reply of BindShortcuts and ListShortcuts: response code 0, which means success for a
// portal request, and the list under "shortcuts".
GVariant* shortcutsResult(const Session& session) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(session));
    return g_variant_new("(u@a{sv})", 0u, g_variant_builder_end(&results));
}

// Sends a signal of the portal interface with no destination, so whoever subscribed to it receives
// it. Floating parameters are taken over by the call.
void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus, nullptr, kPortalPath, kInterface, signal, parameters,
                                  nullptr);
}

// Forgets a session and takes its object off the bus; an unknown path does nothing. The object is
// unregistered first because its id is lost with the entry.
void closeSession(const std::string& path, bool tell) {
    auto it = sessions.find(path);
    if (it == sessions.end()) return;
    g_dbus_connection_unregister_object(bus, it->second.registration);
    sessions.erase(it);
    if (tell)
        g_dbus_connection_emit_signal(bus, nullptr, path.c_str(),
                                      "org.freedesktop.impl.portal.Session", "Closed", nullptr,
                                      nullptr);
}

// Serves the exported session objects. Close is the only method their interface declares, so the
// method name is not looked at, and the object's path tells which session to drop.
void sessionCall(GDBusConnection*, const char*, const char* path, const char*, const char*,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    closeSession(path, false);  // Close: the frontend asked, so it needs no Closed
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Serves the portal and the session objects alike: "version" is the only property either declares,
// so the property name is not checked.
GVariant* versionProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, gpointer) {
    return g_variant_new_uint32(1);
}

// Exports a session object at the path the caller chose and records it for later calls. A path
// that is already exported fails to register, so a live session is not overwritten.
void createSession(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char *handle = nullptr, *path = nullptr, *appId = nullptr;
    // The "&" strings point into the parameters and are not freed; what has to last is copied into
    // the Session. The null skips the options.
    g_variant_get(parameters, "(&o&o&s@a{sv})", &handle, &path, &appId, nullptr);
    static const GDBusInterfaceVTable vtable = {sessionCall, versionProperty, nullptr, {}};
    GError* error = nullptr;
    guint id = g_dbus_connection_register_object(bus, path, info->interfaces[1], &vtable, nullptr,
                                                 nullptr, &error);
    if (!id) {
        // Hands the error over to the invocation, which frees it and answers the call.
        g_dbus_method_invocation_take_error(invocation, error);
        return;
    }
    sessions[path] = Session{.appId = appId, .shortcuts = {}, .registration = id};
    g_print("global shortcuts backend: session %s for \"%s\"\n", path, appId);
    // The types are spelled out because an empty dictionary does not show its own, and the reply
    // must match the declared "ua{sv}".
    g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@u 0, @a{sv} {})"));
}

// Finds the session or answers the call with an error. After a null the caller must return without
// answering, since an invocation may be answered only once.
Session* sessionOf(const char* path, GDBusMethodInvocation* invocation) {
    auto it = sessions.find(path);
    if (it != sessions.end()) return &it->second;
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no session %s", path);
    return nullptr;
}

// Replaces the session's shortcuts with those in the call, so a second call that leaves out an
// earlier shortcut drops it. The reply lists what is now bound.
void bindShortcuts(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char *handle = nullptr, *path = nullptr, *parent = nullptr;
    GVariantIter* shortcuts = nullptr;
    // The array comes out as a newly allocated iterator, which is why both ways out of this
    // function free it.
    g_variant_get(parameters, "(&o&oa(sa{sv})&s@a{sv})", &handle, &path, &shortcuts, &parent,
                  nullptr);
    Session* session = sessionOf(path, invocation);
    if (!session) {
        g_variant_iter_free(shortcuts);
        return;
    }
    session->shortcuts.clear();
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties)) {
        // A lookup leaves its variable alone when the key is missing or has another type, so these
        // defaults become an empty description and an empty trigger.
        const char *description = "", *preferred = "";
        g_variant_lookup(properties, "description", "&s", &description);
        g_variant_lookup(properties, "preferred_trigger", "&s", &preferred);
        session->shortcuts.push_back({id, description, describe(preferred)});
        g_print("global shortcuts backend: bound %s (%s) to \"%s\"\n", id, description,
                session->shortcuts.back().trigger.c_str());
        // Each round gets its own reference to the properties. The strings borrowed from them were
        // copied by push_back, so it can be dropped now.
        g_variant_unref(properties);
    }
    g_variant_iter_free(shortcuts);
    g_dbus_method_invocation_return_value(invocation, shortcutsResult(*session));
}

void listShortcuts(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char *handle = nullptr, *path = nullptr;
    g_variant_get(parameters, "(&o&o)", &handle, &path);
    if (Session* session = sessionOf(path, invocation))
        g_dbus_method_invocation_return_value(invocation, shortcutsResult(*session));
}

void portalCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    std::string m = method;
    if (m == "CreateSession")
        createSession(parameters, invocation);
    else if (m == "BindShortcuts")
        bindShortcuts(parameters, invocation);
    else
        listShortcuts(parameters, invocation);
}

// The monotonic clock counts microseconds, so 5250999 gives 5250. It does not jump when the wall
// clock is set.
guint64 timestampMs() {
    return guint64(g_get_monotonic_time() / 1000);
}

// Sends the pair of signals for each bound shortcut with this id, in whichever session it is, and
// replies with how many it found. An id that nobody bound is no error: the reply is 0.
void activate(const char* shortcut, GDBusMethodInvocation* invocation) {
    guint reached = 0;
    for (const auto& [path, session] : sessions) {
        for (const auto& s : session.shortcuts) {
            if (s.id != shortcut) continue;
            // Both signals go out on the same connection before the reply, pressed first, so the
            // bus carries them in that order.
            for (const char* signal : {"Activated", "Deactivated"})
                emit(signal,
                     g_variant_new("(ost@a{sv})", path.c_str(), shortcut, timestampMs(),
                                   g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
            ++reached;
        }
    }
    g_print("global shortcuts backend: activated %s in %u session(s)\n", shortcut, reached);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", reached));
}

// Stores the description as given, without passing it through describe(), and announces it. The
// count is of sessions, not shortcuts: a session is told once even if two of its entries match.
void setTrigger(const char* shortcut, const char* description, GDBusMethodInvocation* invocation) {
    guint reached = 0;
    for (auto& [path, session] : sessions) {
        bool changed = false;
        for (auto& s : session.shortcuts) {
            if (s.id != shortcut) continue;
            s.trigger = description;
            changed = true;
        }
        if (!changed) continue;
        // Carries the session's whole list, not just the changed entry, so the trigger must be
        // stored before this.
        emit("ShortcutsChanged",
             g_variant_new("(o@a(sa{sv}))", path.c_str(), shortcutList(session)));
        ++reached;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", reached));
}

void controlCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    std::string m = method;
    if (m == "Activate") {
        const char* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        activate(id, invocation);
    } else if (m == "SetTrigger") {
        const char *id = nullptr, *description = nullptr;
        g_variant_get(parameters, "(&s&s)", &id, &description);
        setTrigger(id, description, invocation);
    } else {
        // Bound: one row for each shortcut, so a session that has bound nothing yet does not
        // appear.
        GVariantBuilder bound;
        g_variant_builder_init(&bound, G_VARIANT_TYPE("a(ssss)"));
        for (const auto& [path, session] : sessions)
            for (const auto& s : session.shortcuts)
                g_variant_builder_add(&bound, "(ssss)", path.c_str(), session.appId.c_str(),
                                      s.id.c_str(), s.trigger.c_str());
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ssss))", g_variant_builder_end(&bound)));
    }
}

// Also called when another process already owns the name. Ending here keeps this process from
// waiting in the queue for it while the other one answers.
void lost(GDBusConnection*, const char* name, gpointer) {
    g_printerr("global shortcuts backend: could not own %s\n", name);
    exit(1);
}

void named(GDBusConnection*, const char* name, gpointer) {
    g_print("global shortcuts backend: owns %s\n", name);
}

}  // namespace

int main() {
    GError* error = nullptr;
    info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    // When the description fails to parse the bus is not tried, so the message below prints
    // whichever error came first.
    bus = info ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
    if (!bus) {
        g_printerr("global shortcuts backend: %s\n", error->message);
        return 1;
    }
    static const GDBusInterfaceVTable portal = {portalCall, versionProperty, nullptr, {}};
    static const GDBusInterfaceVTable control = {controlCall, nullptr, nullptr, {}};
    // Both objects are exported before any name is requested, so a caller that sees a name finds
    // its object there.
    if (!g_dbus_connection_register_object(bus, kPortalPath, info->interfaces[0], &portal, nullptr,
                                           nullptr, &error) ||
        !g_dbus_connection_register_object(bus, kControlPath, info->interfaces[2], &control,
                                           nullptr, nullptr, &error)) {
        g_printerr("global shortcuts backend: %s\n", error->message);
        return 1;
    }
    // The test's name first: once the backend's name shows, both answer.
    for (const char* name : {kControlName, kBackendName})
        g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, named, lost, nullptr,
                                     nullptr);
    // The requests for the names are finished by this loop, and so is every call answered. Nothing
    // quits it: the process runs until lost() or something outside ends it.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
