// Input through the remote-desktop portal on a double of the session: how clicks, wheels, text
// and keys become the portal's calls, and that nothing stays pressed when a call fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "base/VirtualClock.h"
#include "linux/adapters/portal/PortalInputSynth.h"

using namespace zuroru;
using adapters::PortalInputSynth;
using adapters::ScrollAxis;
using platform::MouseButton;
namespace modifier = platform::modifier;

namespace {

// Stands in for a portal session by writing each call down as a short line of text, so a test can
// compare the whole sequence, order included, with the one it expects. Rig builds the synth under
// test on that double and keeps the focus, the layout gaps and the session where a test can change
// them between calls. The table tests aim at one window, act, and then read the recorded calls;
// whatever is held has to be let go by a failing call or by finish. The tests about timing and
// focus build their own synth, because they need a clock that moves only when told.
class FakeSession : public adapters::RemoteDesktopInput {
  public:
    bool pointerPosition(uint32_t stream, double x, double y) override {
        char line[64];
        // %g drops trailing zeros, so the point 10, 20 reads "pos 7 10,20"; expected and refused
        // lines have to be spelled the same way.
        std::snprintf(line, sizeof line, "pos %u %g,%g", stream, x, y);
        return take(line);
    }
    bool pointerButton(int b, bool pressed) override {
        return take("button " + std::to_string(b) + (pressed ? " down" : " up"));
    }
    bool pointerAxis(double dx, double dy, bool finish) override {
        char line[64];
        std::snprintf(line, sizeof line, "axis %g,%g%s", dx, dy, finish ? " finish" : "");
        return take(line);
    }
    bool pointerAxisDiscrete(ScrollAxis axis, int steps) override {
        return take(std::string("steps ") + (axis == ScrollAxis::vertical ? "v " : "h ") +
                    std::to_string(steps));
    }
    bool keysym(uint32_t keysym, bool pressed) override {
        char line[64];
        std::snprintf(line, sizeof line, "keysym 0x%x%s", keysym, pressed ? " down" : " up");
        return take(line);
    }
    bool keycode(int code, bool pressed) override {
        return take("keycode " + std::to_string(code) + (pressed ? " down" : " up"));
    }

    // In order of arrival. Tests clear it after their setup, so that only the calls of the step
    // being checked are compared.
    std::vector<std::string> calls;
    std::set<std::string> refused;  // calls the session answers false

  private:
    // Records before it decides, so a refused call still shows in the list. A refusal matches the
    // whole line: "keycode 42 down" leaves "keycode 42 up" accepted.
    bool take(const std::string& line) {
        calls.push_back(line);
        return !refused.contains(line);
    }
};

// Serves as the window's id and as the stream number in the session's calls: aiming at window 7
// gives lines that start with "pos 7".
constexpr uint64_t kStream = 7;
// kApp owns the aimed window and has the keyboard focus unless a test says otherwise; kOwn is the
// process the synth takes for its own.
constexpr int64_t kApp = 100, kOwn = 42;

// The synth's callbacks hold this object's address, so a Rig has to stay where it was built.
struct Rig {
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    // Read through a callback at each question, so a test can move the focus after the synth is
    // built.
    std::optional<platform::KeyFocus> focus = platform::KeyFocus{0, kApp};
    std::set<uint32_t> missingFromLayout;
    // Copied into the services by make(), unlike the focus and the layout: a change takes effect
    // only once the synth is made anew.
    PortalInputSynth::Wheel wheel = PortalInputSynth::Wheel::smooth;
    // Has to stay the last field, since make() reads the wheel mode declared above it and fields
    // are initialized in order of declaration.
    std::unique_ptr<PortalInputSynth> synth = make();

    std::unique_ptr<PortalInputSynth> make() {
        return std::make_unique<PortalInputSynth>(PortalInputSynth::Services{
            .sessionOf = [this](uint64_t window) -> std::shared_ptr<adapters::RemoteDesktopInput> {
                // Any other id has no session, which is how a test gets a window that nobody
                // shares.
                return window == kStream ? session : nullptr;
            },
            .focus = [this] { return focus; },
            .onLayout = [this](uint32_t keysym) { return !missingFromLayout.contains(keysym); },
            .ownPid = kOwn,
            .wheel = wheel,
        });
    }
    // The window at (100, 50) in screen points, 400 by 300.
    void aim(uint64_t window = kStream, int64_t pid = kApp) {
        synth->aim({window, pid, 100, 50, 400, 300});
    }
    bool key(int code, uint64_t flags, std::string text, bool down) {
        // The closing 0 names no single window; keys meant for one window alone are refused, as a
        // case below checks.
        return synth->key({code, flags, std::move(text), down}, 0);
    }
    bool stroke(int code, uint64_t flags, std::string text) {
        // A refused press ends the stroke here, so no release is asked for and the recorded calls
        // show only what the synth did by itself.
        return key(code, flags, text, true) && key(code, flags, text, false);
    }
    bool click(MouseButton b, double x, double y) {
        // The release is at the point of the press and the expected calls hold one "pos" for both;
        // a second click at the same point places the pointer again.
        return synth->button(b, true, x, y, 1, 0) && synth->button(b, false, x, y, 1, 0);
    }
};

using Calls = std::vector<std::string>;

TEST(PortalInputSynthTest, OperationsBecomeThePortalsCalls) {
    struct Case {
        std::string name;
        std::function<bool(Rig&)> act;
        Calls calls;
        // Last and with a default, so that only the case about notches has to name it.
        PortalInputSynth::Wheel wheel = PortalInputSynth::Wheel::smooth;
    };
    // Points are relative to the window's corner at (100, 50): 110, 70 becomes 10,20. They are
    // also held inside its 400 by 300: 90, 900 would be -10,850 and becomes 0,299. The wheel takes
    // the vertical amount first and both signs turn: -240, 30 becomes "axis -30,240". Latin-1
    // characters are their own keysym, others add 0x1000000: U+0301 gives 0x1000301.
    const std::vector<Case> cases = {
        {"a left click at a window point is placed in its stream",
         [](Rig& r) { return r.click(MouseButton::primary, 110, 70); },
         {"pos 7 10,20", "button 272 down", "button 272 up"}},
        {"a double right click presses twice",
         [](Rig& r) {
             // Each click is complete before the next begins, so the pair is two full runs of
             // place, press and release.
             return r.click(MouseButton::secondary, 300, 200) &&
                    r.click(MouseButton::secondary, 300, 200);
         },
         {"pos 7 200,150", "button 273 down", "button 273 up", "pos 7 200,150", "button 273 down",
          "button 273 up"}},
        {"a point beyond the window stays inside it",
         [](Rig& r) { return r.synth->move(90, 900); },
         {"pos 7 0,299"}},
        {"wheel pixels scroll smoothly, down and right positive",
         [](Rig& r) { return r.synth->wheel(-240, 30, 150, 60, 0); },
         {"pos 7 50,10", "axis -30,240 finish"}},
        {"wheel pixels as notches",
         [](Rig& r) { return r.synth->wheel(-100, 40, 150, 60, 0); },
         {"pos 7 50,10", "steps v 2", "steps h -1"},
         PortalInputSynth::Wheel::notches},
        {"text with capitals goes as keysyms, without Shift",
         [](Rig& r) {
             // The character already carries its case, so the Shift flag must not add a "keycode
             // 42 down" to the keysym.
             return r.stroke(4, modifier::shift, "H") && r.stroke(34, 0, "i") &&
                    r.stroke(18, modifier::shift, "!");
         },
         {"keysym 0x48 down", "keysym 0x48 up", "keysym 0x69 down", "keysym 0x69 up",
          "keysym 0x21 down", "keysym 0x21 up"}},
        {"characters without a key of the tables have keysyms of their own",
         [](Rig& r) { return r.stroke(0, 0, "é") && r.stroke(0, 0, "👍"); },
         {"keysym 0xe9 down", "keysym 0xe9 up", "keysym 0x101f44d down", "keysym 0x101f44d up"}},
        {"a character of two code points types the first whole",
         [](Rig& r) { return r.stroke(0, 0, "e\u0301"); },
         {"keysym 0x65 down", "keysym 0x65 up", "keysym 0x1000301 down", "keysym 0x1000301 up"}},
        {"a line break is Return",
         [](Rig& r) { return r.stroke(0, 0, "\r\n") && r.stroke(36, 0, ""); },
         {"keysym 0xff0d down", "keysym 0xff0d up", "keycode 28 down", "keycode 28 up"}},
        {"a named key with modifiers: pressed in order, released in reverse",
         [](Rig& r) { return r.stroke(123, modifier::command | modifier::shift, ""); },
         {"keycode 42 down", "keycode 125 down", "keycode 105 down", "keycode 105 up",
          "keycode 125 up", "keycode 42 up"}},
        {"a letter with Control and Alt is its key code",
         [](Rig& r) { return r.stroke(0, modifier::control | modifier::option, ""); },
         {"keycode 29 down", "keycode 56 down", "keycode 30 down", "keycode 30 up", "keycode 56 up",
          "keycode 29 up"}},
        {"F5 and forward delete",
         [](Rig& r) { return r.stroke(96, 0, "") && r.stroke(117, 0, ""); },
         {"keycode 63 down", "keycode 63 up", "keycode 111 down", "keycode 111 up"}},
    };
    // Comparing after finish also shows that the operation left nothing pressed: a held key or
    // button would add a release to the list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.wheel = c.wheel;
        // The synth built with the Rig still has the smooth wheel. Aiming comes after this, since
        // a new synth has no window yet.
        r.synth = r.make();
        r.aim();
        EXPECT_TRUE(c.act(r));
        EXPECT_TRUE(r.synth->finish());
        EXPECT_EQ(r.session->calls, c.calls);
    }
}

TEST(PortalInputSynthTest, RefusesWhatItCannotDeliverAndLetsGoOfWhatIsHeld) {
    struct Case {
        std::string name;
        std::function<void(Rig&)> before;
        std::function<bool(Rig&)> act;
        Calls calls;  // after Control and the left arrow went down
    };
    // The reverse of the order they went down in: the arrow first, then the Control that was held
    // around it.
    const Calls released = {"keycode 105 up", "keycode 29 up"};
    const std::vector<Case> cases = {
        {"a character with no keysym",
         {},
         [](Rig& r) { return r.key(0, 0, "\uFDD0", true); },
         released},
        {"a character the layout has no key for", [](Rig& r) { r.missingFromLayout = {0xe9}; },
         [](Rig& r) { return r.key(0, 0, "é", true); }, released},
        {"a key code no table has", {}, [](Rig& r) { return r.key(10, 0, "", true); }, released},
        {"keys for one window alone",
         {},
         [](Rig& r) {
             return r.synth->key({4, 0, "h", true}, kStream);
         },
         released},
        {"the keyboard focus went to another app",
         [](Rig& r) {
             // A process other than the aimed window's, so the letter would land in the wrong app;
             // no keysym line may appear.
             r.focus = platform::KeyFocus{0, 555};
         },
         [](Rig& r) { return r.key(4, 0, "h", true); }, released},
        {"nobody can tell where the keyboard focus is", [](Rig& r) { r.focus = std::nullopt; },
         [](Rig& r) { return r.synth->button(MouseButton::primary, true, 150, 60, 1, 0); },
         released},
        {"the keyboard focus is this application's",
         [](Rig& r) {
             // The click is refused before the pointer is even placed: no "pos" line is expected,
             // only the releases.
             r.focus = platform::KeyFocus{0, kOwn};
         },
         [](Rig& r) { return r.synth->button(MouseButton::primary, true, 150, 60, 1, 0); },
         released},
        {"the session refuses a key",
         [](Rig& r) { r.session->refused = {"keycode 42 down"}; },
         [](Rig& r) { return r.key(124, modifier::shift, "", true); },
         {"keycode 42 down", "keycode 105 up", "keycode 29 up"}},
        {"the session refuses the pointer",
         [](Rig& r) { r.session->refused = {"pos 7 50,10"}; },
         [](Rig& r) { return r.synth->button(MouseButton::primary, true, 150, 60, 1, 0); },
         {"pos 7 50,10", "keycode 105 up", "keycode 29 up"}},
        {"the session refuses the wheel",
         [](Rig& r) { r.session->refused = {"axis -30,50 finish"}; },
         [](Rig& r) { return r.synth->wheel(-50, 30, 150, 60, 0); },
         {"pos 7 50,10", "axis -30,50 finish", "keycode 105 up", "keycode 29 up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.aim();
        // Puts two keys down, 29 and then 105, before the case changes anything, so this press
        // succeeds in every case.
        ASSERT_TRUE(r.key(123, modifier::control, "", true));
        r.session->calls.clear();
        // Calling an empty std::function throws, and several cases need no preparation.
        if (c.before) c.before(r);
        EXPECT_FALSE(c.act(r));
        // Checked before finish, so the releases have to come from the failing call itself.
        EXPECT_EQ(r.session->calls, c.calls);
        r.session->calls.clear();
        EXPECT_TRUE(r.synth->finish());
        EXPECT_EQ(r.session->calls, Calls{}) << "released once";
    }
}

TEST(PortalInputSynthTest, KeysTypeOnlyCharactersWhoseKeysymsAreOnTheLayout) {
    Rig r;
    // The second is the combining accent U+0301. "e" followed by it cannot be keyed although "e"
    // alone could: every code point needs its key. No window has to be aimed at for this question.
    r.missingFromLayout = {0xe9, 0x1000301};
    struct Case {
        std::string character;
        bool keyed;
    };
    for (const auto& c : std::vector<Case>{{"H", true},
                                           {"\r\n", true},
                                           {"\t", true},
                                           {"é", false},
                                           {"e\u0301", false},
                                           {"\uFDD0", false}}) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(r.synth->canKey(c.character), c.keyed);
    }
}

TEST(PortalInputSynthTest, CallsCloserThanTheGapWaitForIt) {
    // The portal confirms nothing and may reorder calls that come close together.
    base::VirtualClock clock;
    auto session = std::make_shared<FakeSession>();
    PortalInputSynth synth({.sessionOf = [&](uint64_t) { return session; },
                            .focus =
                                [] {
                                    return platform::KeyFocus{0, kApp};
                                },
                            .clock = &clock});
    synth.aim({kStream, kApp, 0, 0, 100, 100});
    ASSERT_TRUE(synth.button(MouseButton::primary, true, 5, 5, 1, 0));  // a place, then a press
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(synth.button(MouseButton::primary, false, 5, 5, 1, 0));  // long after
    EXPECT_TRUE(synth.finish());
    EXPECT_EQ(session->calls.size(), 3u);
    // One wait of 5 ms, in seconds, between the place and the press. The release comes 20 ms later
    // and needs none, and neither does the very first call.
    EXPECT_EQ(clock.sleeps(), std::vector<double>{0.005});
}

// The route reads the focus before each key: that reading serves the press right after it,
// once, instead of a second question to the accessibility bus; an older one is read again.
TEST(PortalInputSynthTest, AFocusJustReadServesTheNextPressOnce) {
    base::VirtualClock clock;
    auto session = std::make_shared<FakeSession>();
    // Counts how often the synth really asks for the focus, which the results of the strokes alone
    // would not show.
    int questions = 0;
    std::optional<platform::KeyFocus> focus = platform::KeyFocus{0, kApp};
    PortalInputSynth synth({.sessionOf = [&](uint64_t) { return session; },
                            .focus =
                                [&] {
                                    ++questions;
                                    return focus;
                                },
                            .onLayout = {},
                            .ownPid = 0,
                            .wheel = PortalInputSynth::Wheel::smooth,
                            .clock = &clock});
    synth.aim({kStream, kApp, 0, 0, 100, 100});
    // The release asks nothing: a whole stroke costs one question at most, that of its press.
    auto stroke = [&] {
        return synth.key({4, 0, "a", true}, 0) && synth.key({4, 0, "a", false}, 0);
    };

    ASSERT_TRUE(synth.keyFocus());
    EXPECT_TRUE(stroke());
    EXPECT_EQ(questions, 1) << "the press used the reading just made";
    EXPECT_TRUE(stroke());
    EXPECT_EQ(questions, 2) << "a reading serves one press only";

    ASSERT_TRUE(synth.keyFocus());
    // One millisecond past the limit, so the reading just made no longer counts as fresh.
    clock.advance(PortalInputSynth::kFocusFresh + std::chrono::milliseconds(1));
    focus = platform::KeyFocus{0, 555};  // another app took the focus meanwhile
    EXPECT_FALSE(stroke()) << "an older reading is asked again, and the new focus refuses";
    // One for each of the two explicit readings, one for the second stroke and one for the refused
    // press.
    EXPECT_EQ(questions, 4);
}

TEST(PortalInputSynthTest, FinishLetsGoOfEverythingAndForgetsTheWindow) {
    Rig r;
    r.aim();
    ASSERT_TRUE(r.synth->button(MouseButton::primary, true, 150, 60, 1, 0));
    ASSERT_TRUE(r.key(4, modifier::shift, "H", true));
    EXPECT_TRUE(r.synth->finish());
    // Released in reverse across keys and buttons: the letter went down last and comes up first.
    // Shift is absent because "H" went as a keysym.
    EXPECT_EQ(r.session->calls, (Calls{"pos 7 50,10", "button 272 down", "keysym 0x48 down",
                                       "keysym 0x48 up", "button 272 up"}));
    r.session->calls.clear();
    EXPECT_FALSE(r.synth->move(150, 60)) << "no window is aimed at after finish";
    EXPECT_EQ(r.session->calls, Calls{});
}

TEST(PortalInputSynthTest, ReachesOnlyAWindowOfAnotherAppInASession) {
    struct Case {
        std::string name;
        uint64_t window;
        int64_t pid;
    };
    // The last case has a session for its window, so there only the process id can be the reason
    // for the refusal.
    for (const auto& c : std::vector<Case>{{"nothing aimed at", 0, kApp},
                                           {"a window no session shares", 9, kApp},
                                           {"this application's own window", kStream, kOwn}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.aim(c.window, c.pid);
        EXPECT_FALSE(r.synth->move(150, 60));
        EXPECT_FALSE(r.synth->button(MouseButton::primary, true, 150, 60, 1, 0));
        EXPECT_FALSE(r.synth->wheel(-50, 0, 150, 60, 0));
        EXPECT_FALSE(r.key(4, 0, "h", true));
        // A false result is not enough: nothing may have reached the session on the way to it.
        EXPECT_EQ(r.session->calls, Calls{});
    }
    Rig r;
    // Even a window that has a session cannot be reached on its own, which agrees with the refusal
    // of keys for one window alone.
    EXPECT_EQ(r.synth->reach(kStream, true), platform::Reach::none);
    EXPECT_EQ(r.synth->keyFocus(), (platform::KeyFocus{0, kApp}));
    EXPECT_EQ(r.synth->systemWideWord(), "portal");
}

}  // namespace
