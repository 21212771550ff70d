#include <gtest/gtest.h>

#include "fakes/FakeDesktop.h"
#include "fakes/FakePlatform.h"
#include "menus/HotKeyCenter.h"

using namespace zuroru;
using platform::HotKeys;

namespace {

struct HotKeyCenterTest : testing::Test {
    fakes::FakePlatform platform;
    fakes::FakeHotKeys keys;
    HotKeyCenter center{{.keys = keys,
                         .prefs = platform.preferences,
                         .bundle = platform.bundle,
                         .mainQueue = platform.mainQueue,
                         .notifications = platform.center,
                         .words = linuxWords()}};
    std::pair<uint32_t, uint32_t> showHide() { return keys.registered.at(1); }
};

}  // namespace

TEST_F(HotKeyCenterTest, PresetsTableAndChoice) {
    ASSERT_EQ(HotKeyPreset::all().size(), 7u);
    EXPECT_EQ(HotKeyPreset::off().id, "off");
    EXPECT_EQ(HotKeyPreset::preset("ctrl-opt-k")->modifiers, HotKeys::control | HotKeys::option);
    EXPECT_FALSE(HotKeyPreset::preset("Ctrl-Opt-K"));

    EXPECT_EQ(HotKeyPreset::saved(platform.preferences, platform.bundle).id, "opt-space");
    platform.bundle.values["VeskDefaultHotKey"] = "cmd-shift-k";
    EXPECT_EQ(HotKeyPreset::saved(platform.preferences, platform.bundle).id, "cmd-shift-k");
    platform.bundle.values["VeskDefaultHotKey"] = "nonsense";
    EXPECT_EQ(HotKeyPreset::defaultPreset(platform.bundle).id, "opt-space");
    platform.preferences.set("vesk.hotkey", std::string("ctrl-opt-k"));
    EXPECT_EQ(HotKeyPreset::saved(platform.preferences, platform.bundle).id, "ctrl-opt-k");
    platform.preferences.set("vesk.hotkey", std::string("bogus"));
    EXPECT_EQ(HotKeyPreset::saved(platform.preferences, platform.bundle).id, "opt-space");
    platform.preferences.set("vesk.hotkey", int64_t(3));
    EXPECT_EQ(HotKeyPreset::saved(platform.preferences, platform.bundle).id, "opt-space");
}

TEST_F(HotKeyCenterTest, RegistersSavedChoiceAndOff) {
    EXPECT_FALSE(center.applySaved());
    EXPECT_EQ(showHide(), std::make_pair(HotKeys::space, HotKeys::option));
    EXPECT_EQ(center.active()->id, "opt-space");

    auto note = center.choose("ctrl-opt-k");
    ASSERT_TRUE(note);
    EXPECT_FALSE(*note);
    EXPECT_EQ(showHide(), std::make_pair(HotKeys::keyK, HotKeys::control | HotKeys::option));

    note = center.choose("off");
    ASSERT_TRUE(note);
    EXPECT_FALSE(*note);
    EXPECT_FALSE(keys.registered.contains(1));
    EXPECT_FALSE(center.active());
    EXPECT_EQ(platform.preferences.string("vesk.hotkey"), "off");

    EXPECT_FALSE(center.choose("unknown"));
    EXPECT_EQ(platform.preferences.string("vesk.hotkey"), "off");
}

TEST(HotKeyTitles, EachPresetAndTheAskKeyInBothWordTables) {
    // The stored ids never change; only the words for the keys do.
    struct Case {
        std::string id, linux, mac;
    };
    const std::vector<Case> cases = {{"opt-space", "Alt+Space", "⌥ Space"},
                                     {"ctrl-opt-space", "Ctrl+Alt+Space", "⌃⌥ Space"},
                                     {"cmd-shift-space", "Shift+Super+Space", "⇧⌘ Space"},
                                     {"ctrl-space", "Ctrl+Space", "⌃ Space"},
                                     {"cmd-shift-k", "Shift+Super+K", "⇧⌘ K"},
                                     {"ctrl-opt-k", "Ctrl+Alt+K", "⌃⌥ K"},
                                     {"off", "Off", "Off"}};
    ASSERT_EQ(HotKeyPreset::all().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const HotKeyPreset& p = HotKeyPreset::all()[i];
        EXPECT_EQ(p.id, cases[i].id);
        EXPECT_EQ(p.title(linuxWords()), cases[i].linux) << p.id;
        EXPECT_EQ(p.title(macWords()), cases[i].mac) << p.id;
    }
    EXPECT_EQ(HotKeyCenter::askTitle(linuxWords()), "Alt+Super+K");
    EXPECT_EQ(HotKeyCenter::askTitle(macWords()), "⌥⌘K");
}

TEST_F(HotKeyCenterTest, RefusedPresetFallsBackWithNote) {
    keys.taken.insert({HotKeys::space, HotKeys::option});
    platform.preferences.set("vesk.hotkey", std::string("opt-space"));
    auto note = center.applySaved();
    ASSERT_TRUE(note);
    EXPECT_EQ(*note,
              "Alt+Space could not be registered on this computer (error 10; the window manager "
              "or another app already holds that key). Using Ctrl+Alt+Space instead.");
    EXPECT_EQ(center.active()->id, "ctrl-opt-space");
    EXPECT_EQ(center.note(), note);
    EXPECT_EQ(platform.preferences.string("vesk.hotkey"), "opt-space");  // the choice stays

    // The fallback itself refused: no second try, the other note, nothing active.
    keys.taken.insert({HotKeys::space, HotKeys::control | HotKeys::option});
    note = center.applySaved();
    EXPECT_EQ(*note, "Alt+Space could not be registered (error 10); another app may be using it.");
    EXPECT_FALSE(center.active());
    note = *center.choose("ctrl-opt-space");
    EXPECT_EQ(*note,
              "Ctrl+Alt+Space could not be registered (error 10); another app may be using it.");
}

TEST_F(HotKeyCenterTest, PressesReachTheirOwnCallbackThroughTheMainQueue) {
    int presses = 0, asks = 0;
    center.onPress = [&] { ++presses; };
    center.onAsk = [&] { ++asks; };
    center.applySaved();
    EXPECT_TRUE(center.registerAsk());
    EXPECT_EQ(keys.registered.at(2),
              std::make_pair(HotKeys::keyK, HotKeys::command | HotKeys::option));
    EXPECT_TRUE(center.registerAsk());  // again: replaces its own registration

    keys.press(2);
    EXPECT_EQ(asks, 0);  // queued, not called inside the system's handler
    platform.mainQueue.drain();
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(presses, 0);
    keys.press(1);
    platform.mainQueue.drain();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(asks, 1);
}

TEST_F(HotKeyCenterTest, AskKeyTakenStaysInactive) {
    keys.taken.insert({HotKeys::keyK, HotKeys::command | HotKeys::option});
    EXPECT_FALSE(center.registerAsk());
    EXPECT_FALSE(center.askActive());
}

TEST(HotKeyCenterLifetime, PressAfterTheCenterIsGoneDoesNothing) {
    fakes::FakePlatform platform;
    fakes::FakeHotKeys keys;
    int presses = 0;
    HotKeys::Handler handler;
    {
        HotKeyCenter center{{.keys = keys,
                             .prefs = platform.preferences,
                             .bundle = platform.bundle,
                             .mainQueue = platform.mainQueue,
                             .notifications = platform.center,
                             .words = linuxWords()}};
        center.onPress = [&] { ++presses; };
        center.applySaved();
        handler = keys.handler;
        handler(1);  // queued while alive
    }
    EXPECT_FALSE(keys.handler);
    platform.mainQueue.drain();
    EXPECT_EQ(presses, 0);
}
