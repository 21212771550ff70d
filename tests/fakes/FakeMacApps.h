#pragma once
// Test doubles of the desktop the Mac app host works on: a window list, apps with instances,
// a capture that paints solid images, a codec that reports sizes, the screen state, AT-SPI
// windows; and a host built on them with a virtual clock.
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "base/ManualMainQueue.h"
#include "base/VirtualClock.h"
#include "desktopapps/MacAppHost.h"
#include "platform/MemoryPreferences.h"

namespace zuroru::fakes {

class FakeDesktopWindows : public platform::DesktopWindows {
  public:
    std::optional<std::vector<platform::WindowInfo>> list() override { return windows; }
    std::optional<uint64_t> activeWindow() override { return active; }
    bool activate(uint64_t id) override {
        activated.push_back(id);
        if (activationTakes) active = id;
        return true;
    }
    bool close(uint64_t id) override {
        closed.push_back(id);
        if (onClose) onClose(id);
        return closes;
    }
    double scaleAt(double, double) override { return scale; }

    std::optional<std::vector<platform::WindowInfo>> windows = std::vector<platform::WindowInfo>{};
    double scale = 1;
    std::optional<uint64_t> active;
    bool activationTakes = false;  // an activation makes the window the active one
    bool closes = true;            // false: no window manager to ask (a Wayland session)
    std::vector<uint64_t> activated, closed;
    std::function<void(uint64_t)> onClose;
};

class FakeCapture : public platform::WindowCapture, public platform::FrameCodec {
  public:
    platform::CaptureResult capture(uint64_t id, int width, int height) override {
        captured.push_back(id);
        if (!liveError.empty()) return {std::nullopt, liveError, liveWindowOnly};
        return {image(width, height), ""};
    }
    std::optional<platform::Image> captureWithTool(uint64_t id) override {
        toolCaptured.push_back(id);
        if (!toolWorks) return std::nullopt;
        return image(toolWidth, toolHeight);
    }
    platform::Image scaled(const platform::Image& i, int width, int height) override {
        if (i.width == width && i.height == height) return i;
        return image(width, height);
    }
    std::optional<std::string> jpeg(const platform::Image& i, double q) override {
        qualities.push_back(q);
        if (!encodes) return std::nullopt;
        return "JPEG" + std::to_string(i.width) + "x" + std::to_string(i.height);
    }
    static platform::Image image(int w, int h) { return {w, h, w * 4, {}}; }
    // Counts of windows in `damage` (others, and all while `tellsChanges` is false: unknown).
    std::optional<uint64_t> changes(uint64_t id) override {
        if (!tellsChanges) return std::nullopt;
        return damage[id];
    }
    void setChangeListener(std::function<void(uint64_t)> changed) override {
        std::lock_guard lock(listenerMutex);
        listener = std::move(changed);
    }
    void reuse(platform::Image&& spent) override { reused.push_back({spent.width, spent.height}); }
    // The window's pixels changed: its count grows and the listener hears of it.
    void change(uint64_t id) {
        ++damage[id];
        std::lock_guard lock(listenerMutex);
        if (listener) listener(id);
    }

    bool tellsChanges = false;
    std::map<uint64_t, uint64_t> damage;
    std::mutex listenerMutex;
    std::function<void(uint64_t)> listener;
    std::vector<std::pair<int, int>> reused;
    std::string liveError;
    bool liveWindowOnly = false;
    bool toolWorks = true;
    bool encodes = true;
    int toolWidth = 800, toolHeight = 600;
    std::vector<uint64_t> captured, toolCaptured;
    std::vector<double> qualities;
};

class FakeCatalog : public platform::AppCatalog {
  public:
    std::optional<std::vector<Entry>> listFolder(const std::string& path) override {
        auto it = folders.find(path);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }
    bool fileExists(const std::string& path) override { return files.contains(path); }
    // Follows `links` (absolute targets) component by component; "." and ".." as a file
    // system would. Absent unless a file or a folder is there.
    std::optional<std::string> resolve(const std::string& path) override {
        std::vector<std::string> parts;
        std::string rest = path;
        for (int hops = 0; hops < 40;) {
            size_t start = 0;
            bool followed = false;
            while (start < rest.size()) {
                size_t end = rest.find('/', start);
                if (end == std::string::npos) end = rest.size();
                std::string part = rest.substr(start, end - start);
                start = end + 1;
                if (part.empty() || part == ".") continue;
                if (part == "..") {
                    if (!parts.empty()) parts.pop_back();
                    continue;
                }
                parts.push_back(part);
                if (auto link = links.find(joined(parts)); link != links.end()) {
                    rest = link->second + "/" + (start < rest.size() ? rest.substr(start) : "");
                    parts.clear();
                    followed = true;
                    ++hops;
                    break;
                }
            }
            if (!followed) break;
        }
        std::string real = joined(parts);
        if (files.contains(real) || folders.contains(real) || others.contains(real)) return real;
        return std::nullopt;
    }
    std::optional<platform::DesktopFile> read(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> locate(const std::string& id) override {
        auto it = installed.find(id);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    std::vector<platform::AppInstance> instances(const std::string& id,
                                                 const std::string& desktopFile) override {
        auto it = running.find({id, desktopFile});
        return it == running.end() ? std::vector<platform::AppInstance>{} : it->second;
    }
    std::string launch(const std::string& desktopFile) override {
        launched.push_back(desktopFile);
        if (onLaunch) onLaunch(desktopFile);
        return launchError;
    }
    void terminate(int64_t pid) override {
        terminated.push_back(pid);
        if (onTerminate) onTerminate(pid);
    }
    bool askToQuit(const std::string& id, int64_t pid) override {
        askedToQuit.push_back({id, pid});
        if (!quitActions.contains(id)) return false;
        std::erase_if(running, [&](const auto& entry) { return entry.first.first == id; });
        return true;
    }
    std::vector<uint64_t> windowsOf(int64_t pid) override { return windowIDs[pid]; }

    std::map<std::string, std::vector<Entry>> folders;
    std::map<std::string, platform::DesktopFile> files;
    std::map<std::string, std::string> links;  // path -> absolute target
    std::set<std::string> others;              // neither a regular file nor a folder
    std::map<std::string, std::string> installed;
    // By id and the desktop file the host must name with it: the one it found for the id (in
    // its library, else where the desktop locates it; "" when neither knows the app).
    std::map<std::pair<std::string, std::string>, std::vector<platform::AppInstance>> running;
    std::map<int64_t, std::vector<uint64_t>> windowIDs;
    std::string launchError;
    std::vector<std::string> launched;
    std::vector<int64_t> terminated;
    std::set<std::string> quitActions;  // apps with a quit action: asked, they end
    std::vector<std::pair<std::string, int64_t>> askedToQuit;
    std::function<void(const std::string&)> onLaunch;
    std::function<void(int64_t)> onTerminate;

  private:
    static std::string joined(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) out += "/" + p;
        return out.empty() ? "/" : out;
    }
};

class FakeScreen : public platform::ScreenState {
  public:
    platform::ScreenFacts facts() override { return screen; }
    bool screenRecordingAllowed() override { return recording; }
    bool accessibilityTrusted() override { return trusted; }

    platform::ScreenFacts screen;
    bool recording = true, trusted = true;
};

// An accessibility element (a window or anything in it) that answers from its fields.
class FakeAccessibleWindow : public platform::AccessibleWindow {
  public:
    using Fake = std::shared_ptr<FakeAccessibleWindow>;
    explicit FakeAccessibleWindow(std::optional<platform::Rect> f, std::string r = "")
        : rect(f), roleWord(std::move(r)) {}
    // A child with this frame and role, appended to the children.
    Fake add(platform::Rect f, std::string r = "") {
        auto child = std::make_shared<FakeAccessibleWindow>(f, std::move(r));
        kids.push_back(child);
        return child;
    }

    std::optional<platform::Rect> frame() override {
        ++frameReads;
        return rect;
    }
    std::optional<std::vector<Ptr>> children() override {
        if (!childrenReadable) return std::nullopt;
        return std::vector<Ptr>(kids.begin(), kids.end());
    }
    std::string role() override { return roleWord; }
    std::vector<std::string> actions() override { return actionNames; }
    bool perform(const std::string& action) override {
        performed.push_back(action);
        return performs;
    }
    Ptr editableAncestor() override { return ancestor; }
    bool focus() override {
        ++focusCalls;
        return focuses;
    }
    std::optional<int64_t> caretIndex() override { return caret; }
    std::optional<int64_t> indexAt(double x, double y) override {
        hitAskedAt = {x, y};
        return hit;
    }
    bool setCaret(int64_t index) override {
        caret = index;
        return true;
    }
    bool insertText(const std::string& text) override {
        if (!editable) return false;
        inserted += text;
        return true;
    }
    Ptr scrollBar(bool vertical) override { return vertical ? verticalBar : horizontalBar; }
    std::optional<double> value() override { return position; }
    bool setValue(double v) override {
        position = v;
        return true;
    }
    Ptr focusedElement() override { return focusedChild; }

    std::optional<platform::Rect> rect;
    std::string roleWord;
    std::vector<Fake> kids;
    bool childrenReadable = true;
    std::vector<std::string> actionNames;
    bool performs = true, focuses = true, editable = false;
    std::vector<std::string> performed;
    int focusCalls = 0, frameReads = 0;
    Ptr ancestor, verticalBar, horizontalBar, focusedChild;
    std::optional<int64_t> caret, hit;
    std::optional<std::pair<double, double>> hitAskedAt;
    std::string inserted;
    std::optional<double> position;
};

class FakeAccessible : public platform::AccessibleWindows {
  public:
    std::vector<std::shared_ptr<platform::AccessibleWindow>> windowsOf(int64_t pid) override {
        ++queries[pid];
        return elements[pid];
    }
    bool windowRelative() const override { return relative; }
    std::map<int64_t, std::vector<std::shared_ptr<platform::AccessibleWindow>>> elements;
    bool relative = false;  // frames from their window's corner, as on Wayland
    std::map<int64_t, int> queries;
};

// Records every synthesised event as a line of text; `reaches` says how a window can be
// reached (keys: lent focus, pointer: sent events, unless it names the window). The keyboard
// focus is the window lent to for keys, else the desktop's active window; `afterEvent` runs
// after each event taken (the user acting meanwhile), and `refuseAfter` makes the display
// refuse every event past that many.
class FakeInputSynth : public platform::InputSynth {
  public:
    explicit FakeInputSynth(FakeDesktopWindows* desktop = nullptr) : desktop_(desktop) {}

    void aim(const platform::InputAim& a) override { aims.push_back(a); }
    std::string systemWideWord() const override { return word; }
    bool canKey(std::string_view ch) override { return !unkeyable.contains(std::string(ch)); }
    bool move(double x, double y) override { return record("move " + at(x, y)); }
    bool button(platform::MouseButton b, bool down, double x, double y, int n,
                uint64_t window) override {
        return record(std::string(b == platform::MouseButton::primary ? "left" : "right") +
                      (down ? " down " : " up ") + std::to_string(n) + " " + at(x, y) + to(window));
    }
    bool wheel(int32_t w1, int32_t w2, double x, double y, uint64_t window) override {
        return record("wheel " + std::to_string(w1) + "," + std::to_string(w2) + " " + at(x, y) +
                      to(window));
    }
    bool key(const platform::KeyEvent& e, uint64_t window) override {
        if (refusing()) return false;
        if (window && e.down && reach(window, true) == platform::Reach::focus) lentTo = window;
        keys.push_back(e);
        std::string line = std::string(e.down ? "key down " : "key up ") + std::to_string(e.code);
        if (e.flags) line += " flags " + std::to_string(e.flags);
        if (!e.text.empty()) line += " '" + e.text + "'";
        return record(line + to(window));
    }
    platform::Reach reach(uint64_t window, bool keyboard) override {
        if (auto it = reaches.find(window); it != reaches.end()) return it->second;
        return keyboard ? platform::Reach::focus : platform::Reach::sent;
    }
    std::optional<platform::KeyFocus> keyFocus() override {
        const uint64_t id = lentTo ? lentTo : desktop_ && desktop_->active ? *desktop_->active : 0;
        if (!id) return std::nullopt;
        platform::KeyFocus focus{id, 0};
        if (desktop_ && desktop_->windows)
            for (const auto& w : *desktop_->windows)
                if (w.id == id) focus.pid = w.pid;
        return focus;
    }
    bool finish() override {
        ++finished;
        lentTo = 0;
        return !finishRefuses;
    }

    std::vector<std::string> events;
    std::vector<platform::KeyEvent> keys;
    std::vector<platform::InputAim> aims;  // each operation's window for system-wide events
    std::string word = "hid-front";
    std::set<std::string> unkeyable;  // characters no key types
    std::map<uint64_t, platform::Reach> reaches;
    int finished = 0;
    uint64_t lentTo = 0;  // the window the keyboard focus is lent to; 0 none
    std::optional<size_t> refuseAfter;
    bool finishRefuses = false;
    std::function<void(size_t eventsTaken)> afterEvent;

  private:
    bool refusing() const { return refuseAfter && events.size() >= *refuseAfter; }
    bool record(std::string line) {
        if (refusing()) return false;
        events.push_back(std::move(line));
        if (afterEvent) afterEvent(events.size());
        return true;
    }
    static std::string at(double x, double y) {
        auto n = [](double v) {
            std::string s = std::to_string(v);
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return s;
        };
        return "@" + n(x) + "," + n(y);
    }
    static std::string to(uint64_t window) { return window ? " to " + std::to_string(window) : ""; }

    FakeDesktopWindows* desktop_;
};

// The person's answers to consent questions, given by the test.
class FakeConsentAsker : public platform::ConsentAsker {
  public:
    void ask(const platform::ConsentQuestion& question,
             std::function<void(const platform::ConsentAnswer&)> done) override {
        questions.push_back(question);
        this->done = std::move(done);
    }
    // Answers the open question.
    void answer(bool allowed, const std::string& token = "") {
        auto d = std::move(done);
        done = nullptr;
        if (d) d({allowed, token});
    }
    bool holds(const std::string& app, platform::AppAccess access) override {
        std::lock_guard lock(mutex);
        return !ended.contains(app) &&
               (access == platform::AppAccess::see || !seeOnly.contains(app));
    }
    void forget(const std::string& app) override { forgotten.push_back(app); }
    bool desktopsOwnDialog() const override { return ownDialog; }
    // The person ended the app's share (a desktop's share dialog asks).
    void end(const std::string& app) {
        std::lock_guard lock(mutex);
        ended.insert(app);
    }
    // The app's share lets the page see it but not send it input (the person left the
    // desktop's interaction off, or the share was restored without input).
    void shareWithoutInput(const std::string& app) {
        std::lock_guard lock(mutex);
        ended.erase(app);
        seeOnly.insert(app);
    }
    void share(const std::string& app) {
        std::lock_guard lock(mutex);
        ended.erase(app);
        seeOnly.erase(app);
    }

    std::vector<platform::ConsentQuestion> questions;
    std::function<void(const platform::ConsentAnswer&)> done;
    std::vector<std::string> forgotten;
    bool ownDialog = false;  // the desktop's own dialog asks, not ours

  private:
    std::mutex mutex;
    std::set<std::string> ended;    // apps whose answer no longer stands
    std::set<std::string> seeOnly;  // apps whose share takes no input
};

// Runs `work` on the host's queue, where the route runs, and waits for it; what it throws is
// thrown here.
template <class Work>
auto onQueue(MacAppHost& host, Work work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    host.queue().post([&task] { task(); });
    return result.get();
}

// A host on the doubles above; the library folder is "/lib".
struct MacAppsRig {
    FakeDesktopWindows windows;
    FakeCapture capture;
    FakeCatalog catalog;
    FakeScreen screen;
    FakeAccessible accessible;
    FakeInputSynth input{&windows};
    platform::MemoryPreferences preferences;
    base::VirtualClock clock;
    base::ManualMainQueue mainQueue{&clock};
    int selfActivations = 0;
    bool selfInFullScreen = false;
    base::NotificationCenter notifications;
    FakeConsentAsker asker;
    AppGrants grants{preferences};
    DesktopAppConsent consent{{grants, asker, mainQueue, notifications}};
    // The apps the tests drive were allowed in an earlier run; others are not.
    bool allowedAsBefore = allow({"calc", "zterm", "probe", "other", "notes", "org.example.Held",
                                  "a", "b", "c", "gone", "xterm", "zclock"});
    std::unique_ptr<MacAppHost> host = makeHost(&input);

    // The route's answer to `path`, asked on the host's queue.
    std::optional<MacAppHost::Routed> route(const std::string& path) {
        return onQueue(*host, [&] { return host->route(path); });
    }

    bool allow(std::initializer_list<std::string> apps) {
        for (const auto& app : apps) grants.record({app, "", platform::AppAccess::use, ""}, "");
        return true;
    }

    // A host on these doubles with the given input (null: a display without synthesised input).
    std::unique_ptr<MacAppHost> makeHost(platform::InputSynth* synth) {
        return std::make_unique<MacAppHost>(
            MacAppHost::Services{windows, capture, capture, catalog, screen, accessible,
                                 preferences, clock, mainQueue, [this] { ++selfActivations; },
                                 [this] { return selfInFullScreen; }, synth, &consent},
            MacAppHost::Settings{"test.mac.macapps", "/lib", "9.9", "Vesk AI", "ai.vesk.Own"});
    }

    // A running app `id` with process `pid` and the given windows (front to back), described
    // by `desktopFile`.
    void run(const std::string& id, int64_t pid, std::vector<platform::WindowInfo> ws = {},
             const std::string& desktopFile = "") {
        catalog.running[{id, desktopFile}].push_back({pid, false});
        for (auto& w : ws) {
            w.pid = pid;
            catalog.windowIDs[pid].push_back(w.id);
            windows.windows->push_back(w);
        }
    }
    static platform::WindowInfo window(uint64_t id, double x, double y, double w, double h,
                                       std::string title = "", bool onscreen = true) {
        platform::WindowInfo info;
        info.id = id;
        info.x = x;
        info.y = y;
        info.w = w;
        info.h = h;
        info.title = std::move(title);
        info.onscreen = onscreen;
        return info;
    }
};

}  // namespace zuroru::fakes
