/*
 * Lays out a temporary configuration holding one panel with one plugin, starts the panel process
 * on it and follows its life through a bus name. The constructor only launches; a test calls
 * watching() before it relies on the tray. watching() and the destructor both poll busNameOwned(),
 * one for the name to appear, the other for it to go.
 */
#include "support/XfcePanel.h"

#include <gio/gio.h>

#include <filesystem>
#include <fstream>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

namespace zuroru::testsupport {

namespace {

// One panel with one plugin: the notification area.
const char* onlyTheTray = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

}  // namespace

// Asks the bus daemon itself. No connection, an error or no answer within 5000 ms all count as not
// owned, so callers that poll simply try again.
bool busNameOwned(const std::string& name) {
    adapters::GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!bus) return false;
    adapters::GVariantRef reply{g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)};
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

XfcePanel::XfcePanel() {
    namespace fs = std::filesystem;
    // The panel reads its first layout from xfce4/panel/default.xml in its configuration
    // folders when its channel is empty.
    const fs::path folder = fs::path(config_.path()) / "xfce4/panel";
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the layout is complete on disk
    // before the panel starts.
    std::ofstream(folder / "default.xml") << onlyTheTray;
    // Must come before the launch, because the panel reads its channel as it starts.
    runTool(
        {"xfconf-query", "--channel", "xfce4-panel", "--property", "/", "--reset", "--recursive"});
    process_ = std::make_unique<ChildProcess>(ChildSpec{
        {"xfce4-panel", "--disable-wm-check"}, {{"XDG_CONFIG_HOME", config_.path()}}, "", ""});
}

XfcePanel::~XfcePanel() {
    // Stopped here, in the body, while config_ still exists: the folder goes only when the members
    // are destroyed.
    process_->stop();
    // Gone with its watcher, so the next test starts without a host.
    waitFor([] { return !busNameOwned("org.kde.StatusNotifierWatcher"); },
            std::chrono::seconds(30));
}

bool XfcePanel::watching() {
    return waitFor([] { return busNameOwned("org.kde.StatusNotifierWatcher"); },
                   std::chrono::seconds(60));
}

}  // namespace zuroru::testsupport
