/*
 * Shows an unread-style number on docks by keeping a count and a visibility flag and publishing
 * them on the session bus. setBadge updates both under the mutex and then broadcasts Update, while
 * onMethodCall answers Query; the two build their payload with properties, so they report the same
 * state in the same form.
 */
#include "linux/adapters/dbus/UnityLauncherBadge.h"

#include <charconv>
#include <memory>

#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {
namespace {

constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";

constexpr const char* introspection =
    "<node><interface name='com.canonical.Unity.LauncherEntry'>"
    "<method name='Query'><arg type='s' name='app_uri' direction='out'/>"
    "<arg type='a{sv}' name='properties' direction='out'/></method>"
    "<signal name='Update'><arg type='s' name='app_uri'/><arg type='a{sv}' name='properties'/>"
    "</signal></interface></node>";

void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* badge = static_cast<UnityLauncherBadge*>(data);
    if (g_strcmp0(method, "Query") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "Unknown method");
        return;
    }
    // The @ in the format takes a ready-made variant and consumes the floating reference that
    // properties returns, so there is nothing to unref here.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s@a{sv})", badge->appUri().c_str(), badge->properties()));
}

const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};

// Accepts the text only if the number fills it: "12" gives 12, while "12+" stops at the plus sign
// and gives nothing, as do empty text and a number too large for int64.
std::optional<int64_t> parseCount(const std::string& text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

UnityLauncherBadge::UnityLauncherBadge(std::string desktopFileId, std::string objectPath)
    : appUri_("application://" + desktopFileId), objectPath_(std::move(objectPath)) {
    // Registering and emitting both need a valid object path, so a malformed one is replaced by
    // the default.
    if (!g_variant_is_object_path(objectPath_.c_str())) objectPath_ = defaultObjectPath;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return;  // no session bus: the badge shows nowhere
    std::unique_ptr<GDBusNodeInfo, GFreeWith<g_dbus_node_info_unref>> node{
        g_dbus_node_info_new_for_xml(introspection, nullptr)};  // our own text: it parses
    // GDBus keeps this as a bare pointer, which is why the destructor must unregister. On failure
    // the id is 0: Query goes unanswered, but setBadge still emits.
    registration_ = g_dbus_connection_register_object(
        bus_.get(), objectPath_.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr);
}

UnityLauncherBadge::~UnityLauncherBadge() {
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
}

// Locks mutex_, which is not recursive, so it must not be called with that mutex held.
GVariant* UnityLauncherBadge::properties() const {
    std::lock_guard lock(mutex_);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(count_));
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(visible_));
    return g_variant_builder_end(&builder);
}

void UnityLauncherBadge::setBadge(const std::optional<std::string>& text) {
    {
        std::lock_guard lock(mutex_);
        auto count = text ? parseCount(*text) : std::nullopt;
        // "5" gives count 5 and visible; "new" or no text gives count 0 and hidden.
        visible_ = count.has_value();
        count_ = count.value_or(0);
    }
    if (!bus_) return;
    // The null destination broadcasts to all listeners. The state is read afresh after the lock
    // was released, so with two threads setting the badge a signal may carry the newer value
    // rather than its own.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, objectPath_.c_str(), interfaceName, "Update",
                                  g_variant_new("(s@a{sv})", appUri_.c_str(), properties()),
                                  nullptr);
}

}  // namespace zuroru::adapters
