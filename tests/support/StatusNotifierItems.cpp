/*
 * Reads and drives tray items with blocking calls on the session bus. An item string is split into
 * bus name and object path, the item's Menu property gives the path of its menu object, and the
 * layout is fetched or an event sent there. The call helper carries every request, and the
 * property helper unwraps the value from a Get reply. Failures come back as null, absent, false or
 * an empty list, and a failed call also prints its error. Nothing is cached, so each operation
 * looks up the menu path again.
 */
#include "support/StatusNotifierItems.h"

#include <gio/gio.h>

#include <cstdio>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::testsupport {

namespace {

using adapters::GVariantRef;

// Turns one (id, properties, children) node into a MenuEntry, and does the same for its children
// through recursion. A property that is missing or has another type leaves the field's default, so
// an entry without "enabled" counts as enabled and one without "toggle-state" keeps -1.
MenuEntry parseEntry(GVariant* v) {
    MenuEntry e;
    GVariant* propsOut = nullptr;
    GVariant* childrenOut = nullptr;
    g_variant_get(v, "(i@a{sv}@av)", &e.id, &propsOut, &childrenOut);
    GVariantRef props{propsOut}, children{childrenOut};
    const char* label = nullptr;
    if (g_variant_lookup(props.get(), "label", "&s", &label)) e.label = label;
    // GLib writes a gboolean, which is as wide as an int, so it needs this variable; writing
    // straight into a bool field would overrun it.
    gboolean b;
    if (g_variant_lookup(props.get(), "enabled", "b", &b)) e.enabled = b;
    if (g_variant_lookup(props.get(), "visible", "b", &b)) e.visible = b;
    int toggle;
    if (g_variant_lookup(props.get(), "toggle-state", "i", &toggle)) e.toggleState = toggle;
    GVariantIter it;
    g_variant_iter_init(&it, children.get());
    GVariant* child;
    // Every step yields a new reference to the unboxed child, which the temporary GVariantRef
    // holds until the recursive call has copied what it needs.
    while (g_variant_iter_next(&it, "v", &child))
        e.children.push_back(parseEntry(GVariantRef{child}.get()));
    return e;
}

// A call on the session bus; null (and the error printed) when it failed.
GVariantRef call(const std::string& service, const std::string& path, const char* interface,
                 const char* method, GVariant* args, const GVariantType* reply = nullptr) {
    adapters::GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!bus) return nullptr;
    adapters::GErrorHolder error;
    // A reply that does not have the type given in `reply` makes the call fail, so a caller that
    // passes one can unpack the result without checking it. The call gives up after 5000 ms.
    GVariantRef result{g_dbus_connection_call_sync(
        bus.get(), service.c_str(), path.c_str(), interface, method, args, reply,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out())};
    if (error)
        std::fprintf(stderr, "StatusNotifierItems: %s.%s failed: %s\n", interface, method,
                     error.message().c_str());
    return result;
}

GVariantRef property(const std::string& service, const std::string& path, const char* interface,
                     const char* name) {
    GVariantRef reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"));
    if (!reply) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(reply.get(), "(v)", &v);
    return GVariantRef{v};
}

bool split(const std::string& item, std::string& service, std::string& path) {
    // A bus name cannot contain a slash, so the first one starts the path:
    // ":1.42/StatusNotifierItem" gives ":1.42" and "/StatusNotifierItem". A string with no slash,
    // or with nothing before it, is refused.
    size_t slash = item.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    service = item.substr(0, slash);
    path = item.substr(slash);
    return true;
}

std::optional<std::string> menuPath(const std::string& service, const std::string& path) {
    GVariantRef v = property(service, path, "org.kde.StatusNotifierItem", "Menu");
    if (!v) return std::nullopt;
    return g_variant_get_string(v.get(), nullptr);
}

}  // namespace

const MenuEntry* findEntry(const MenuEntry& root, const std::string& label) {
    if (root.label == label) return &root;
    for (const auto& c : root.children)
        if (auto* f = findEntry(c, label)) return f;
    return nullptr;
}

std::vector<std::string> watchedItems() {
    std::vector<std::string> out;
    GVariantRef v = property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
    // No watcher on the bus gives the same empty list as a watcher without items; only the printed
    // error tells them apart.
    if (!v) return out;
    GVariantIter it;
    g_variant_iter_init(&it, v.get());
    const char* item = nullptr;
    while (g_variant_iter_next(&it, "&s", &item)) out.emplace_back(item);
    return out;
}

std::optional<MenuEntry> itemMenu(const std::string& item, bool aboutToShow) {
    std::string service, path;
    if (!split(item, service, path)) return std::nullopt;
    auto menu = menuPath(service, path);
    if (!menu) return std::nullopt;
    // This has to come before GetLayout, since an application may fill its menu only when told
    // that it is about to be shown. If the call fails, the layout is still requested.
    if (aboutToShow)  // its answer (whether the layout changed) is not needed
        call(service, *menu, "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0));
    const char* none[] = {nullptr};
    // Parent 0 is the root of the menu, depth -1 asks for all levels below it, and the empty list
    // of names asks for all properties.
    GVariantRef reply = call(service, *menu, "com.canonical.dbusmenu", "GetLayout",
                             g_variant_new("(ii^as)", 0, -1, none));
    if (!reply) return std::nullopt;
    guint revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply.get(), "(u@(ia{sv}av))", &revision, &layout);
    return parseEntry(GVariantRef{layout}.get());
}

bool clickItemMenu(const std::string& item, int id) {
    std::string service, path;
    if (!split(item, service, path)) return false;
    auto menu = menuPath(service, path);
    if (!menu) return false;
    // True means the application answered the event without an error; the effect of the click may
    // come later, so a test has to wait for it.
    return bool(call(service, *menu, "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)));
}

bool secondaryActivateItem(const std::string& item) {
    std::string service, path;
    if (!split(item, service, path)) return false;
    return bool(call(service, path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                     g_variant_new("(ii)", 0, 0)));
}

}  // namespace zuroru::testsupport
