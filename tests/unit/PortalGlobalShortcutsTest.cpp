// The hot keys through the desktop portal's GlobalShortcuts, behind the hot-key center, on a
// double of the bus: what is bound and when, presses, and the keys the desktop chose.
#include <gtest/gtest.h>

#include <map>

#include "core/NotificationNames.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakePortalBus.h"
#include "linux/adapters/portal/PortalGlobalShortcuts.h"
#include "menus/HotKeyCenter.h"

using namespace zuroru;
using namespace zuroru::adapters;
using platform::HotKeys;

namespace {

// The session handle that the double grants. Tests append an x to it to name a session that is not
// ours.
const std::string session = "/org/freedesktop/portal/desktop/session/1_42/gs";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

struct Bound {
    std::string description, trigger;
    bool operator==(const Bound&) const = default;
};

// The shortcuts a BindShortcuts call asks for: id -> description and preferred trigger.
std::map<std::string, Bound> boundIn(const fakes::FakePortalBus::Call& call) {
    std::map<std::string, Bound> out;
    // Child 1 of the call is the list of shortcuts, child 0 being the session read by sessionOf().
    // The list must outlive the loop, as id points into it.
    GVariantRef list(g_variant_get_child_value(call.parameters.get(), 1));
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // g_variant_iter_next() hands over a reference to the dictionary on each round, and this
        // releases it at the end of the round. The &s strings only borrow from it, so they are
        // copied into out before that.
        GVariantRef owned(properties);
        // A failed lookup leaves these as they are, so an absent property reads as empty.
        const char *description = "", *trigger = "";
        g_variant_lookup(properties, "description", "&s", &description);
        g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
        out[id] = {description, trigger};
    }
    return out;
}

// The session a call names first, when it names it as an object path.
std::string sessionOf(const fakes::FakePortalBus::Call& call) {
    GVariantRef first(g_variant_get_child_value(call.parameters.get(), 0));
    // A session sent as a plain string gives an empty result here and fails the comparison, since
    // calls have to name it as an object path.
    if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_OBJECT_PATH)) return "";
    return g_variant_get_string(first.get(), nullptr);
}

// {'shortcuts': [(id, {'trigger_description': text})...]} as a Response's results.
GVariant* shortcutsResult(const std::map<std::string, std::string>& triggers) {
    GVariantBuilder list;
    // The element type is spelled out so that an empty map still makes a valid, empty list.
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, text] : triggers)
        g_variant_builder_add_parsed(&list, "(%s, {'trigger_description': <%s>})", id.c_str(),
                                     text.c_str());
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
    // Still a floating reference: whoever takes it into a container or sinks it becomes the owner.
    return g_variant_builder_end(&results);
}

// The center over the portal's hot keys, on a double of the bus.
struct PortalRig {
    // Order matters: keys is given the bus and the main queue, and center is given keys, so each
    // is built after what it uses and destroyed before it.
    fakes::FakePlatform platform;
    fakes::FakePortalBus bus;
    // Held by pointer, like center, so that end() can destroy them while the bus lives on to show
    // what they sent.
    std::unique_ptr<PortalGlobalShortcuts> keys = std::make_unique<PortalGlobalShortcuts>(
        bus, platform.mainQueue,
        std::vector<PortalGlobalShortcuts::Shortcut>{
            {HotKeyCenter::showHideNumber, HotKeyCenter::showHideShortcut,
             HotKeyCenter::showHideDescription},
            {HotKeyCenter::askNumber, HotKeyCenter::askShortcut, HotKeyCenter::askDescription}},
        [] { return std::string("wayland:parent"); });
    std::unique_ptr<HotKeyCenter> center =
        std::make_unique<HotKeyCenter>(HotKeyCenter::Services{.keys = *keys,
                                                              .prefs = platform.preferences,
                                                              .bundle = platform.bundle,
                                                              .mainQueue = platform.mainQueue,
                                                              .notifications = platform.center,
                                                              .words = linuxWords()});
    int presses = 0, asks = 0, changes = 0;

    PortalRig() {
        center->onPress = [this] { ++presses; };
        center->onAsk = [this] { ++asks; };
        center->onChange = [this] { ++changes; };
    }
    // The application quits: the center goes, then the keys.
    void end() {
        center.reset();
        keys.reset();
    }
    // As at launch: the saved preset, then the Ask key.
    void launch(const std::string& preset) {
        platform.preferences.set(HotKeyPreset::savedKey, preset);
        EXPECT_FALSE(center->applySaved());
        EXPECT_TRUE(center->registerAsk());
        platform.mainQueue.drain();
        // What launching itself announced is not counted; tests count from here.
        changes = 0;
    }
    // The desktop creates the session and lists what it has bound for us already.
    void sessionStarts(const std::map<std::string, std::string>& listed = {}) {
        // The handle arrives as a string, while later calls name it as an object path, which
        // sessionOf() insists on. The listing is asked for next, and its answer decides whether
        // anything is left to bind: with both ids listed, no BindShortcuts follows.
        ASSERT_TRUE(bus.respond("CreateSession", 0,
                                g_variant_new_parsed("{'session_handle': <%s>}", session.c_str())));
        auto list = bus.take("ListShortcuts");
        ASSERT_TRUE(list);
        EXPECT_EQ(sessionOf(*list), session);
        bus.respond(*list, 0, shortcutsResult(listed));
        platform.mainQueue.drain();
    }
    void emit(const char* signal, GVariant* parameters) {
        bus.emit(portalObject, shortcutsInterface, signal, parameters);
        platform.mainQueue.drain();
    }
    void activated(const std::string& sessionPath, const char* id) {
        // The parameters are the session, the shortcut's id, a timestamp and options. The cast is
        // needed because g_variant_new() reads 64 bits for t from its variable arguments, where a
        // plain int would be misread.
        emit("Activated", g_variant_new("(ost@a{sv})", sessionPath.c_str(), id, uint64_t(7),
                                        g_variant_new_parsed("@a{sv} {}")));
    }
};

// Inheriting the rig gives each test its own and lets it use the members directly; tests that need
// several rigs make them as locals.
struct PortalShortcutsTest : testing::Test, PortalRig {};

}  // namespace

TEST(PortalTriggers, EachPresetInTheShortcutsNotation) {
    struct Case {
        std::string preset, trigger;
    };
    const std::vector<Case> cases = {{"opt-space", "ALT+space"},
                                     {"ctrl-opt-space", "CTRL+ALT+space"},
                                     {"cmd-shift-space", "LOGO+SHIFT+space"},
                                     {"ctrl-space", "CTRL+space"},
                                     {"cmd-shift-k", "LOGO+SHIFT+k"},
                                     {"ctrl-opt-k", "CTRL+ALT+k"},
                                     {"off", ""}};
    // One case for each preset, so a new preset without a trigger here stops the test.
    ASSERT_EQ(cases.size(), HotKeyPreset::all().size());
    for (const auto& c : cases) {
        auto p = *HotKeyPreset::preset(c.preset);
        EXPECT_EQ(PortalGlobalShortcuts::preferredTrigger(p.keyCode, p.modifiers), c.trigger);
    }
    // The Ask key is no preset, so it is checked apart.
    EXPECT_EQ(PortalGlobalShortcuts::preferredTrigger(HotKeyCenter::askKeyCode,
                                                      HotKeyCenter::askModifiers),
              "LOGO+ALT+k");
}

TEST(PortalShortcutsBind, TheSavedPresetAndTheAskKeyOnceTheSessionExists) {
    struct Case {
        std::string preset;
        std::optional<std::string> toggle;  // absent: no show/hide shortcut
    };
    const std::vector<Case> cases = {{"opt-space", "ALT+space"},
                                     {"ctrl-opt-space", "CTRL+ALT+space"},
                                     {"cmd-shift-space", "LOGO+SHIFT+space"},
                                     {"ctrl-space", "CTRL+space"},
                                     {"cmd-shift-k", "LOGO+SHIFT+k"},
                                     {"ctrl-opt-k", "CTRL+ALT+k"},
                                     {"off", std::nullopt}};
    for (const auto& c : cases) {
        PortalRig t;
        t.launch(c.preset);
        EXPECT_EQ(t.bus.count("BindShortcuts"), 0u) << "bound before the session exists";
        t.sessionStarts();
        ASSERT_EQ(t.bus.count("BindShortcuts"), 1u) << c.preset;
        // Both shortcuts travel in one call, taken off the bus here and compared whole, so an
        // extra id fails as well.
        auto bind = *t.bus.take("BindShortcuts");
        EXPECT_EQ(bind.interface, shortcutsInterface);
        EXPECT_TRUE(bind.heardFirst);
        std::map<std::string, Bound> expected{{"ask", {"Ask Vesk", "LOGO+ALT+k"}}};
        if (c.toggle) expected["toggle-window"] = {"Show or hide Vesk", *c.toggle};
        EXPECT_EQ(boundIn(bind), expected) << c.preset;
        EXPECT_EQ(sessionOf(bind), session);
        EXPECT_NE(bind.text().find("'wayland:parent'"), std::string::npos) << bind.text();
    }
}

TEST_F(PortalShortcutsTest, BoundBeforeIsNotBoundAgainButAPresetChangeIs) {
    launch("opt-space");
    // The listed texts are the desktop's wording, not the portal notation (Alt+Space against
    // ALT+space), so being listed by id is what spares the bind.
    sessionStarts({{"toggle-window", "Alt+Space"}, {"ask", "Super+Alt+K"}});
    EXPECT_EQ(bus.count("BindShortcuts"), 0u) << "the desktop has both already";

    // Choosing another preset binds again, once for its unregister and register.
    ASSERT_TRUE(center->choose("ctrl-opt-k"));
    platform.mainQueue.drain();
    ASSERT_EQ(bus.count("BindShortcuts"), 1u);
    // take() removes the call, so a later count of 0 means no new one was sent.
    auto first = *bus.take("BindShortcuts");
    EXPECT_EQ(boundIn(first).at("toggle-window").trigger, "CTRL+ALT+k");
    // Another change while the desktop is still asking waits for that answer.
    ASSERT_TRUE(center->choose("ctrl-space"));
    platform.mainQueue.drain();
    EXPECT_EQ(bus.count("BindShortcuts"), 0u);
    // Even a cancelled answer ends the wait and releases the pending change. The call goes out at
    // once, with the latest preset: ctrl-space, no longer ctrl-opt-k.
    bus.respond(first, 1);  // the person cancelled the desktop's dialog
    ASSERT_EQ(bus.count("BindShortcuts"), 1u);
    auto second = *bus.take("BindShortcuts");
    EXPECT_EQ(boundIn(second).at("toggle-window").trigger, "CTRL+space");
    bus.respond(second, 0);
    EXPECT_EQ(bus.count("BindShortcuts"), 0u) << "nothing changed since";

    // Off: only the Ask key is asked for.
    ASSERT_TRUE(center->choose("off"));
    platform.mainQueue.drain();
    auto off = bus.take("BindShortcuts");
    ASSERT_TRUE(off);
    EXPECT_EQ(boundIn(*off), (std::map<std::string, Bound>{{"ask", {"Ask Vesk", "LOGO+ALT+k"}}}));
}

TEST_F(PortalShortcutsTest, ActivatedReachesTheKeysCallbackOnly) {
    launch("opt-space");
    sessionStarts({{"toggle-window", "Alt+Space"}, {"ask", "Super+Alt+K"}});
    activated(session, "ask");
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(presses, 0);
    activated(session, "toggle-window");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(asks, 1);

    // Another session's, an unknown shortcut, and a release do nothing.
    activated(session + "x", "ask");
    activated(session, "other");
    emit("Deactivated", g_variant_new("(ost@a{sv})", session.c_str(), "ask", uint64_t(8),
                                      g_variant_new_parsed("@a{sv} {}")));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(presses, 1);

    // With the show/hide key off, its shortcut no longer toggles the window.
    ASSERT_TRUE(center->choose("off"));
    platform.mainQueue.drain();
    // The desktop may still send the signal after the key is off; the count staying at 1 shows
    // that it is dropped.
    activated(session, "toggle-window");
    EXPECT_EQ(presses, 1);
}

TEST_F(PortalShortcutsTest, TheDesktopsTriggersAreShownAndFollowItsChanges) {
    int announced = 0;
    auto token = platform.center.observe(veskHotKeysChanged, [&] { ++announced; });
    launch("ctrl-opt-space");
    EXPECT_FALSE(center->askTrigger()) << "nothing reported yet: the preset's own name";
    EXPECT_EQ(center->askShown(), "Alt+Super+K");
    // Nothing is listed, so both shortcuts are bound, and the answer to that call brings the keys
    // the desktop chose. Two texts in one answer make one change.
    sessionStarts();
    bus.respond("BindShortcuts", 0,
                shortcutsResult({{"toggle-window", "Ctrl+Alt+Space"}, {"ask", "Super+K"}}));
    platform.mainQueue.drain();
    EXPECT_EQ(center->showHideTrigger(), "Ctrl+Alt+Space");
    EXPECT_EQ(center->askShown(), "Super+K");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced, 1);

    // The person rebinds in the desktop's settings; another session's change is not ours.
    auto changed = [&](const std::string& path, const std::map<std::string, std::string>& t) {
        // The signal carries the bare list, not the dictionary of a Response, so the list is
        // lifted out of it. Sinking the floating result gives it an owner that frees it.
        GVariantRef results(g_variant_ref_sink(shortcutsResult(t)));
        GVariantRef list(g_variant_lookup_value(results.get(), "shortcuts", nullptr));
        emit("ShortcutsChanged", g_variant_new("(o@a(sa{sv}))", path.c_str(), list.get()));
    };
    changed(session + "x", {{"ask", "F1"}});
    EXPECT_EQ(center->askShown(), "Super+K");
    // An empty text means the desktop has the shortcut without a key, which is shown in words; a
    // shortcut not yet reported shows the preset's own name instead.
    changed(session, {{"toggle-window", "Super+V"}, {"ask", ""}});
    EXPECT_EQ(center->showHideTrigger(), "Super+V");
    EXPECT_EQ(center->askShown(), "no key set in the desktop");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(announced, 2);
    changed(session, {{"toggle-window", "Super+V"}, {"ask", ""}});
    EXPECT_EQ(changes, 2) << "the same keys again are no change";

    // Off: the show/hide key shows nothing, whatever the desktop still lists.
    ASSERT_TRUE(center->choose("off"));
    EXPECT_FALSE(center->showHideTrigger());
}

TEST_F(PortalShortcutsTest, WithoutASessionNothingIsBoundOrShown) {
    launch("opt-space");
    auto create = bus.take("CreateSession");
    ASSERT_TRUE(create);
    // No result and an error text: creating the session failed. Neither a listing nor a bind may
    // follow.
    create->done(nullptr, "org.freedesktop.DBus.Error.AccessDenied: no");
    platform.mainQueue.drain();
    // The message after << is evaluated only on failure, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(bus.calls.empty()) << bus.calls.front().method;
    EXPECT_FALSE(center->askTrigger());
    activated(session, "ask");
    EXPECT_EQ(asks, 0);
}

TEST_F(PortalShortcutsTest, AClosedSessionShowsThePresetsAgainAndGoingClosesOurs) {
    launch("opt-space");
    sessionStarts({{"toggle-window", "Alt+Space"}, {"ask", "Super+Alt+K"}});
    EXPECT_EQ(center->askShown(), "Super+Alt+K");
    // The signal comes from the session's own object path, not from the portal's.
    bus.emit(session, "org.freedesktop.portal.Session", "Closed",
             g_variant_new_parsed("(@a{sv} {},)"));
    platform.mainQueue.drain();
    EXPECT_FALSE(center->askTrigger());
    // Choosing still succeeds without a session; the preset changes but no call goes out.
    ASSERT_TRUE(center->choose("ctrl-space"));
    platform.mainQueue.drain();
    EXPECT_EQ(bus.count("BindShortcuts"), 0u) << "bound on a closed session";

    // A live session is closed when the hot keys go.
    PortalRig other;
    other.launch("opt-space");
    other.sessionStarts();
    // Emptied so that the Close found below can only come from end().
    other.bus.calls.clear();
    other.end();
    auto close = other.bus.take("Close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->path, session);
}
