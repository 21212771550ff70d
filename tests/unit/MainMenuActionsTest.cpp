/*
 * Checks that performing an action by name makes the one call it stands for, and that the menu bar
 * and the table of rows name the same actions. Recorder plays both parties, the window through its
 * overrides and the application through callbacks, and both append their words to one list that
 * the tests compare. The window's state is read back from the Recorder's flags, which decide the
 * direction of a toggle. The menu and its callbacks refer to the Recorder, so it has to outlive
 * the menu and stay where it is.
 */
#include <gtest/gtest.h>

#include <set>

#include "menus/MainMenu.h"
#include "menus/MainMenuActions.h"

using namespace zuroru;

namespace {

// Writes down every call the menu makes, in the words the table below expects.
struct Recorder : MainMenuWindow {
    std::vector<std::string> calls;
    bool fullScreen = false, maximised = false, voice = true;

    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override { calls.push_back(on ? "full screen" : "windowed"); }
    bool isMaximised() const override { return maximised; }
    void setMaximised(bool on) override { calls.push_back(on ? "maximise" : "unmaximise"); }
    void minimise() override { calls.push_back("minimise"); }
    void close() override { calls.push_back("close"); }
    void showAbout(const std::string& name, const std::string& version) override {
        calls.push_back("about " + name + " " + version);
    }
    void edit(EditCommand command) override {
        // Noted by enum number, in the same form as the free edit() that builds the expected
        // words.
        calls.push_back("edit " + std::to_string(static_cast<int>(command)));
    }

    // The text is captured by copy, since the parameter is gone once the callback has been handed
    // out.
    std::function<void()> says(std::string what) {
        return [this, what] { calls.push_back(what); };
    }
    MainMenuActions menu() {
        return MainMenuActions({.window = *this, .displayName = "Zed", .version = "1.2"},
                               {.hideWindow = says("hide"),
                                .showWindow = says("show"),
                                .quit = says("quit"),
                                .newChat = says("new chat"),
                                .reloadPage = says("reload"),
                                .zoomReset = says("zoom reset"),
                                .zoomIn = says("zoom in"),
                                .zoomOut = says("zoom out"),
                                .openHelp = says("help"),
                                .showSettings = says("settings"),
                                .promptForCode = says("setup code"),
                                .sendSelection = says("send selection"),
                                .toggleVoiceFullScreen = [this] {
                                    calls.push_back("voice");
                                    // Flips first and answers the new state; voice starts true, so
                                    // the first call gives false and the second true.
                                    return voice = !voice;
                                }});
    }
};

std::string edit(EditCommand c) {
    return "edit " + std::to_string(static_cast<int>(c));
}

// Every action of the main menu's items, with what the window or the application sees.
TEST(MainMenuActions, EachActionDoesWhatItsItemSays) {
    struct Case {
        std::string action, call;
    };
    const std::vector<Case> cases = {
        {"about", "about Zed 1.2"},
        {"connect-with-code", "setup code"},
        {"settings", "settings"},
        {"sendToVesk", "send selection"},
        {"hide", "hide"},
        {"hide-others", "hide"},
        {"show-all", "show"},
        {"quit", "quit"},
        {"new-chat", "new chat"},
        {"close-window", "close"},
        {"undo", edit(EditCommand::undo)},
        {"redo", edit(EditCommand::redo)},
        {"cut", edit(EditCommand::cut)},
        {"copy", edit(EditCommand::copy)},
        {"paste", edit(EditCommand::paste)},
        {"paste-as-plain-text", edit(EditCommand::pasteAsPlainText)},
        {"delete", edit(EditCommand::remove)},
        {"select-all", edit(EditCommand::selectAll)},
        {"reload", "reload"},
        {"zoom-reset", "zoom reset"},
        {"zoom-in", "zoom in"},
        {"zoom-out", "zoom out"},
        {"toggle-full-screen", "full screen"},
        {"toggle-voice-full-screen", "voice"},
        {"minimise", "minimise"},
        {"toggle-maximised", "maximise"},
        {"show-main-window", "show"},
        {"bring-all-to-front", "show"},
        {"help", "help"},
    };
    EXPECT_EQ(cases.size(), MainMenuActions::rows().size()) << "every row has its case";
    for (const auto& c : cases) {
        // A new Recorder each time: a list of exactly one entry then shows that the action called
        // nothing else, and both window toggles start from false.
        Recorder r;
        auto menu = r.menu();
        menu.perform(c.action);
        EXPECT_EQ(r.calls, std::vector<std::string>{c.call}) << c.action;
    }
}

TEST(MainMenuActions, WindowTogglesFollowTheWindowsState) {
    Recorder r;
    auto menu = r.menu();
    // Set after the menu was built, so perform() has to ask the window at the time of the call
    // instead of keeping an earlier answer.
    r.fullScreen = true;
    r.maximised = true;
    menu.perform("toggle-full-screen");
    menu.perform("toggle-maximised");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"windowed", "unmaximise"}));
}

TEST(MainMenuActions, OnlyTheVoiceToggleAnswersACheckMark) {
    Recorder r;
    auto menu = r.menu();
    // The answer is an optional: an empty one equals neither false nor true, so these lines also
    // prove that an answer came.
    EXPECT_EQ(menu.perform("toggle-voice-full-screen"), false);
    EXPECT_EQ(menu.perform("toggle-voice-full-screen"), true);
    EXPECT_EQ(menu.perform("new-chat"), std::nullopt);
    for (const auto& row : MainMenuActions::rows())
        EXPECT_EQ(row.toggles, row.name == "toggle-voice-full-screen") << row.name;
}

TEST(MainMenuActions, UnsetActionsAndUnknownNamesDoNothing) {
    Recorder r;
    // An unset std::function throws when called, so each row without a callback has to be skipped;
    // the voice toggle then has no state to answer.
    MainMenuActions bare({.window = r, .displayName = "Zed", .version = ""}, {});
    for (const auto& row : MainMenuActions::rows()) bare.perform(row.name);
    EXPECT_EQ(bare.perform("toggle-voice-full-screen"), std::nullopt);
    bare.perform("orderFrontStandardAboutPanel");
    // Only the window's own operations ran: about, close, the eight edits, full screen,
    // minimise and maximise.
    EXPECT_EQ(r.calls.size(), 13u) << testing::PrintToString(r.calls);
}

// Each item of the menu bar names one row, and every row has its one item.
TEST(MainMenuActions, TheMenuBarAndTheTableAgree) {
    // A multiset keeps repeats, so an action named by two items counts as two and fails below.
    std::multiset<std::string> named;
    // Held in a std::function so that the lambda can call itself for submenus. It returns nothing,
    // as ASSERT_TRUE needs, and a failed one leaves only the current level.
    std::function<void(const std::vector<MenuItem>&)> collect = [&](const auto& items) {
        for (const auto& item : items) {
            if (item.kind == MenuItem::Kind::submenu) collect(item.submenu);
            if (item.kind != MenuItem::Kind::action) continue;
            named.insert(item.action);
            const auto* row = MainMenuActions::find(item.action);
            ASSERT_TRUE(row) << item.title << " names " << item.action;
            EXPECT_EQ(row->toggles, item.checkable) << item.title;
        }
    };
    for (const auto& menu : MainMenu::build("Zed", true)) collect(menu.items);
    for (const auto& row : MainMenuActions::rows())
        EXPECT_EQ(named.count(row.name), 1u) << row.name;
    // Each row counted once and equal totals together leave no room for an item outside the table.
    EXPECT_EQ(named.size(), MainMenuActions::rows().size());
}

}  // namespace
