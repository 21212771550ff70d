#include "support/GlobalShortcutsBackend.h"

#include <gio/gio.h>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::testsupport {

namespace {

adapters::GVariantRef call(const char* method, GVariant* parameters, const char* replyType,
                           std::string* why) {
    adapters::GErrorHolder error;
    adapters::GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())};
    adapters::GVariantRef reply;
    if (bus)
        reply.reset(g_dbus_connection_call_sync(
            bus.get(), kGlobalShortcutsTestName, "/org/zuroru/GlobalShortcutsTest",
            "org.zuroru.GlobalShortcutsTest", method, parameters, G_VARIANT_TYPE(replyType),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, error.out()));
    else if (parameters)
        g_variant_unref(g_variant_ref_sink(parameters));
    if (!reply && why)
        *why = std::string("the GlobalShortcuts test backend: ") + error.messageOr("no answer");
    return reply;
}

std::optional<unsigned> count(adapters::GVariantRef reply) {
    if (!reply) return std::nullopt;
    guint32 reached = 0;
    g_variant_get(reply.get(), "(u)", &reached);
    return reached;
}

}  // namespace

std::optional<std::vector<BoundGlobalShortcut>> boundGlobalShortcuts(std::string* why) {
    adapters::GVariantRef reply = call("Bound", nullptr, "(a(ssss))", why);
    if (!reply) return std::nullopt;
    std::vector<BoundGlobalShortcut> bound;
    adapters::GVariantIterOwned items;
    {
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(a(ssss))", &iter);
        items.reset(iter);
    }
    const char *session, *appId, *id, *trigger;
    while (g_variant_iter_next(items.get(), "(&s&s&s&s)", &session, &appId, &id, &trigger))
        bound.push_back({session, appId, id, trigger});
    return bound;
}

std::optional<unsigned> activateGlobalShortcut(const std::string& id, std::string* why) {
    return count(call("Activate", g_variant_new("(s)", id.c_str()), "(u)", why));
}

std::optional<unsigned> setGlobalShortcutTrigger(const std::string& id,
                                                 const std::string& description, std::string* why) {
    return count(
        call("SetTrigger", g_variant_new("(ss)", id.c_str(), description.c_str()), "(u)", why));
}

}  // namespace zuroru::testsupport
