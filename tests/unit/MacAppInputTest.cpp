// Pointer and keyboard input of the Mac app host on doubles: the key tables and modifiers,
// how each click, scroll, text and key chooses its path (accessibility, events for the window
// alone, or system-wide after bringing the window forward), and the accessibility descent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/Graphemes.h"
#include "desktopapps/KeyTables.h"
#include "fakes/FakeMacApps.h"

using namespace zuroru;
using nlohmann::json;
using Fake = fakes::FakeAccessibleWindow;
using platform::Reach;
using platform::Rect;

namespace {

constexpr uint64_t kShift = platform::modifier::shift, kControl = platform::modifier::control,
                   kOption = platform::modifier::option, kCommand = platform::modifier::command;

TEST(KeyTablesTest, NamesCharactersAndModifiers) {
    struct Stroke {
        std::string character;
        int code;
        uint64_t flags;
    };
    for (const auto& c : std::vector<Stroke>{{"H", 4, kShift},
                                             {"i", 34, 0},
                                             {"!", 18, kShift},
                                             {" ", 49, 0},
                                             {"\"", 39, kShift},
                                             {"~", 50, kShift},
                                             {"é", 0, 0},
                                             {"É", 0, 0},
                                             {"👍", 0, 0}}) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(keyboard::strokeFor(c.character), (keyboard::Stroke{c.code, c.flags}));
    }
    struct Mods {
        json mods;
        uint64_t flags;
    };
    for (const auto& c : std::vector<Mods>{{5, kOption | kCommand},
                                           {15, kOption | kControl | kCommand | kShift},
                                           {16, 0},
                                           {-1, kOption | kControl | kCommand | kShift},
                                           {" CMD , Shift ", kCommand | kShift},
                                           {"meta,opt,,control", kCommand | kOption | kControl},
                                           {"hyper", 0},
                                           {json(), 0},
                                           {1.5, 0}}) {
        SCOPED_TRACE(c.mods.dump());
        EXPECT_EQ(keyboard::flags(c.mods), c.flags);
    }
    // One user-perceived character each: a CR LF pair, a family emoji, a letter with a
    // combining accent.
    auto chars = base::graphemes("a\r\n👨‍👩‍👧e\u0301");
    EXPECT_EQ(chars, (std::vector<std::string_view>{"a", "\r\n", "👨‍👩‍👧", "e\u0301"}));
}

class MacAppInputTest : public testing::Test {
  protected:
    void SetUp() override {
        rig.run("calc", 42, {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc")});
        rig.windows.activationTakes = true;
        axWindow = std::make_shared<Fake>(Rect{100, 50, 400, 300}, "AXWindow");
        rig.accessible.elements[42] = {axWindow};
    }
    void offScreen() { rig.windows.windows->at(0).onscreen = false; }
    MacAppHost& host() { return *rig.host; }
    std::vector<std::string>& events() { return rig.input.events; }
    InputDone type(const std::string& text, InputMode mode) {
        return host().keyboard().typeText({"calc", 7, text}, mode);
    }
    InputDone key(const std::string& name, InputMode mode, KeyMods mods = std::string()) {
        return host().keyboard().key({"calc", 7, name, mods}, mode);
    }
    InputDone click(std::optional<double> x, std::optional<double> y, InputMode mode) {
        return host().pointer().click({"calc", 7, x, y, platform::MouseButton::primary, 1, 0},
                                      mode);
    }
    InputDone scroll(double dx, double dy, InputMode mode) {
        return host().pointer().scroll({"calc", 7, std::nullopt, std::nullopt, dx, dy}, mode);
    }

    fakes::MacAppsRig rig;
    Fake::Fake axWindow;
};

TEST_F(MacAppInputTest, TypingFrontBringsTheAppForwardAndTypesCharacterByCharacter) {
    InputDone r = type("Hi!\né\r\n", InputMode::front);
    EXPECT_EQ(rig.windows.activated, std::vector<uint64_t>{7});
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.onTop, true);
    EXPECT_EQ(r.typed, 6u);
    EXPECT_EQ(r.window.id, 7u);
    EXPECT_FALSE(r.inputVia);
    EXPECT_EQ(events(),
              (std::vector<std::string>{
                  "key down 4 flags 131072 'H'", "key up 4 flags 131072 'H'", "key down 34 'i'",
                  "key up 34 'i'", "key down 18 flags 131072 '!'", "key up 18 flags 131072 '!'",
                  "key down 36", "key up 36", "key down 0 'é'", "key up 0 'é'", "key down 0 '\r\n'",
                  "key up 0 '\r\n'"}));
    EXPECT_EQ(rig.input.finished, 1);
}

TEST_F(MacAppInputTest, TypingInsideReachesTheWindowWhereItStands) {
    // On screen: the window takes the keys where it stands.
    InputDone r = type("ok", InputMode::inside);
    EXPECT_TRUE(rig.windows.activated.empty());
    EXPECT_EQ(r.inputVia, "pid-focus");
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(events().front(), "key down 31 'o' to 7");

    // Off screen, in front mode too: sent events where the window takes them...
    offScreen();
    events().clear();
    rig.input.reaches[7] = Reach::sent;
    r = type("a", InputMode::front);
    EXPECT_EQ(r.inputVia, "pid");
    EXPECT_TRUE(r.pidKeys);
    EXPECT_EQ(events(), (std::vector<std::string>{"key down 0 'a' to 7", "key up 0 'a' to 7"}));
    EXPECT_TRUE(rig.windows.activated.empty());

    // ...else the text goes in through accessibility (a window that is not drawn is known by
    // its size)...
    rig.input.reaches[7] = Reach::none;
    axWindow->rect = Rect{NAN, NAN, 400, 300};
    auto field = axWindow->add({110, 60, 200, 20}, "AXTextField");
    field->editable = true;
    axWindow->focusedChild = field;
    events().clear();
    r = type("Grüße 👋", InputMode::inside);
    EXPECT_EQ(r.inputVia, "ax-text");
    EXPECT_EQ(r.typed, 7u);
    EXPECT_EQ(field->inserted, "Grüße 👋");
    EXPECT_TRUE(events().empty());

    // ...and when that cannot take it either, nothing claims success.
    field->editable = false;
    try {
        type("x", InputMode::inside);
        FAIL() << "typing claimed success";
    } catch (const Fail& f) {
        EXPECT_EQ(f.via, "none");
        EXPECT_EQ(f.state, "error");
    }
}

TEST_F(MacAppInputTest, KeysAndTheirTargets) {
    struct Case {
        std::string name;
        KeyMods mods;
        std::string down;
    };
    for (const auto& c : std::vector<Case>{{"Enter", "", "key down 36"},
                                           {"RETURN", 0, "key down 36"},
                                           {"F5", "shift", "key down 96 flags 131072"},
                                           {"space", "", "key down 49"},
                                           {" ", "", "key down 49"},
                                           {"a", 5, "key down 0 flags 1572864"}}) {
        SCOPED_TRACE(c.name);
        events().clear();
        key(c.name, InputMode::front, c.mods);
        ASSERT_EQ(events().size(), 2u);
        EXPECT_EQ(events()[0], c.down);
    }
    // An unknown name is refused before any targeting.
    rig.windows.activated.clear();
    EXPECT_THROW(key("Hyper", InputMode::front), Fail);
    EXPECT_TRUE(rig.windows.activated.empty());

    // A window on another workspace gets the key where it is, whatever the mode.
    offScreen();
    events().clear();
    InputDone r = key("tab", InputMode::front);
    EXPECT_EQ(r.inputVia, "pid-focus");
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(events()[0], "key down 48 to 7");
    EXPECT_TRUE(rig.windows.activated.empty());

    // An app without a window to list (only one too small): in front mode it is activated
    // and the keys go system-wide, into its focused window.
    rig.windows.windows->clear();
    auto small = fakes::MacAppsRig::window(9, 0, 0, 20, 20);
    small.pid = 42;
    rig.windows.windows->push_back(small);
    rig.catalog.windowIDs[42] = {9};
    events().clear();
    r = key("a", InputMode::front);
    EXPECT_EQ(r.window.id, 0u);
    EXPECT_EQ(r.window.pid, 42);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(rig.windows.activated, std::vector<uint64_t>{9});
    EXPECT_EQ(events()[0], "key down 0");
}

// The user clicks another window while the host types: no key goes down once the keyboard
// focus is elsewhere, and the answer says how much was typed.
TEST_F(MacAppInputTest, TypingStopsWhenAnotherWindowTakesTheKeyboardFocus) {
    struct Case {
        std::string name;
        std::string path;
        bool offScreen;
        Reach reach;              // how window 7 takes keys
        size_t takenAfterEvents;  // 0: the focus never moves
        uint64_t takenBy;         // the window that then has the focus
        std::string message;      // "": everything was typed
        size_t keysDown;
    };
    const std::string typeHello = "/macapp?do=type&app=calc&text=hello";
    const std::string stopped = "Typing stopped: another window took the keyboard focus";
    const std::vector<Case> cases = {
        {"front: another app's window", typeHello + "&focus=front", false, Reach::focus, 4, 50,
         stopped, 2},
        {"inside: the lent focus is taken", typeHello + "&focus=inside", false, Reach::focus, 2, 50,
         stopped, 1},
        {"inside: the app's own other window", typeHello + "&focus=inside", false, Reach::focus, 2,
         8, "", 5},
        {"sent to the window alone: the focus does not matter",
         typeHello + "&window=7&focus=inside", true, Reach::sent, 2, 50, "", 5},
        {"front: the window manager never gave it the focus", typeHello + "&focus=front", false,
         Reach::focus, 0, 0, stopped, 0},
        {"the key operation", "/macapp?do=key&app=calc&key=tab&focus=front", false, Reach::focus, 0,
         0, "The key was not pressed: another window took the keyboard focus", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::MacAppsRig r;
        r.run("calc", 42,
              {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc", !c.offScreen),
               fakes::MacAppsRig::window(8, 600, 50, 300, 300, "Calc 2")});
        r.run("mail", 77, {fakes::MacAppsRig::window(50, 0, 0, 900, 900, "Mail")});
        r.windows.active = 50;
        r.windows.activationTakes = c.takenBy != 0 || c.message.empty();
        r.input.reaches[7] = c.reach;
        r.input.afterEvent = [&](size_t taken) {
            if (taken != c.takenAfterEvents) return;
            r.input.lentTo = 0;
            r.windows.active = c.takenBy;
        };
        json a = r.route(c.path)->body;
        size_t downs = 0;
        for (const auto& e : r.input.keys) downs += e.down;
        EXPECT_EQ(downs, c.keysDown);
        EXPECT_EQ(r.input.finished, 1);
        EXPECT_EQ(r.input.lentTo, 0u) << "the lent focus stayed lent";
        if (c.message.empty()) {
            EXPECT_EQ(a["ok"], true) << a.dump();
            continue;
        }
        EXPECT_EQ(a["ok"], false);
        EXPECT_EQ(a["state"], "error");
        EXPECT_EQ(a["message"], c.message);
        if (c.path.find("do=type") != std::string::npos) {
            EXPECT_EQ(a["typed"], c.keysDown);
        }
    }
}

TEST_F(MacAppInputTest, CharactersNoKeyTypesGoInThroughAccessibility) {
    // A display whose keys cannot type "é" (a layout without it, nothing lent): it goes in at
    // the caret of the focused element, after the keys before it had the time to land.
    rig.windows.active = 7;
    rig.input.unkeyable = {"é"};
    auto field = axWindow->add({110, 60, 380, 30}, "AXTextField");
    field->editable = true;
    axWindow->focusedChild = field;
    rig.clock.clearSleeps();
    InputDone r = type("Hé!", InputMode::front);
    EXPECT_EQ(r.typed, 3u);
    EXPECT_EQ(field->inserted, "é");
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "key down 4 flags 131072 'H'", "key up 4 flags 131072 'H'",
                            "key down 18 flags 131072 '!'", "key up 18 flags 131072 '!'"}));
    const auto sleeps = rig.clock.sleeps();
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 0.05), sleeps.end());

    // Nothing takes it: typing stops there, saying how far it came.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no element takes text", [&] { field->editable = false; },
         "Typing stopped: no key types \"é\" and the app takes no text through accessibility"},
        {"another app keeps the focus",
         [&] {
             rig.windows.activationTakes = false;
             rig.windows.active = 99;
         },
         "Typing stopped: another window took the keyboard focus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->editable = true;
        field->inserted.clear();
        rig.windows.active = 7;
        rig.windows.activationTakes = true;
        events().clear();
        c.arrange();
        try {
            type("éa", InputMode::front);
            ADD_FAILURE() << "typed";
        } catch (const Fail& f) {
            EXPECT_EQ(f.msg, c.message);
            EXPECT_EQ(f.soFar.typed, 0u);
        }
        EXPECT_EQ(field->inserted, "");
        EXPECT_TRUE(events().empty());
    }
}

// An event the display refused is never reported as sent: each operation fails at the first
// refusal, and nothing stays lent or held.
TEST_F(MacAppInputTest, InputTheDisplayRefusesFailsTheOperation) {
    struct Case {
        std::string path;
        bool offScreen;
        size_t accepted;  // events the display takes before it refuses
        std::string message;
        std::string via;  // the answer's input_via ("": none given)
    };
    const std::vector<Case> cases = {
        {"/macapp?do=click&app=calc&focus=front", false, 0,
         "The click was not made: the display refused the event", "none"},
        {"/macapp?do=click&app=calc&focus=front&n=2", false, 3,
         "The click was not made: the display refused the event", "none"},
        {"/macapp?do=click&app=calc&focus=inside", true, 1,
         "The click was not made: the display refused the event", "none"},
        {"/macapp?do=scroll&app=calc&dy=40", false, 0,
         "The scroll was not made: the display refused the event", "none"},
        {"/macapp?do=scroll&app=calc&dy=40", true, 0,
         "The scroll was not made: the display refused the event", "none"},
        {"/macapp?do=type&app=calc&text=abc&focus=front", false, 3,
         "Typing stopped: the display refused a key", ""},
        {"/macapp?do=key&app=calc&key=a&focus=inside", false, 0,
         "The key was not pressed: the display refused a key", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.offScreen ? " (off screen)" : ""));
        fakes::MacAppsRig r;
        r.run("calc", 42, {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc", !c.offScreen)});
        r.windows.activationTakes = true;
        r.input.refuseAfter = c.accepted;
        json a = r.route(c.path)->body;
        EXPECT_EQ(a["ok"], false) << a.dump();
        EXPECT_EQ(a["state"], "error");
        EXPECT_EQ(a["message"], c.message);
        EXPECT_EQ(a.value("input_via", ""), c.via);
        EXPECT_EQ(r.input.events.size(), c.accepted);
        EXPECT_EQ(r.input.finished, 1);
        EXPECT_EQ(r.input.lentTo, 0u);
    }
    // A refused ending is no answer's concern: the key still counts as pressed.
    fakes::MacAppsRig r;
    r.run("calc", 42, {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc")});
    r.input.finishRefuses = true;
    EXPECT_EQ(r.route("/macapp?do=key&app=calc&key=a&focus=inside")->body["ok"], true);
}

// A system-wide press lands on whatever is on top at the point: it is made only while the
// target's window is, checked again before each press.
TEST_F(MacAppInputTest, PointerInputWaitsForTheWindowOnTopAtThePoint) {
    struct Case {
        std::string path;
        size_t coveredAfterEvents;  // 0: covered from the start
        std::vector<std::string> events;
        std::string message;
    };
    const std::string click = "The click was not made: another window is on top at that point";
    const std::vector<Case> cases = {
        {"/macapp?do=click&app=calc&focus=front", 0, {}, click},
        {"/macapp?do=click&app=calc&focus=front&n=2",
         3,
         {"move @100,50", "left down 1 @100,50", "left up 1 @100,50"},
         click},
        {"/macapp?do=scroll&app=calc&dy=40",
         0,
         {},
         "The scroll was not made: another window is on top at that point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fakes::MacAppsRig r;
        r.run("calc", 42, {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc")});
        r.windows.activationTakes = true;
        auto cover = [&] {
            auto w = fakes::MacAppsRig::window(50, 0, 0, 900, 900, "Always on top");
            w.pid = 77;
            r.windows.windows->insert(r.windows.windows->begin(), w);
        };
        if (c.coveredAfterEvents == 0) cover();
        r.input.afterEvent = [&](size_t taken) {
            if (taken == c.coveredAfterEvents) cover();
        };
        r.mainQueue.drain();
        json a = r.route(c.path)->body;
        EXPECT_EQ(r.input.events, c.events);
        EXPECT_EQ(a["ok"], false);
        EXPECT_EQ(a["input_via"], "none");
        EXPECT_EQ(a["on_top"], false);
        EXPECT_EQ(a["message"], c.message);
        // The window was brought forward for nothing: the user is taken back all the same.
        r.mainQueue.drain();
        EXPECT_EQ(r.selfActivations, 1);
    }
}

TEST_F(MacAppInputTest, EachClickTakesItsPath) {
    using Button = platform::MouseButton;
    auto at = [](std::optional<double> x, std::optional<double> y, Button button, int count,
                 int nth) { return PointerRequest{"calc", 7, x, y, button, count, nth}; };
    const PointerRequest centre = at({}, {}, Button::primary, 1, 0);
    const auto inside = InputMode::inside, front = InputMode::front;
    struct Case {
        std::string name;
        PointerRequest request;
        InputMode mode;
        bool onscreen;
        bool pressable;  // the element under the point offers a press
        std::string via;
        std::vector<std::string> events;
        bool raised;
    };
    const std::vector<Case> cases = {
        {"inside press", centre, inside, true, true, "ax-press", {}, false},
        {"inside, nothing to press: forward",
         centre,
         inside,
         true,
         false,
         "hid-front",
         {"move @300,200", "left down 1 @300,200", "left up 1 @300,200"},
         true},
        {"inside double click is never accessibility",
         at({}, {}, Button::primary, 2, 0),
         inside,
         true,
         true,
         "hid-front",
         {"move @300,200", "left down 1 @300,200", "left up 1 @300,200", "left down 2 @300,200",
          "left up 2 @300,200"},
         true},
        {"inside right click comes forward",
         at(10, 20, Button::secondary, 1, 0),
         inside,
         true,
         true,
         "hid-front",
         {"move @110,70", "right down 1 @110,70", "right up 1 @110,70"},
         true},
        {"front click",
         centre,
         front,
         true,
         true,
         "hid-front",
         {"move @300,200", "left down 1 @300,200", "left up 1 @300,200"},
         true},
        {"off screen press", centre, front, false, true, "ax-press", {}, false},
        {"off screen, nothing to press: sent",
         centre,
         inside,
         false,
         false,
         "pid-offspace",
         {"left down 1 @300,200 to 7", "left up 1 @300,200 to 7"},
         false},
        {"off screen second click of a pair is sent alone",
         at({}, {}, Button::primary, 1, 2),
         inside,
         false,
         true,
         "pid-offspace",
         {"left down 2 @300,200 to 7", "left up 2 @300,200 to 7"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::MacAppsRig r;
        r.run("calc", 42, {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc", c.onscreen)});
        r.windows.activationTakes = true;
        auto win = std::make_shared<Fake>(Rect{100, 50, 400, 300}, "AXWindow");
        auto button = win->add({250, 150, 100, 100}, "AXButton");
        if (c.pressable) button->actionNames = {"AXPress"};
        r.accessible.elements[42] = {win};
        InputDone result = r.host->pointer().click(c.request, c.mode);
        EXPECT_EQ(result.inputVia, c.via);
        EXPECT_EQ(result.raised, c.raised);
        EXPECT_EQ(r.input.events, c.events);
        EXPECT_EQ(button->performed.size(), c.via == "ax-press" ? 1u : 0u);
        if (c.via == "hid-front") {
            EXPECT_EQ(result.fallback, c.mode == inside);
        }
        EXPECT_EQ(result.at, (c.request.x ? ScreenPoint{110, 70} : ScreenPoint{300, 200}));
    }
}

TEST_F(MacAppInputTest, AClickOnTextFocusesItAndPlacesTheCaret) {
    auto field = axWindow->add({110, 60, 380, 30}, "AXTextField");
    field->caret = 2;
    field->hit = 9;
    InputDone r = click(50, 20, InputMode::inside);
    EXPECT_EQ(r.inputVia, "ax-focus");
    EXPECT_EQ(field->focusCalls, 1);
    EXPECT_EQ(field->caret, 9);
    EXPECT_TRUE(events().empty());

    // Text inside a web area is pressed, never focused through its editable ancestor; a group
    // that offers a press is passed over.
    auto web = axWindow->add({100, 100, 400, 250}, "AXWebArea");
    auto editor = std::make_shared<Fake>(Rect{100, 100, 400, 250}, "AXTextArea");
    web->ancestor = editor;
    web->actionNames = {"AXPress"};
    auto group = web->add({150, 150, 100, 100}, "AXGroup");
    group->actionNames = {"AXPress"};
    group->ancestor = editor;
    r = click(100, 150, InputMode::inside);
    EXPECT_EQ(r.inputVia, "ax-focus");  // the group's editable ancestor
    EXPECT_EQ(editor->focusCalls, 1);
    group->ancestor = nullptr;
    r = click(100, 150, InputMode::inside);
    EXPECT_EQ(r.inputVia, "ax-press");
    EXPECT_EQ(web->performed, std::vector<std::string>{"AXPress"});
    EXPECT_TRUE(group->performed.empty());

    // A focus that fails ends the attempt: the click comes forward instead.
    field->focuses = false;
    r = click(50, 20, InputMode::inside);
    EXPECT_EQ(r.inputVia, "hid-front");
    EXPECT_EQ(r.fallback, true);
}

TEST_F(MacAppInputTest, ElementsPlacedInTheirWindowAreHitTestedThere) {
    // Where the accessibility bus knows no screen (Wayland), the window is at its corner and
    // so are its elements: the request's point is taken relative to the window.
    rig.accessible.relative = true;
    axWindow->rect = Rect{0, 0, 400, 300};
    auto button = axWindow->add({0, 0, 200, 40}, "AXButton");
    button->actionNames = {"AXPress"};
    auto field = axWindow->add({10, 60, 380, 30}, "AXTextField");
    field->hit = 3;
    auto area = axWindow->add({0, 100, 400, 200}, "AXScrollArea");
    auto bar = std::make_shared<Fake>(Rect{380, 100, 20, 200}, "AXScrollBar");
    bar->position = 0.5;
    area->verticalBar = bar;
    struct Case {
        std::string name;
        std::function<InputDone()> act;
        Fake::Fake touched;
    };
    const Case cases[] = {
        {"a press", [&] { return click(150, 20, InputMode::inside); }, button},
        {"a focus with the caret under the point", [&] { return click(50, 70, InputMode::inside); },
         field},
        {"a scroll bar",
         [&] {
             return host().pointer().scroll({"calc", 7, 200, 150, 0, 100}, InputMode::inside);
         },
         bar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.windows.windows->at(0).onscreen = c.touched != bar;  // scrolls come forward on screen
        InputDone r = c.act();
        EXPECT_EQ(r.inputVia, "ax-window");
    }
    EXPECT_EQ(button->performed, std::vector<std::string>{"AXPress"});
    EXPECT_EQ(field->focusCalls, 1);
    EXPECT_EQ(field->hitAskedAt, (std::pair<double, double>{50, 70}));
    EXPECT_EQ(field->caret, 3);
    EXPECT_NEAR(*bar->position, 0.55, 1e-9);
    EXPECT_TRUE(events().empty());
}

TEST_F(MacAppInputTest, TheDescentFindsTheSmallestElementWithinItsBudget) {
    const ScreenPoint p{50, 50};
    auto root = std::make_shared<Fake>(Rect{0, 0, 100, 100});
    auto big = root->add({0, 0, 100, 100});
    auto first = root->add({40, 40, 20, 20});
    auto same = root->add({45, 35, 20, 20});  // equal area, later: it wins
    root->add({60, 60, 10, 10});              // does not hold the point
    auto deeper = same->add({45, 45, 10, 10});
    auto path = PointerInput::axPath(root, p);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1], same);
    EXPECT_EQ(path[2], deeper);
    (void)big;
    (void)first;

    // An unreadable level ends the path; a chain deeper than 60 stops at 60.
    deeper->childrenReadable = false;
    EXPECT_EQ(PointerInput::axPath(root, p).size(), 3u);
    auto chain = std::make_shared<Fake>(Rect{0, 0, 100, 100});
    auto at = chain;
    for (int i = 0; i < 80; ++i) at = at->add({0, 0, 100, 100});
    EXPECT_EQ(PointerInput::axPath(chain, p).size(), 61u);

    // At most 3999 elements are looked at.
    auto wide = std::make_shared<Fake>(Rect{0, 0, 100, 100});
    std::vector<Fake::Fake> kids;
    for (int i = 0; i < 5000; ++i) kids.push_back(wide->add({0, 0, 1, 1}));
    PointerInput::axPath(wide, p);
    int read = 0;
    for (auto& k : kids) read += k->frameReads;
    EXPECT_EQ(read, 3999);
}

TEST_F(MacAppInputTest, ScrollingMovesBarsOffScreenAndComesForwardOnScreen) {
    auto area = axWindow->add({100, 50, 400, 600}, "AXScrollArea");
    auto bar = std::make_shared<Fake>(Rect{480, 50, 20, 600}, "AXScrollBar");
    bar->position = 0.5;
    area->verticalBar = bar;
    offScreen();
    InputDone r = scroll(0, 240, InputMode::front);
    EXPECT_EQ(r.inputVia, "ax-scrollbar");
    EXPECT_NEAR(*bar->position, 0.54, 1e-9);
    EXPECT_TRUE(events().empty());

    // No bar to move: the wheel is sent to the window, or refused where it would be ignored.
    area->verticalBar = nullptr;
    r = scroll(-7000, 240, InputMode::front);
    EXPECT_EQ(r.inputVia, "pid-offspace");
    EXPECT_EQ(events(), std::vector<std::string>{"wheel -240,5000 @300,200 to 7"});
    rig.input.reaches[7] = Reach::none;
    EXPECT_THROW(scroll(0, 1, InputMode::front), Fail);

    // On screen, whatever the mode: forward, then the wheel system-wide.
    rig.windows.windows->at(0).onscreen = true;
    events().clear();
    r = scroll(0, -30, InputMode::inside);
    EXPECT_TRUE(r.raised);
    EXPECT_FALSE(r.inputVia);
    EXPECT_EQ(events(), std::vector<std::string>{"wheel 30,0 @300,200"});
}

TEST_F(MacAppInputTest, BringingForwardWaitsForTheWindowAndSaysWhenItDidNotComeOnTop) {
    const AppWindow w = host().windows().pick("calc", 7);
    rig.windows.active = 7;
    InputDone r = host().targeting().bringFront(w, std::nullopt);
    EXPECT_TRUE(r.front);
    EXPECT_EQ(r.onTop, true);
    EXPECT_FALSE(r.raised);
    EXPECT_TRUE(rig.windows.activated.empty());

    // Another window covers the point and the window manager never obeys.
    rig.windows.activationTakes = false;
    rig.windows.active.reset();
    rig.clock.clearSleeps();
    r = host().targeting().bringFront(w, std::nullopt);
    EXPECT_FALSE(r.front);
    EXPECT_EQ(r.onTop, false);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(rig.clock.sleeps().size(), 26u);  // 25 checks and the last pause
}

}  // namespace
