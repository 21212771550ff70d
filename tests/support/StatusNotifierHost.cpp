/*
 * Claims the StatusNotifier watcher name on the session bus and answers for it from a GLib loop on
 * a thread of its own. Items that register are appended to a list, which the test's thread reads
 * through copies taken under the mutex. The menu and activation methods take the first item of
 * that list and pass it to the free functions for items, which make blocking bus calls on the
 * caller's thread. The constructor waits until the name is won or refused, so a test should check
 * owned() before it relies on the host.
 */
#include "support/StatusNotifierHost.h"

#include <chrono>
#include <memory>

#include "support/WaitFor.h"

namespace zuroru::testsupport {

namespace {

// The constructor registers interfaces[0] of this description, so the watcher interface has to
// stay the first one in it.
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

}  // namespace

StatusNotifierHost::StatusNotifierHost() {
    context_.reset(g_main_context_new());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    // Without a session bus no thread starts: owned() stays false, the item list stays empty and
    // the destructor has nothing to stop.
    if (!bus_) return;
    thread_ = std::thread([this] {
        // GDBus delivers method calls and name callbacks to the context that is the thread's
        // default when the object is registered and the name requested. The push must therefore
        // come before both, or the callbacks would go to a context that this loop does not run.
        g_main_context_push_thread_default(context_.get());
        std::unique_ptr<GDBusNodeInfo, adapters::GFreeWith<g_dbus_node_info_unref>> info{
            g_dbus_node_info_new_for_xml(watcherXml, nullptr)};
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
                auto* host = static_cast<StatusNotifierHost*>(self);
                if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
                    const char* arg = nullptr;
                    g_variant_get(params, "(&s)", &arg);
                    // An item may send either an object path or a bus name. From sender ":1.42",
                    // the argument "/Tray" is stored as ":1.42/Tray"; the argument
                    // "org.example.App" is stored as "org.example.App/StatusNotifierItem".
                    std::string item = arg[0] == '/' ? std::string(sender) + arg
                                                     : std::string(arg) + "/StatusNotifierItem";
                    std::lock_guard lock(host->mutex_);
                    // Entries are only appended, in order of arrival, so the first one stays the
                    // item that the menu methods use.
                    host->items_.push_back(item);
                }
                // RegisterStatusNotifierHost also ends here and gets the same empty reply, with
                // nothing recorded.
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
        // The object is registered before the name is requested, so a client that sees the name
        // appear can already call it.
        objectID_ =
            g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                              info->interfaces[0], &vtable, this, nullptr, nullptr);
        // Without queueing, a name held by another watcher is reported as lost at once, and the
        // constructor's wait can end early instead of running its full ten seconds.
        ownID_ = g_bus_own_name_on_connection(
            bus_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const char*, gpointer self) {
                static_cast<StatusNotifierHost*>(self)->owned_ = true;
            },
            [](GDBusConnection*, const char*, gpointer self) {
                static_cast<StatusNotifierHost*>(self)->lost_ = true;
            },
            this, nullptr);
        g_main_loop_run(loop_.get());
        g_main_context_pop_thread_default(context_.get());
    });
    waitFor([this] { return owned_ || lost_; }, std::chrono::seconds(10));
}

StatusNotifierHost::~StatusNotifierHost() {
    if (thread_.joinable()) {
        // The loop's thread owns the context, so the cleanup is queued to run there, between
        // callbacks and not beside them. The join then ensures that no callback can still use this
        // object when its members are destroyed.
        g_main_context_invoke(
            context_.get(),
            [](gpointer self) -> gboolean {
                auto* host = static_cast<StatusNotifierHost*>(self);
                g_bus_unown_name(host->ownID_);
                g_dbus_connection_unregister_object(host->bus_.get(), host->objectID_);
                g_main_loop_quit(host->loop_.get());
                return G_SOURCE_REMOVE;
            },
            this);
        thread_.join();
    }
    // Then the connection, the loop and the context go, in that order.
}

std::vector<std::string> StatusNotifierHost::items() {
    std::lock_guard lock(mutex_);
    return items_;
}

std::optional<std::string> StatusNotifierHost::firstItem() {
    auto all = items();
    if (all.empty()) return std::nullopt;
    return all[0];
}

std::optional<StatusNotifierHost::MenuEntry> StatusNotifierHost::menu() {
    // firstItem() returns a copy and has released the mutex by now, so the loop's thread can still
    // record registrations while the menu calls block.
    auto item = firstItem();
    return item ? itemMenu(*item) : std::nullopt;
}

bool StatusNotifierHost::click(int id) {
    auto item = firstItem();
    return item && clickItemMenu(*item, id);
}

bool StatusNotifierHost::secondaryActivate() {
    auto item = firstItem();
    return item && secondaryActivateItem(*item);
}

}  // namespace zuroru::testsupport
