#include "support/StatusNotifierHost.h"

#include <cstdio>

#include <chrono>

#include "support/WaitFor.h"

namespace zuroru::testsupport {

namespace {

const char* watcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

StatusNotifierHost::MenuEntry parseEntry(GVariant* v) {
    StatusNotifierHost::MenuEntry e;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(v, "(i@a{sv}@av)", &e.id, &props, &children);
    const char* label = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label)) e.label = label;
    gboolean b;
    if (g_variant_lookup(props, "enabled", "b", &b)) e.enabled = b;
    if (g_variant_lookup(props, "visible", "b", &b)) e.visible = b;
    int toggle;
    if (g_variant_lookup(props, "toggle-state", "i", &toggle)) e.toggleState = toggle;
    GVariantIter it;
    g_variant_iter_init(&it, children);
    GVariant* child;
    while (g_variant_iter_next(&it, "v", &child)) {
        e.children.push_back(parseEntry(child));
        g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return e;
}

}  // namespace

StatusNotifierHost::StatusNotifierHost() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(watcherXml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
                auto* host = static_cast<StatusNotifierHost*>(self);
                if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
                    const char* arg = nullptr;
                    g_variant_get(params, "(&s)", &arg);
                    std::string item = arg[0] == '/' ? std::string(sender) + arg
                                                     : std::string(arg) + "/StatusNotifierItem";
                    std::lock_guard lock(host->mutex_);
                    host->items_.push_back(item);
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            [](GDBusConnection*, const char*, const char*, const char*, const char* property,
               GError**, gpointer self) -> GVariant* {
                auto* host = static_cast<StatusNotifierHost*>(self);
                if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
                    return g_variant_new_boolean(TRUE);
                if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
                GVariantBuilder b;
                g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
                std::lock_guard lock(host->mutex_);
                for (const auto& i : host->items_) g_variant_builder_add(&b, "s", i.c_str());
                return g_variant_builder_end(&b);
            },
            nullptr,
            {}};
        objectID_ = g_dbus_connection_register_object(
            bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        ownID_ = g_bus_own_name_on_connection(
            bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const char*, gpointer self) {
                static_cast<StatusNotifierHost*>(self)->owned_ = true;
            },
            [](GDBusConnection*, const char*, gpointer self) {
                static_cast<StatusNotifierHost*>(self)->lost_ = true;
            },
            this, nullptr);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    waitFor([this] { return owned_ || lost_; }, std::chrono::seconds(10));
}

StatusNotifierHost::~StatusNotifierHost() {
    if (thread_.joinable()) {
        g_main_context_invoke(
            context_,
            [](gpointer self) -> gboolean {
                auto* host = static_cast<StatusNotifierHost*>(self);
                g_bus_unown_name(host->ownID_);
                g_dbus_connection_unregister_object(host->bus_, host->objectID_);
                g_main_loop_quit(host->loop_);
                return G_SOURCE_REMOVE;
            },
            this);
        thread_.join();
    }
    if (bus_) g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<std::string> StatusNotifierHost::items() {
    std::lock_guard lock(mutex_);
    return items_;
}

bool StatusNotifierHost::itemAddress(std::string& service, std::string& path) {
    auto all = items();
    if (all.empty()) return false;
    size_t slash = all[0].find('/');
    service = all[0].substr(0, slash);
    path = all[0].substr(slash);
    return true;
}

std::optional<std::string> StatusNotifierHost::menuPath() {
    std::string service, path;
    if (!itemAddress(service, path)) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, service.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return std::nullopt;
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    std::string menu = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    g_variant_unref(reply);
    return menu;
}

std::optional<StatusNotifierHost::MenuEntry> StatusNotifierHost::menu() {
    std::string service, path;
    auto menu = menuPath();
    if (!menu || !itemAddress(service, path)) return std::nullopt;
    // A panel asks before it shows the menu.
    GVariant* shown = g_dbus_connection_call_sync(
        bus_, service.c_str(), menu->c_str(), "com.canonical.dbusmenu", "AboutToShow",
        g_variant_new("(i)", 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (shown) g_variant_unref(shown);
    const char* none[] = {nullptr};
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, service.c_str(), menu->c_str(), "com.canonical.dbusmenu",
                                    "GetLayout", g_variant_new("(ii^as)", 0, -1, none), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return std::nullopt;
    guint revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    MenuEntry root = parseEntry(layout);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return root;
}

bool StatusNotifierHost::click(int id) {
    std::string service, path;
    auto menu = menuPath();
    if (!menu || !itemAddress(service, path)) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, service.c_str(), menu->c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        std::fprintf(stderr, "StatusNotifierHost: Event %d failed: %s\n", id, error->message);
        g_error_free(error);
    }
    return reply != nullptr;
}

bool StatusNotifierHost::secondaryActivate() {
    std::string service, path;
    if (!itemAddress(service, path)) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, service.c_str(), path.c_str(), "org.kde.StatusNotifierItem", "SecondaryActivate",
        g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

const StatusNotifierHost::MenuEntry* StatusNotifierHost::find(const MenuEntry& root,
                                                              const std::string& label) {
    if (root.label == label) return &root;
    for (const auto& c : root.children)
        if (auto* f = find(c, label)) return f;
    return nullptr;
}

}  // namespace zuroru::testsupport
