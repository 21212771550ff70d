/*
 * Checks the menus as plain data, without drawing them. The first tests fill a Builder, pass its
 * inputs to StatusMenu::build and compare the items by title, key, tick and tooltip. The
 * ControllerTest fixture then drives a StatusItemController through its cycle: menuNeedsUpdate
 * gives the items and starts background work, which the fixture holds until runBackground, and
 * activate acts on a chosen item. The last test checks the main menu's titles and accelerators.
 */
#include <gtest/gtest.h>

#include "fakes/FakeDesktop.h"
#include "fakes/FakePlatform.h"
#include "fakes/MenubarRig.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "menus/StatusItemController.h"

using namespace zuroru;
using json = nlohmann::json;

namespace {

// The same text for every time keeps the expected titles free of the clock and the time zone.
std::string fmt(VeskState::Time) {
    return "3:04 PM";
}

// The id follows the index, so answer(0, ...) is found again as "ID-0".
VeskState::Answer answer(int i, std::string question, std::string text = "A") {
    return {"ID-" + std::to_string(i), std::move(question), std::move(text), {}, "hotkey"};
}

// A separator becomes a dash, so one list comparison checks the grouping as well as the order.
std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.kind == MenuItem::Kind::separator ? "—" : i.title);
    return out;
}

// Gives the first item whose title matches exactly, or null. The pointer leads into the list
// passed in, so with a temporary list it may be used only within the same expression.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& i : items)
        if (i.title == title) return &i;
    return nullptr;
}

// The inputs refer to the two vectors rather than copying them, which is why a test can push
// answers and log entries after construction and still find them in the menu. The vectors stand
// before the inputs because members are initialised in order. A copied Builder would go on reading
// the vectors of the one it was copied from.
struct Builder {
    std::vector<VeskState::Answer> answers;
    std::vector<VeskState::LogEntry> log;
    // The defaults describe a signed-out menu with nothing in it and a job count that is not known
    // yet; a test changes only what it is about.
    StatusMenu::Inputs in{.displayName = "Vesk AI",
                          .words = linuxWords(),
                          .answers = answers,
                          .log = log,
                          .allowActions = false,
                          .serverJobs = std::nullopt,
                          .localJobs = 0,
                          .deviceStatus = "Connected",
                          .launchAtLogin = false,
                          .savedHotKey = "opt-space",
                          .hotKeyNote = std::nullopt,
                          .activeHotKeyTitle = std::nullopt,
                          .signedIn = false,
                          .desktopApps = std::nullopt,
                          .formatTime = fmt,
                          .desktopHotKey = std::nullopt,
                          .desktopAskKey = std::nullopt};
};

}  // namespace

TEST(StatusMenu, LineTruncatesByCharacters) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    std::string s48(48, 'a');
    // The limit counts characters as a reader sees them, and the ellipsis comes on top of it. 47
    // letters and the first é make 48, so the other two give way to the ellipsis; a thumb with its
    // skin tone is two code points but counts as one. Line breaks inside the text become spaces,
    // and white space at the ends goes.
    std::vector<Case> cases = {
        {s48, 48, s48},
        {s48 + "b", 48, s48 + "…"},
        {"  two\nlines\r\n ", 48, "two lines"},
        {std::string(47, 'a') + "ééé", 48, std::string(47, 'a') + "é…"},
        {"👍🏽👍🏽👍🏽", 2, "👍🏽👍🏽…"},
        {" \n ", 56, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusMenu::line(c.text, c.limit), c.expected) << c.text;
    // Of 301 characters 300 stay, so the tooltip limit is 300.
    EXPECT_EQ(StatusMenu::line(std::string(301, 'x'), StatusMenu::answerTipLimit),
              std::string(300, 'x') + "…");
}

TEST(StatusMenu, JobsAndLogLines) {
    const auto& w = linuxWords();
    // An unknown count shows as an ellipsis, which keeps it apart from a known count of zero. The
    // part about this computer is left out when its own count is zero.
    EXPECT_EQ(StatusMenu::jobsTitle(std::nullopt, 0, w), "Vesk's jobs: …");
    EXPECT_EQ(StatusMenu::jobsTitle(0, 0, w), "Vesk's jobs: 0 running");
    EXPECT_EQ(StatusMenu::jobsTitle(3, 2, w),
              "Vesk's jobs: 3 running · 2 asked from this computer");
    EXPECT_EQ(StatusMenu::jobsTitle(3, 2, macWords()),
              "Vesk's jobs: 3 running · 2 asked from this Mac");
    // The text is cut at 56 characters: "read " takes 5 and 51 of the 60 letters follow. The
    // warning sign and the time are added outside that limit.
    VeskState::LogEntry failed{"L", "read " + std::string(60, 'f'), {}, false};
    EXPECT_EQ(StatusMenu::logLine(failed, "3:04 PM"),
              "\u26A0\uFE0E read " + std::string(51, 'f') + "…  3:04 PM");
    VeskState::LogEntry ok{"L", "copied", {}, true};
    EXPECT_EQ(StatusMenu::logLine(ok, "9:00 AM"), "copied  9:00 AM");
}

TEST(StatusMenu, EmptyMenuReadsInOrder) {
    Builder b;
    auto items = StatusMenu::build(b.in);
    std::vector<std::string> expected = {"Ask Vesk…",
                                         "Open Chat Window",
                                         "New Chat",
                                         "—",
                                         "Vesk's jobs: …",
                                         "—",
                                         "Recent answers",
                                         "No answers yet — press Alt+Super+K to ask",
                                         "—",
                                         "What Vesk did on this computer",
                                         "Nothing yet",
                                         "Allow Vesk to act on this computer",
                                         "Device: Connected",
                                         "—",
                                         "Launch at Login",
                                         "Show/Hide Hotkey",
                                         "Connect with a setup code…",
                                         "Settings…",
                                         "—",
                                         "Quit Vesk AI"};
    EXPECT_EQ(titles(items), expected);
    // The key is in GTK's accelerator form, while the row for no answers names the same key in the
    // form people read.
    EXPECT_EQ(items[0].key, "<Alt><Super>k");
    const MenuItem* hot = find(items, "Show/Hide Hotkey");
    // Six presets and Off make seven. The saved "opt-space" is the first preset, so that one alone
    // is ticked.
    ASSERT_EQ(hot->submenu.size(), 7u);
    EXPECT_TRUE(hot->submenu[0].checked);
    EXPECT_EQ(hot->submenu[0].title, "Alt+Space");
    EXPECT_EQ(hot->submenu[6].title, "Off");
    EXPECT_EQ(hot->submenu[6].argument, "off");
    for (size_t i = 1; i < 7; ++i) EXPECT_FALSE(hot->submenu[i].checked);
}

TEST(StatusMenu, ListsNewestFiveAnswersAndEightLogLines) {
    Builder b;
    for (int i = 0; i < 7; ++i) b.answers.push_back(answer(i, "question " + std::to_string(i)));
    // Overruns both limits at once: 49 letters are cut to 48 in the title and 400 to 300 in the
    // tooltip.
    b.answers[0] = answer(0, std::string(49, 'q'), std::string(400, 'a'));
    // Only entry 1 has failed, so its line is the one expected to carry the warning sign.
    for (int i = 0; i < 12; ++i) b.log.push_back({"L", "entry " + std::to_string(i), {}, i != 1});
    b.in.allowActions = true;
    b.in.signedIn = true;
    b.in.launchAtLogin = true;
    auto items = StatusMenu::build(b.in);
    // These point into the built items, which must stay unchanged while they are used.
    std::vector<const MenuItem*> answers, logLines;
    for (const auto& i : items) {
        if (i.action == StatusMenu::showAnswer) answers.push_back(&i);
        if (i.kind == MenuItem::Kind::info && i.title.find("entry") != std::string::npos)
            logLines.push_back(&i);
    }
    // Both lists are taken from the front, where the newest entries stand: answers 0 to 4 of
    // seven, and log entries 0 to 7 of twelve.
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0]->title, std::string(48, 'q') + "…");
    EXPECT_EQ(answers[0]->toolTip, std::string(300, 'a') + "…");
    EXPECT_EQ(answers[0]->argument, "ID-0");
    EXPECT_EQ(answers[4]->title, "question 4");
    ASSERT_EQ(logLines.size(), 8u);
    EXPECT_EQ(logLines[1]->title, "\u26A0\uFE0E entry 1  3:04 PM");
    EXPECT_TRUE(find(items, "Allow Vesk to act on this computer")->checked);
    EXPECT_TRUE(find(items, "Launch at Login")->checked);
    // The setup code is offered only while signed out.
    EXPECT_FALSE(find(items, "Connect with a setup code…"));
}

TEST(StatusMenu, HotKeyNoteShowsTheActiveKey) {
    Builder b;
    // With a note set, the title names the key really in effect and the note becomes the tooltip.
    b.in.hotKeyNote = "refused";
    b.in.activeHotKeyTitle = "Ctrl+Alt+Space";
    auto items = StatusMenu::build(b.in);
    const MenuItem* hot = find(items, "Show/Hide Hotkey: Ctrl+Alt+Space");
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->toolTip, "refused");
    // A note without an active key still gets a title, which then says none.
    b.in.activeHotKeyTitle.reset();
    EXPECT_TRUE(find(StatusMenu::build(b.in), "Show/Hide Hotkey: none"));
}

TEST(StatusMenu, TheDesktopsKeysReplaceThePresetsNames) {
    Builder b;
    auto items = StatusMenu::build(b.in);
    EXPECT_EQ(find(items, "Ask Vesk…")->key, "<Alt><Super>k");
    EXPECT_TRUE(find(items, "Show/Hide Hotkey"));
    // Keys held by the desktop are shown as the desktop names them. The ask key also replaces the
    // preset in the row for no answers, and the item gives up its own accelerator.
    b.in.desktopHotKey = "Super+V";
    b.in.desktopAskKey = "Super+K";
    items = StatusMenu::build(b.in);
    EXPECT_TRUE(find(items, "Show/Hide Hotkey: Super+V"));
    EXPECT_TRUE(find(items, "No answers yet — press Super+K to ask"));
    EXPECT_EQ(find(items, "Ask Vesk…")->key, "") << "not our accelerator any more";
}

TEST(StatusMenu, DesktopAppsSubmenu) {
    // Four fields of each app are kept and others, like "extra", are dropped. The second entry has
    // only a slug and is accepted all the same.
    auto apps = StatusMenu::appsFromList(json::parse(
        R"({"vesk":[{"slug":"notes","name":"Notes","bundle_id":"b","app_path":"/p","extra":1},
                    {"slug":"calc"}]})"));
    ASSERT_TRUE(apps);
    EXPECT_EQ((*apps)[0],
              json::parse(R"({"slug":"notes","name":"Notes","bundle_id":"b","app_path":"/p"})"));
    // A wrong shape gives no list at all: "vesk" that is not an array, a root that is not an
    // object, or a single element that is not an object.
    EXPECT_FALSE(StatusMenu::appsFromList(json::parse(R"({"vesk":{}})")));
    EXPECT_FALSE(StatusMenu::appsFromList(json::parse(R"([1])")));
    EXPECT_FALSE(StatusMenu::appsFromList(json::parse(R"({"vesk":[1]})")));

    // The first two flags decide the status row. Here one of them is false and the row names one
    // missing permission; with both false it names two, and with both true it reads "on" and the
    // row that asks to allow apps goes away.
    StatusMenu::DesktopApps d{*apps, true, false, true, ""};
    auto items = StatusMenu::desktopAppsItems(d, "Vesk AI", linuxWords());
    // The app without a name is listed as "App".
    EXPECT_EQ(titles(items),
              (std::vector<std::string>{"Notes", "App", "—", "Library: ~/.local/share/Vesk AI/Apps",
                                        "Shown by Vesk AI on this computer: needs Use desktop apps",
                                        "Allow desktop apps…", "Use apps without leaving Vesk"}));
    EXPECT_EQ(items[0].icon, "/p");
    EXPECT_TRUE(items.back().checked);
    EXPECT_EQ(items.back().toolTip, StatusMenu::inputModeTip);

    d = {{}, false, false, false, ""};
    items = StatusMenu::desktopAppsItems(d, "Vesk AI", macWords());
    // An empty list still takes one row, so the separator and the library come next and the status
    // row is at index 3.
    EXPECT_EQ(items[0].title, "No Mac apps on the Vesk desktop yet");
    EXPECT_EQ(items[3].title,
              "Shown by Vesk AI on this Mac: needs Screen Recording + Accessibility");
    d = {{}, true, true, false, ""};
    items = StatusMenu::desktopAppsItems(d, "Vesk AI", linuxWords());
    EXPECT_EQ(items[3].title, "Shown by Vesk AI on this computer: on");
    EXPECT_EQ(items[4].title, "Use apps without leaving Vesk");

    Builder b;
    // The submenu appears as soon as this input is set, even though the app list in it is empty.
    b.in.desktopApps = d;
    EXPECT_TRUE(find(StatusMenu::build(b.in), "Desktop Apps in Vesk"));
}

namespace {

// The rig supplies the state, hot keys, login item and fake platform. The controller is the last
// member and so is destroyed first, before the vectors its callbacks write to and the rig it was
// built on.
struct ControllerTest : testing::Test, fakes::MenubarRig {
    std::vector<std::function<void(std::stop_token)>> background;
    // Read when the background job runs, not when it is queued, so a test can still change the
    // result in between.
    std::optional<int64_t> serverJobs = 4;
    std::vector<std::string> calls;
    std::unique_ptr<StatusItemController> controller;

    void SetUp() override {
        StatusItemController::Services s{
            .state = state,
            .hotKeys = hotKeys,
            .loginItem = loginItem,
            .mainQueue = platform.mainQueue,
            .words = linuxWords(),
            .displayName = "Vesk AI",
            .signedIn = [] { return false; },
            .runInBackground = [this](auto work) { background.push_back(work); },
            .runningServerJobs = [this](std::stop_token) { return serverJobs; },
            .listDesktopApps = nullptr,
            .desktopApps = nullptr,
            .appLibrary = ""};
        // Each action that is set adds one line to calls, which shows what was triggered and with
        // which argument.
        StatusItemController::Actions a;
        a.showAnswer = [this](const VeskState::Answer& x) { calls.push_back("answer " + x.id); };
        a.pickHotKey = [this](const std::string& id) { calls.push_back("pick " + id); };
        a.quit = [this] { calls.push_back("quit"); };
        controller = std::make_unique<StatusItemController>(s, a);
    }
    // Runs the held jobs with a stop token that never asks them to stop, then drains the main
    // queue so that what they posted there takes effect. A job must not start another one during
    // the loop, as growing the vector would invalidate the iteration.
    void runBackground() {
        for (auto& w : background) w({});
        background.clear();
        platform.mainQueue.drain();
    }
};

}  // namespace

TEST_F(ControllerTest, JobsRefreshRetitlesAndStores) {
    std::string retitled;
    controller->onJobsTitle = [&](const std::string& t) { retitled = t; };
    // The menu is given at once with the count unknown, while the job that fetches it waits in the
    // fixture.
    auto items = controller->menuNeedsUpdate();
    EXPECT_TRUE(find(items, "Vesk's jobs: …"));
    runBackground();
    EXPECT_EQ(retitled, "Vesk's jobs: 4 running");
    EXPECT_EQ(state.serverJobs(), 4);
    // The stored count is in the title from the start this time. This call also queues the next
    // refresh, which the lines below let fail.
    EXPECT_TRUE(find(controller->menuNeedsUpdate(), "Vesk's jobs: 4 running"));
    serverJobs.reset();
    runBackground();
    // A failed refresh takes the title back to unknown instead of leaving the old 4.
    EXPECT_EQ(retitled, "Vesk's jobs: …");
}

TEST_F(ControllerTest, ItemsActAndVanishedAnswersDoNothing) {
    state.addAnswer("q", "a", "hotkey");
    auto items = controller->menuNeedsUpdate();
    const MenuItem* a = nullptr;
    for (const auto& i : items)
        if (i.action == StatusMenu::showAnswer) a = &i;
    ASSERT_TRUE(a);
    MenuItem chosen = *a;
    controller->activate(chosen);
    EXPECT_EQ(calls.back(), "answer " + state.answers()[0].id);
    // Stands for an answer that left the state after the menu was built: its id finds nothing, so
    // no action is called.
    MenuItem gone = chosen;
    gone.argument = "NOT-THERE";
    calls.clear();
    controller->activate(gone);
    EXPECT_TRUE(calls.empty());

    // Index 5 is the last preset, just before Off.
    controller->activate(find(items, "Show/Hide Hotkey")->submenu[5]);
    EXPECT_EQ(calls.back(), "pick ctrl-opt-k");
    controller->activate(*find(items, "Quit Vesk AI"));
    EXPECT_EQ(calls.back(), "quit");
}

TEST_F(ControllerTest, AllowSwitchLogsAndChecks) {
    // Turned off first, so that the activation below turns it on whatever the default is.
    platform.preferences.set(VeskState::allowKey, false);
    auto items = controller->menuNeedsUpdate();
    controller->activate(*find(items, "Allow Vesk to act on this computer"));
    EXPECT_TRUE(state.allowActions());
    // New log entries go to the front, so index 0 is the latest switch here and after the second
    // activation.
    EXPECT_EQ(state.log()[0].text, "You allowed Vesk to act on this computer");
    EXPECT_TRUE(state.log()[0].ok);
    items = controller->menuNeedsUpdate();
    EXPECT_TRUE(find(items, "Allow Vesk to act on this computer")->checked);
    controller->activate(*find(items, "Allow Vesk to act on this computer"));
    EXPECT_EQ(state.log()[0].text, "You turned off Vesk acting on this computer");
}

#include "menus/MainMenu.h"

TEST(MainMenu, MenusItemsAndKeys) {
    // A name other than the usual one shows which titles follow it: the items for About, Hide and
    // Quit do, the website's does not. The flag is the tick of "Full Screen in Voice Mode".
    auto menus = MainMenu::build("Zed", false);
    std::vector<std::string> tops;
    for (const auto& m : menus) tops.push_back(m.title);
    EXPECT_EQ(tops, (std::vector<std::string>{"Zed", "File", "Edit", "View", "Window", "Help"}));
    EXPECT_EQ(titles(menus[0].items),
              (std::vector<std::string>{"About Zed", "—", "Connect with a setup code…", "Settings…",
                                        "—", "Services", "—", "Hide Zed", "Hide Others", "Show All",
                                        "—", "Quit Zed"}));
    EXPECT_EQ(find(menus[0].items, "Quit Zed")->key, "<Control>q");
    // Punctuation keys go by their GTK names, such as comma and minus; an item without an
    // accelerator has an empty key.
    EXPECT_EQ(find(menus[0].items, "Settings…")->key, "<Control>comma");
    EXPECT_EQ(find(menus[2].items, "Paste and Match Style")->key, "<Alt><Shift><Control>v");
    EXPECT_EQ(find(menus[2].items, "Delete")->key, "");
    EXPECT_EQ(find(menus[3].items, "Zoom Out")->key, "<Control>minus");
    EXPECT_FALSE(find(menus[3].items, "Full Screen in Voice Mode")->checked);
    EXPECT_TRUE(find(MainMenu::build("Zed", true)[3].items, "Full Screen in Voice Mode")->checked);
    EXPECT_EQ(find(menus[4].items, "Zed")->key, "<Control>1");
    EXPECT_EQ(titles(menus[5].items), std::vector<std::string>{"Vesk AI Website"});
}
