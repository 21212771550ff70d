// The hot keys in the Wayland session: the application binds its two shortcuts through the
// real portal frontend (to the session's test backend of GlobalShortcuts), the Ask shortcut
// pressed there (the backend's Activate, as a desktop does on the person's key press) opens the
// Ask panel, and the settings show the keys the desktop chose, also after the person rebinds
// one in the desktop.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "support/AccessibleText.h"
#include "support/AppUnderTest.h"
#include "support/DevService.h"
#include "support/GlobalShortcutsBackend.h"
#include "support/WaitFor.h"

namespace zuroru {

using namespace std::chrono_literals;
using namespace testsupport;

namespace {

// The shortcut ids the session's backend holds, each with the trigger description it gave.
std::vector<std::pair<std::string, std::string>> bound() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& b : boundGlobalShortcuts().value_or(std::vector<BoundGlobalShortcut>{}))
        out.emplace_back(b.id, b.trigger);
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the application with process id `pid` shows a window named `name` on the
// accessibility bus (native Wayland windows are in no X window list).
bool showsWindow(pid_t pid, const std::string& name) {
    atspi_init();
    adapters::GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        adapters::GRef<AtspiAccessible> app{
            atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app || pid_t(atspi_accessible_get_process_id(app.get(), nullptr)) != pid) continue;
        int windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int w = 0; w < windows; ++w) {
            adapters::GRef<AtspiAccessible> window{
                atspi_accessible_get_child_at_index(app.get(), w, nullptr)};
            if (!window) continue;
            adapters::GChars title{atspi_accessible_get_name(window.get(), nullptr)};
            if (title.str() != name) continue;
            adapters::GRef<AtspiStateSet> states{atspi_accessible_get_state_set(window.get())};
            if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) return true;
        }
    }
    return false;
}

bool logged(AppUnderTest& app, const std::string& text) {
    return app.process().output().find(text) != std::string::npos;
}

// Runs one of the application's actions (the main menu's), as its menu item does.
void runAction(AppUnderTest& app, const char* action) {
    std::string path = "/" + app.appID();
    std::replace(path.begin(), path.end(), '.', '/');
    adapters::GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    adapters::GErrorHolder error;
    adapters::GVariantRef reply(g_dbus_connection_call_sync(
        bus.get(), app.appID().c_str(), path.c_str(), "org.gtk.Actions", "Activate",
        g_variant_new_parsed("(%s, @av [], @a{sv} {})", action), nullptr, G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, error.out()));
    EXPECT_TRUE(reply) << action << ": " << error.message();
}

}  // namespace

TEST(GlobalShortcutsWayland, TheAskShortcutPressedThroughTheFrontendOpensTheAskPanel) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    ASSERT_TRUE(waitFor([&] { return logged(app, "ZuroRU: desktop ready"); }, 60s))
        << app.process().output();
    EXPECT_TRUE(logged(app, "ZuroRU: global hot keys through the desktop portal"))
        << app.process().output();
    // Both keys bound through the frontend with the presets' triggers, as the desktop shows
    // them.
    using Bound = std::vector<std::pair<std::string, std::string>>;
    const Bound expected{{"ask", "Super+Alt+K"}, {"toggle-window", "Alt+Space"}};
    EXPECT_TRUE(waitFor([&] { return bound() == expected; }, 60s)) << app.process().output();
    const pid_t pid = app.process().pid();
    EXPECT_FALSE(showsWindow(pid, "Ask Vesk"));

    std::string why;
    EXPECT_EQ(activateGlobalShortcut("ask", &why), 1u) << why;
    EXPECT_TRUE(waitFor([&] { return showsWindow(pid, "Ask Vesk"); }, 30s))
        << app.process().output();

    // The settings show the desktop's keys, and follow a key the person rebinds there.
    runAction(app, "settings");
    EXPECT_TRUE(waitFor([&] { return showsText(pid, "Ask Vesk: Super+Alt+K. Every"); }, 30s))
        << app.process().output();
    EXPECT_TRUE(showsText(pid, "Your desktop's key for it: Alt+Space."));
    EXPECT_EQ(setGlobalShortcutTrigger("ask", "Ctrl+F9", &why), 1u) << why;
    EXPECT_TRUE(waitFor([&] { return showsText(pid, "Ask Vesk: Ctrl+F9. Every"); }, 30s))
        << app.process().output();
}

}  // namespace zuroru
