#pragma once
// The Mac app host: the local route "/macapp?do=..." that the page's in-page desktop fetches,
// answered inside the application. It lists the app library, launches, brings forward and
// quits apps, lists their windows and captures one as a JPEG frame, and hands input to the
// pointer and keyboard operations. Every route request runs on its serial queue, one at a
// time, so its caches need no locks.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "base/SerialQueue.h"
#include "macapps/DesktopAppConsent.h"
#include "macapps/Fail.h"
#include "macapps/RouteQuery.h"
#include "platform/AccessibleWindows.h"
#include "platform/AppCatalog.h"
#include "platform/DesktopWindows.h"
#include "platform/InputSynth.h"
#include "platform/Preferences.h"
#include "platform/ScreenState.h"
#include "platform/WindowCapture.h"

namespace zuroru {

class MacAppHost {
  public:
    using json = nlohmann::json;

    struct Services {
        platform::DesktopWindows& windows;
        platform::WindowCapture& capture;
        platform::FrameCodec& codec;
        platform::AppCatalog& catalog;
        platform::ScreenState& screen;
        platform::AccessibleWindows& accessible;
        platform::Preferences& preferences;
        base::Clock& clock;
        base::MainQueue& mainQueue;
        // Brings this application's main window forward; called on the main thread.
        std::function<void()> activateSelf;
        // Whether one of this application's windows is in full screen; any thread.
        std::function<bool()> selfInFullScreen;
        // Synthesised clicks, scrolls and keys; null where the display offers none.
        platform::InputSynth* input = nullptr;
        // The person's consent, per app: the route reaches no app without it.
        DesktopAppConsent* consent = nullptr;
    };
    struct Settings {
        std::string queueLabel;   // the application id followed by ".mac.macapps"
        std::string libraryDir;   // the app library folder
        std::string appVersion;   // reported in the status record
        std::string displayName;  // named in the permission messages
        std::string ownAppID;     // this application's own id, which the route refuses
    };
    // The route's answer: an HTTP status and the answer record.
    struct Routed {
        int status = 200;
        json body;
    };
    // A window of an app, as `windows` lists it.
    struct Window {
        uint64_t id = 0;
        std::string title;
        int64_t pid = 0;
        bool onscreen = false;
        double x = 0, y = 0, w = 0, h = 0;
        std::optional<uint64_t> sheetOf;
        json record() const;  // id, title, pid, onscreen, x, y, w, h (and sheet_of)
    };
    struct Frame {
        Window window;
        double scale = 1;
        int fw = 0, fh = 0;
        std::string via, jpeg;  // jpeg in Base64
    };

    static constexpr const char* inputModeKey = "VeskMacInputMode";
    static constexpr const char* notAnInput = "pointer and keyboard input cannot be delivered here";

    MacAppHost(Services services, Settings settings);
    ~MacAppHost();

    base::SerialQueue& queue() { return queue_; }

    // The app-name pattern: 1 to 200 letters, digits, ".", "_", "-", not starting with the
    // last three.
    static bool isAppName(std::string_view text);
    // The route's answer to a malformed request: 400 with the reason.
    static Routed badRequest(const std::string& reason);
    // The answer's message for a state, in the platform's words.
    static const std::map<std::string, std::string>& messages();
    // Whether a record's item is the boolean true.
    static bool isTrue(const json& record, const char* key);

    // 7.1: the route (call on queue()).
    std::optional<Routed> route(std::string_view path);
    std::optional<Routed> route(const Query& query);
    json answer(const std::string& state, const std::string& app, const json& extra) const;
    json frameAnswer(const std::string& app, int64_t window, const Query& query, json extra);
    std::pair<double, double> toPoints(const std::string& app, const Query& query) const;
    json status();
    // The screen state, with the permissions of `app` ("": whether any app is allowed).
    json screenState(const std::string& app = "");
    static std::string screenWord(const json& s);
    void needAX();
    std::string inputMode() const;

    // 7.2: the app library, launching and quitting.
    const std::string& libraryDir() const { return settings_.libraryDir; }
    json library();
    std::vector<platform::AppInstance> apps(const std::string& bundle);
    std::optional<std::string> appURL(const std::string& bundle, const std::string& path);
    // The id of the app a desktop file describes: its name without ".desktop".
    static std::string desktopFileID(const std::string& path);
    // Where a launch by path leads: the real location of a desktop file inside the library
    // folder, or absent when nothing is there; throws a bad-request Fail for any other path.
    std::optional<std::string> libraryFile(const std::string& path);
    json launch(const std::string& bundle, const std::string& path, bool activate, double wait);
    json bringToFront(const std::string& bundle);
    json quit(const std::string& bundle, bool force);
    void returnToVesk();

    // 7.3: windows and frames.
    std::vector<Window> windows(const std::string& bundle);
    Window pickWindow(const std::string& bundle, int64_t window);
    bool offSpace(const Window& w);
    bool axReachable(const Window& w);
    std::shared_ptr<platform::AccessibleWindow> axWindow(int64_t pid, const Window& w);
    Frame frame(const std::string& bundle, int64_t window, int maxWidth, double quality);

    // 7.4: pointer input and input targeting.
    using Element = platform::AccessibleElement::Ptr;
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    static Point point(const json& args, const Window& w);
    json bringFront(const Window& w, std::optional<Point> p);
    std::optional<int64_t> frontWindowAt(Point p);
    void raiseWindow(int64_t pid, const Window& w);
    json click(const json& args, const std::string& mode);
    std::optional<std::string> axClick(int64_t pid, const Window& w, Point p);
    static std::vector<Element> axPath(const Element& root, Point p);
    static std::optional<int64_t> axCaretIndex(const Element& el);
    static void axCaret(const Element& el, Point p);
    json scroll(const json& args, const std::string& mode);
    std::optional<std::string> axScroll(int64_t pid, const Window& w, Point p, double dx,
                                        double dy);

    // 7.6: keyboard input. The target: the process, its window (id 0 when it has none) and
    // what targeting did ({front, raised, on_top, input_via, pid_keys}).
    struct KeyTarget {
        int64_t pid = 0;
        Window window;
        json info;
    };
    KeyTarget keyTarget(const json& args, bool inside);
    json typeText(const json& args, const std::string& mode);
    json key(const json& args, const std::string& mode);

    // The geometry of the last frame of each app: id, fw, fh, ww, wh.
    const std::map<std::string, std::map<std::string, double>>& last() const { return last_; }
    // How many entries the per-app and per-window memories hold (they stay bounded).
    size_t remembered() const { return last_.size() + desktopFiles_.size() + axMiss_.size(); }

  private:
    json act(const Query& query, const std::string& op);
    json actInput(const Query& query, const std::string& op, const std::string& app,
                  int64_t window);
    json inputOp(const std::string& op, const json& args, const std::string& mode);
    // Ends an input operation however it leaves: nothing stays pressed, a lent focus comes
    // back. A refusal then is only logged: the operation's own answer is already decided.
    struct Finishing {
        platform::InputSynth& input;
        ~Finishing();
    };
    std::optional<int64_t> frontPid();
    platform::InputSynth& input();
    std::string reachWord(const Window& w, bool keyboard);
    // The way one operation's keys go: to `window` (0: system-wide), lent or sent, for the
    // target's process and window.
    struct KeyPath {
        int64_t pid = 0;
        uint64_t targetWindow = 0, window = 0;
        bool lends = false, sent = false;
        bool pressed = false;  // a key went down (a lent focus is lent from then on)
    };
    KeyPath keyPath(const KeyTarget& t, uint64_t window);
    // Whether the keys' path still ends at the target: the keyboard focus is on the target
    // window or another window of its process (events sent to the window need no focus).
    bool focusOnTarget(const KeyPath& path);
    // Presses and lets go of one key, first checking the focus; throws, naming `stopped` and
    // carrying `done`, when the focus left the target or the display refused the key.
    void press(KeyPath& path, const platform::KeyEvent& down, base::Clock::Duration held,
               base::Clock::Duration after, const std::string& stopped, json done);
    // Throws (input_via "none") unless a window of `w`'s process is on top at the point.
    void requireOnTop(const Window& w, Point p, const std::string& stopped, const json& done);
    // Clicks at the point, sent to `window` alone or (0) system-wide while `w` is on top there.
    void postClicks(platform::MouseButton button, Point p, const std::vector<int>& numbers,
                    const Window& w, uint64_t window, const json& done);
    [[noreturn]] static void refused(const std::string& stopped, const json& done);
    std::optional<platform::Image> liveCapture(uint64_t id, int width, int height,
                                               std::string& reason);
    std::string desktopFileFor(const std::string& bundle);
    // Throws a bad-request Fail when `app` names this application itself.
    void refuseOwnApp(const std::string& app) const;
    // The app a request reaches, for its consent: "app", or the library file a launch by path
    // leads to; "" when the request is malformed (it is then refused as such).
    std::string consentApp(const Query& query, const std::string& op);
    // Whether the person allowed `access` to `app`; when not, asks them about an app that is
    // installed or running (never about a name that leads nowhere).
    bool consented(const std::string& app, platform::AppAccess access);
    bool allowed(const std::string& app, platform::AppAccess access) const;
    void sleep(base::Clock::Duration d);
    double epochSeconds() const;

    Services s_;
    Settings settings_;
    std::stop_source stop_;
    std::map<std::string, std::map<std::string, double>> last_;
    std::string sckBroken_;
    base::Clock::TimePoint sckBrokenAt_{};
    // Windows the accessibility lookup missed, by window id and process (ids are reused).
    std::map<std::pair<uint64_t, int64_t>, base::Clock::TimePoint> axMiss_;
    std::map<std::string, std::pair<std::string, base::Clock::TimePoint>> desktopFiles_;
    base::SerialQueue queue_;  // last: its worker stops before the state above goes away
};

}  // namespace zuroru
